/*
 * Shows the data layer's messages and questions in QMessageBox dialogs and records every text in
 * m_texts. In scripted mode no box appears: each question takes the next queued answer and
 * optional check state instead. The helper functions convert between the prompter's button, answer
 * and preselection enums and QMessageBox's buttons.
 */
#include "message_box_prompter.h"

#include <QCheckBox>
#include <QMessageBox>

namespace wharfside::console {

namespace {

const QString kTitle = QStringLiteral("Wharfside");

QMessageBox::StandardButtons buttonsOf(data::IPrompter::Buttons buttons)
{
    switch (buttons) {
    case data::IPrompter::Buttons::Ok:
        return QMessageBox::Ok;
    case data::IPrompter::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case data::IPrompter::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case data::IPrompter::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only by a value outside the cases above, which then gets a plain Ok box.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton buttonOf(data::IPrompter::Answer answer)
{
    switch (answer) {
    case data::IPrompter::Answer::Ok:
        return QMessageBox::Ok;
    case data::IPrompter::Answer::Cancel:
        return QMessageBox::Cancel;
    case data::IPrompter::Answer::Yes:
        return QMessageBox::Yes;
    case data::IPrompter::Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

// exec() returns the clicked standard button; Yes, No and Ok map across and everything else
// becomes Cancel.
data::IPrompter::Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return data::IPrompter::Answer::Ok;
    case QMessageBox::Yes:
        return data::IPrompter::Answer::Yes;
    case QMessageBox::No:
        return data::IPrompter::Answer::No;
    default:
        return data::IPrompter::Answer::Cancel; // also the window's close button
    }
}

} // namespace

void CMessageBoxPrompter::showMessage(const QString& text, const QString& title)
{
    m_texts << text;
    if (m_scripted)
        return;
    QMessageBox box(QMessageBox::Warning, title.isEmpty() ? kTitle : title, text, QMessageBox::Ok,
                    m_parent);
    box.exec();
}

data::IPrompter::Reply CMessageBoxPrompter::ask(const Question& question)
{
    m_texts << question.text;
    Reply reply;
    reply.checked = question.checkedAtStart;
    // Scripted answers are used in queue order; an answer with no check state keeps
    // checkedAtStart. Once the queue is empty the reply keeps Reply's default answer.
    if (m_scripted) {
        if (!m_answers.empty()) {
            reply.answer = m_answers.front().first;
            reply.checked = m_answers.front().second.value_or(question.checkedAtStart);
            m_answers.pop_front();
        }
        return reply;
    }
    QMessageBox box(QMessageBox::Question, question.title.isEmpty() ? kTitle : question.title,
                    question.text, buttonsOf(question.buttons), m_parent);
    box.setDefaultButton(buttonOf(question.preselected));
    QString detail = question.detail;
    // Rows become a tab-separated table under the column header, set off from any detail by a
    // blank line. Columns {"a","b"} and one row {"1","2"} give "a\tb\n1\t2".
    if (!question.rows.empty()) {
        QStringList lines{question.columns.join(u'\t')};
        for (const QStringList& row : question.rows)
            lines << row.join(u'\t');
        detail += (detail.isEmpty() ? QString() : QStringLiteral("\n\n")) + lines.join(u'\n');
    }
    box.setInformativeText(detail);
    if (!question.checkBox.isEmpty()) {
        // Parented to the box, so it is freed with the box.
        auto* check = new QCheckBox(question.checkBox, &box);
        check->setChecked(question.checkedAtStart);
        box.setCheckBox(check);
    }
    reply.answer = answerOf(box.exec());
    if (box.checkBox())
        reply.checked = box.checkBox()->isChecked();
    return reply;
}

} // namespace wharfside::console
