/*
 * Answers prompter questions on a text terminal. Each question is printed to the error stream with
 * the prompter's prefix, its title, its table rows and its detail, and then an answer is chosen.
 * Ok-only questions and the assume-yes mode answer without reading anything. A non-interactive
 * terminal prints a note, marks the prompter as left unanswered and takes the negative answer.
 * Otherwise the terminal is asked in a loop until a recognised word or an empty line comes back,
 * and the small helpers map each button set onto its positive and negative answers.
 */
#include "terminal_prompter.h"

#include "terminal.h"

namespace wharfside::cli {

namespace {

using Answer = data::IPrompter::Answer;
using Buttons = data::IPrompter::Buttons;

// Yes and Ok both count as positive; the preselected answer uses this to decide which letter of
// the hint is capital.
bool isPositive(Answer a)
{
    return a == Answer::Yes || a == Answer::Ok;
}

// Ok and OkCancel give Ok; every other button set gives Yes.
Answer positiveOf(Buttons b)
{
    return b == Buttons::OkCancel || b == Buttons::Ok ? Answer::Ok : Answer::Yes;
}

// Only YesNo gives No, so a refused YesNoCancel question counts as a cancel, not a no.
Answer negativeOf(Buttons b)
{
    return b == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

// Strips the keyboard marks of button and box labels ("&Delete physical files").
QString plain(QString label)
{
    return label.remove(u'&');
}

} // namespace

// The title is not printed; only the prefix and the text reach the stream.
void CTerminalPrompter::showMessage(const QString& text, const QString&)
{
    m_err << m_prefix << text << '\n';
    m_err.flush();
    m_spoke = true;
}

void CTerminalPrompter::printQuestion(const Question& q)
{
    m_err << m_prefix;
    if (!q.title.isEmpty())
        m_err << q.title << ": ";
    m_err << q.text << '\n';
    for (const QStringList& row : q.rows)
        m_err << "    " << row.join(QStringLiteral("  ")) << '\n';
    if (!q.detail.isEmpty())
        m_err << q.detail << '\n';
    m_err.flush();
    m_spoke = true;
}

data::IPrompter::Reply CTerminalPrompter::ask(const Question& q)
{
    printQuestion(q);
    Reply reply;
    // The box is reported as checked only when the question has one and the prompter was set to
    // check boxes; typed answers never change it.
    reply.checked = !q.checkBox.isEmpty() && m_checkBox;
    if (q.buttons == Buttons::Ok) {
        reply.answer = Answer::Ok;
        return reply;
    }
    // Assume-yes answers without reading, even when the terminal is interactive.
    if (m_assumeYes) {
        reply.answer = positiveOf(q.buttons);
        return reply;
    }
    // With no terminal to type into, the safe side is taken, and m_unanswered lets the caller see
    // that a question went unanswered.
    if (!m_terminal.interactive()) {
        m_err << m_prefix << needsAnswer() << '\n';
        m_err.flush();
        m_unanswered = true;
        reply.answer = negativeOf(q.buttons);
        return reply;
    }
    // The hint shows the Enter default: a preselected No gives "[y/N]", and for YesNoCancel a
    // preselected Cancel gives "[y/n/c, Enter: c]".
    const bool yesFirst = isPositive(q.preselected);
    QString choices = yesFirst ? QStringLiteral("[Y/n]") : QStringLiteral("[y/N]");
    if (q.buttons == Buttons::YesNoCancel)
        choices = QStringLiteral("[y/n/c, Enter: %1]")
                      .arg(q.preselected == Answer::Yes  ? u'y'
                           : q.preselected == Answer::No ? u'n'
                                                         : u'c');
    QString prompt = choices + u' ';
    if (!q.checkBox.isEmpty())
        prompt = QStringLiteral("(%1: %2) ").arg(plain(q.checkBox), reply.checked ? "yes" : "no") +
                 prompt;
    // An unrecognised word just asks again; end of input or an interrupted read ends the loop with
    // the negative answer.
    for (;;) {
        const std::optional<QString> line = m_terminal.ask(prompt, true);
        if (!line) {
            reply.answer = negativeOf(q.buttons);
            return reply;
        }
        const QString word = line->trimmed().toLower();
        if (word.isEmpty()) {
            reply.answer = q.preselected;
            return reply;
        }
        if (word == u"y" || word == u"yes") {
            reply.answer = positiveOf(q.buttons);
            return reply;
        }
        if (word == u"n" || word == u"no") {
            // On a YesNoCancel question "n" means No, not the Cancel that negativeOf would give
            // for that set.
            reply.answer =
                negativeOf(q.buttons == Buttons::YesNoCancel ? Buttons::YesNo : q.buttons);
            return reply;
        }
        if (q.buttons == Buttons::YesNoCancel && (word == u"c" || word == u"cancel")) {
            reply.answer = Answer::Cancel;
            return reply;
        }
    }
}

} // namespace wharfside::cli
