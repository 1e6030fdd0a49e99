#pragma once

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::tools {

class CRefreshProgress;

// Refreshes every directory directly below a root at the interval of the RefRate
// setting, with the options the other Ref values give, read anew for every run. The
// host calls tick() from its five-second timer, headless and windowed alike; a run
// goes on a thread of its own, one directory after the other, so the timer's thread
// stays free. Cancelling a directory's run (closing its progress window) skips the
// remaining directories until the next scheduled time.
//
// Every member is called on one thread (the host's); the run reports through the
// prompter and the observer on its own thread.
class CAutoRefresh {
public:
    // A connection of the run's own: its writes go in one transaction per directory.
    // Nothing when none can be opened (the run is then skipped).
    using Connect = std::function<std::unique_ptr<data::CDatabase>()>;

    // Schedules the first run RefRate minutes from now (none when RefRate is 0).
    CAutoRefresh(const settings::CSettingsStore& settings, Connect connect,
                 data::IPrompter& prompter);
    // Cancels a run under way and waits for it.
    ~CAutoRefresh();
    CAutoRefresh(const CAutoRefresh&) = delete;
    CAutoRefresh& operator=(const CAutoRefresh&) = delete;

    // Starts a run when one is due and no refresh runs in the process. A RefRate that
    // differs from the one the schedule was made with (the Auto-Refresh window or the
    // command line changed it) is taken as a new schedule from this moment. True when
    // a run was started.
    bool tick();
    // Schedules the next run RefRate minutes from now: after the settings were edited.
    void reschedule();
    // When the next run is due; invalid while auto-refresh is off or a run is going.
    QDateTime nextRun() const;
    bool running() const;
    // Closes the progress of the directory being refreshed, which ends the run.
    void cancel();
    // Waits for a run under way to end.
    void waitForRun();
    // Called on the run's thread whenever a directory's progress opens: a console shows
    // it in its Refresh Status window.
    void setProgressObserver(std::function<void(CRefreshProgress&)> observer);
    // Where several servers share the database: `mayRun` is asked before a scheduled
    // run starts (false skips it until the next scheduled time), and `ran` is told on
    // this thread once a run it allowed has ended and been collected (by the next tick,
    // waitForRun or the end).
    void setGate(std::function<bool()> mayRun, std::function<void()> ran);

private:
    void schedule(int minutes);
    void runAll();
    void refreshFirstLevelDirectories(data::CDatabase& db);

    const settings::CSettingsStore& m_settings;
    Connect m_connect;
    data::IPrompter& m_prompter;
    std::function<void(CRefreshProgress&)> m_observer;
    std::function<bool()> m_mayRun;
    std::function<void()> m_ran;

    mutable std::mutex m_mutex;
    QDateTime m_next;                      // guarded; invalid: off
    int m_scheduledRate = 0;               // guarded; the RefRate m_next was computed from
    CRefreshProgress* m_current = nullptr; // guarded; the directory being refreshed
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_cancelled = false; // the run under way is to end
    std::thread m_run;
};

} // namespace wharfside::tools
