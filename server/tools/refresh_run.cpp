/*
 * Runs one directory refresh on a worker thread and keeps a process-wide flag that only one holder
 * can own at a time. The constructor opens the progress before starting the thread, so the
 * worker's first show call finds the window open. The worker records its result and then closes
 * the progress itself. Both wait and the destructor join the thread before any result is read.
 */
#include "refresh_run.h"

#include "db_exception.h"
#include "directory_refresh.h"

namespace wharfside::tools {

namespace {
std::atomic<bool> g_busy = false;
}

CRefreshBusy::CRefreshBusy()
{
    bool expected = false;
    // The flag is set only if it was clear. A second holder gets false, and its destructor then
    // leaves the flag alone.
    m_held = g_busy.compare_exchange_strong(expected, true);
}

CRefreshBusy::~CRefreshBusy()
{
    if (m_held)
        g_busy = false;
}

bool CRefreshBusy::isSet()
{
    return g_busy;
}

CRefreshRun::CRefreshRun(data::CDatabase& db, data::IPrompter& prompter,
                         const RefreshOptions& options)
{
    m_progress.open();
    // The options are copied into the thread. The connection and the prompter are referenced and
    // must outlive the join.
    m_worker = std::thread([this, &db, &prompter, options] { work(db, prompter, options); });
}

CRefreshRun::~CRefreshRun()
{
    // Closing first makes the worker's next show call fail, so it stops at its next check before
    // the join.
    m_progress.close();
    if (m_worker.joinable())
        m_worker.join();
}

void CRefreshRun::work(data::CDatabase& db, data::IPrompter& prompter,
                       const RefreshOptions& options)
{
    try {
        m_stopped = CDirectoryRefresh(db, prompter, m_progress, options).run() ==
                    CDirectoryRefresh::Flow::Stop;
    } catch (const data::CDBException& e) {
        // The directory being written is rolled back; what earlier directories wrote
        // stays.
        m_error = e.message();
    }
    // Set before workerDone, so anyone who sees the window closed by the worker also sees
    // workerEnded true.
    m_ended = true;
    m_progress.workerDone();
}

RefreshOutcome CRefreshRun::wait()
{
    if (m_worker.joinable())
        m_worker.join();
    RefreshOutcome outcome;
    outcome.cancelled = m_progress.cancelled();
    outcome.treeChanged = m_progress.treeChanged();
    outcome.counts = m_progress.counts();
    outcome.error = m_error;
    // A stop caused by the window closing early is reported only as cancelled, not as stopped.
    outcome.stopped = m_stopped && !outcome.cancelled;
    return outcome;
}

} // namespace wharfside::tools
