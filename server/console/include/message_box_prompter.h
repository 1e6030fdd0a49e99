#pragma once

#include "prompter.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <optional>
#include <utility>

namespace wharfside::console {

// Questions and messages as modal message boxes over the console's window.
//
// A test presets the answers instead: while answers are scripted no box is shown,
// each question takes the next answer (Cancel when none is left, so an unexpected
// question never lets an operation go ahead) and every text is recorded.
class CMessageBoxPrompter : public data::IPrompter {
public:
    explicit CMessageBoxPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParent(QWidget* parent) { m_parent = parent; }

    void showMessage(const QString& text, const QString& title = {}) override;
    Reply ask(const Question& question) override;

    // Switches to scripted answers; `answer` is the next one.
    void presetAnswer(Answer answer)
    {
        m_scripted = true;
        m_answers.push_back({answer, std::nullopt});
    }
    // The same, with the question's check box left `checked`.
    void presetAnswer(Answer answer, bool checked)
    {
        m_scripted = true;
        m_answers.push_back({answer, checked});
    }
    // Scripted mode without answers: messages are recorded, not shown.
    void setScripted() { m_scripted = true; }
    // Every text asked or shown so far, oldest first.
    const QStringList& texts() const { return m_texts; }

private:
    QPointer<QWidget> m_parent;
    bool m_scripted = false;
    std::deque<std::pair<Answer, std::optional<bool>>> m_answers;
    QStringList m_texts;
};

} // namespace wharfside::console
