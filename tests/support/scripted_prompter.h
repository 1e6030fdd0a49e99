#pragma once

#include "prompter.h"

#include <QString>

#include <deque>
#include <vector>

namespace wharfside::testing {

// A prompter for tests: the answers are preset in order, and every question and
// message is recorded. A question with no answer left fails the test and is answered
// Cancel, so an unexpected question never lets an operation go ahead.
class CScriptedPrompter : public data::IPrompter {
public:
    // The next question's answer; `checked` sets its check box.
    CScriptedPrompter& then(Answer answer, bool checked = false)
    {
        m_answers.push_back({answer, checked});
        return *this;
    }

    void showMessage(const QString& text, const QString& title = {}) override;
    Reply ask(const Question& question) override;

    const std::vector<Question>& questions() const { return m_questions; }
    const std::vector<QString>& messages() const { return m_messages; }
    // Answers preset but never asked for.
    size_t unusedAnswers() const { return m_answers.size(); }

private:
    std::deque<Reply> m_answers;
    std::vector<Question> m_questions;
    std::vector<QString> m_messages;
};

} // namespace wharfside::testing
