#pragma once

#include "gui_thread_calls.h"
#include "worker_prompter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace wharfside::tools {
class CRefreshProgress;
}

namespace wharfside::console {

// The console's side of refreshes that run on a thread the console does not own (the
// scheduled refresh of every directory below a root): each directory's progress in a
// Refresh Status window, and the run's messages and questions as message boxes, all on
// the GUI thread while the run goes on or waits for the answer.
//
// Made on the GUI thread, before the run that uses its prompter; closed there before
// that run is waited for.
class CBackgroundRefreshWindows {
public:
    explicit CBackgroundRefreshWindows(data::IPrompter& messageBoxes)
        : m_prompter(messageBoxes, m_calls)
    {
    }

    // Over this window; none until the console has one.
    void setParent(QWidget* parent) { m_parent = parent; }
    // For the run: asks on the GUI thread.
    data::IPrompter& prompter() { return m_prompter; }
    // The run's progress observer, on the run's thread: opens a Refresh Status window on
    // the progress unless the progress has closed by the time the GUI thread gets to it.
    // Cancel in that window calls `cancel` on the GUI thread.
    void follow(tools::CRefreshProgress& progress, std::function<void()> cancel);
    // No window opens any more; a question waiting for the GUI thread is answered Cancel
    // and later ones at once.
    void close() { m_calls.close(); }

private:
    CGuiThreadCalls m_calls;
    CWorkerPrompter m_prompter;
    QPointer<QWidget> m_parent;
};

} // namespace wharfside::console
