/*
 * Records each message and question; questions are answered from the preset queue in order, and an
 * empty queue fails the test and answers Cancel with the box unchecked.
 */
#include "scripted_prompter.h"

#include <gtest/gtest.h>

namespace wharfside::testing {

void CScriptedPrompter::showMessage(const QString& text, const QString&)
{
    m_messages.push_back(text);
}

data::IPrompter::Reply CScriptedPrompter::ask(const Question& question)
{
    m_questions.push_back(question);
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << question.text.toStdString();
        return {Answer::Cancel, false};
    }
    const Reply reply = m_answers.front();
    m_answers.pop_front();
    return reply;
}

} // namespace wharfside::testing
