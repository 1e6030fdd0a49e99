#pragma once

#include "gui_thread_calls.h"
#include "prompter.h"

namespace wharfside::console {

// The prompter of work on a thread of its own (a directory refresh): every message and
// question goes to the console's prompter on the GUI thread, and the worker waits for
// the answer as it would for a message box of its own. Once the calls are closed, a
// question is answered Cancel and a message is dropped, so the worker stops instead of
// waiting for nobody.
class CWorkerPrompter : public data::IPrompter {
public:
    CWorkerPrompter(data::IPrompter& console, CGuiThreadCalls& calls)
        : m_console(console), m_calls(calls)
    {
    }

    void showMessage(const QString& text, const QString& title = {}) override;
    Reply ask(const Question& question) override;

private:
    data::IPrompter& m_console;
    CGuiThreadCalls& m_calls;
};

} // namespace wharfside::console
