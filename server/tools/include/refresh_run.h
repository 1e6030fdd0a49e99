#pragma once

#include "refresh_options.h"
#include "refresh_progress.h"

#include <QString>

#include <atomic>
#include <thread>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::tools {

// The busy flag: one refresh run at a time in the process, manual or automatic. A
// holder keeps it for the whole of its run; the auto-refresh tick does nothing while
// anyone holds it.
class CRefreshBusy {
public:
    CRefreshBusy();
    ~CRefreshBusy();
    CRefreshBusy(const CRefreshBusy&) = delete;
    CRefreshBusy& operator=(const CRefreshBusy&) = delete;

    // False when another run held the flag already.
    bool held() const { return m_held; }
    static bool isSet();

private:
    bool m_held = false;
};

struct RefreshOutcome {
    bool cancelled = false;   // the window was closed before the worker finished
    bool treeChanged = false; // directory rows were added
    bool stopped = false;     // a message ended the run before its end
    RefreshCounts counts;
    QString error; // the data source's message when a database error ended the run
};

// One refresh run: the progress window opened, the worker on a thread of its own, and
// the window closed by the worker when it is done. The calling thread stays free to
// show the progress and to close the window early (Cancel).
class CRefreshRun {
public:
    static QString busyText() { return QStringLiteral("A directory refresh is running."); }

    // Starts the worker at once. The connection and the prompter are the worker's
    // until wait() returns; the prompter is called on the worker's thread.
    CRefreshRun(data::CDatabase& db, data::IPrompter& prompter, const RefreshOptions& options);
    // Closes the window and waits for the worker.
    ~CRefreshRun();
    CRefreshRun(const CRefreshRun&) = delete;
    CRefreshRun& operator=(const CRefreshRun&) = delete;

    CRefreshProgress& progress() { return m_progress; }
    // Whether the worker has ended (the window may have been closed earlier).
    bool workerEnded() const { return m_ended; }
    // Waits for the worker to end.
    RefreshOutcome wait();

private:
    void work(data::CDatabase& db, data::IPrompter& prompter, const RefreshOptions& options);

    CRefreshProgress m_progress;
    QString m_error;
    bool m_stopped = false;
    std::atomic<bool> m_ended = false;
    std::thread m_worker;
};

} // namespace wharfside::tools
