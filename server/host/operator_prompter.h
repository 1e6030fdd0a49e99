#pragma once

#include "prompter.h"
#include "server_host.h"

namespace wharfside::host {

// The prompter of work that runs with nobody to answer (the scheduled refresh): every
// message and question reaches the operator's messages, and a question is answered
// OK, so the work goes on where it can (a directory that cannot be listed is
// skipped). Called on the work's own thread: the messages must take text from any
// thread.
class COperatorPrompter : public data::IPrompter {
public:
    explicit COperatorPrompter(IOperatorMessages& messages) : m_messages(messages) {}

    void showMessage(const QString& text, const QString&) override { m_messages.show(text); }
    Reply ask(const Question& question) override
    {
        m_messages.show(question.text);
        return {Answer::Ok, question.checkedAtStart};
    }

private:
    IOperatorMessages& m_messages;
};

} // namespace wharfside::host
