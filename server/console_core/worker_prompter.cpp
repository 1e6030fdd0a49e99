/*
 * Hands each message and question to m_console through m_calls.call; ask returns whatever the
 * console's answer left in reply.
 */
#include "worker_prompter.h"

namespace wharfside::console {

void CWorkerPrompter::showMessage(const QString& text, const QString& title)
{
    m_calls.call([&] { m_console.showMessage(text, title); });
}

data::IPrompter::Reply CWorkerPrompter::ask(const Question& question)
{
    Reply reply; // Cancel unless the console answers
    m_calls.call([&] { reply = m_console.ask(question); });
    return reply;
}

} // namespace wharfside::console
