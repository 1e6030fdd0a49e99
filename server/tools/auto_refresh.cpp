/*
 * Runs a periodic refresh of the first-level directories on a background thread, driven by
 * repeated calls to tick(). The rate in minutes comes from the settings, and zero leaves no next
 * time, so no run starts. tick() starts a run only when none is active, the time has come, a
 * CRefreshBusy is held and any gate agrees. The thread then refreshes the directories in turn and
 * schedules the next run from its end. cancel() stops the loop and closes the progress of the
 * directory in hand. The finished thread is joined by the next tick() or by the destructor.
 */
#include "auto_refresh.h"

#include "clock.h"
#include "database.h"
#include "db_exception.h"
#include "directory_refresh.h"
#include "prompter.h"
#include "refresh_progress.h"
#include "refresh_run.h"
#include "refresh_settings.h"
#include "settings_store.h"
#include "tree_store.h"

namespace wharfside::tools {

CAutoRefresh::CAutoRefresh(const settings::CSettingsStore& settings, Connect connect,
                           data::IPrompter& prompter)
    : m_settings(settings), m_connect(std::move(connect)), m_prompter(prompter)
{
    // The first run is due one full interval after construction.
    reschedule();
}

CAutoRefresh::~CAutoRefresh()
{
    // Cancelling first makes a running pass stop early, so the join below does not wait for every
    // directory.
    cancel();
    waitForRun();
}

void CAutoRefresh::schedule(int minutes)
{
    std::lock_guard lock(m_mutex);
    m_scheduledRate = minutes;
    // For example, 30 minutes at 10:00 gives 10:30; 0 leaves m_next invalid, which tick() treats
    // as never due.
    m_next = minutes == 0 ? QDateTime() : data::clock().now().addSecs(qint64(minutes) * 60);
}

void CAutoRefresh::reschedule()
{
    schedule(AutoRefreshSettings::read(m_settings).everyMinutes);
}

QDateTime CAutoRefresh::nextRun() const
{
    std::lock_guard lock(m_mutex);
    // While a run is active there is no next time to show; the thread sets it again before it
    // clears m_running.
    return m_running ? QDateTime() : m_next;
}

bool CAutoRefresh::running() const
{
    return m_running;
}

// Returns true only when it started a run.
bool CAutoRefresh::tick()
{
    if (m_running)
        return false;
    if (m_run.joinable())
        waitForRun(); // the last run has ended; its thread is collected here
    const int rate = AutoRefreshSettings::read(m_settings).everyMinutes;
    {
        std::lock_guard lock(m_mutex);
        // A changed rate restarts the interval from now instead of firing at once; for example, 60
        // changed to 15 at 10:00 gives 10:15.
        if (rate != m_scheduledRate) {
            m_scheduledRate = rate;
            m_next = rate == 0 ? QDateTime() : data::clock().now().addSecs(qint64(rate) * 60);
            return false;
        }
        if (!m_next.isValid() || data::clock().now() < m_next)
            return false;
    }
    auto busy = std::make_unique<CRefreshBusy>();
    // When the guard is not held, m_next stays as it is, so a later tick tries again.
    if (!busy->held())
        return false;
    // A gate that refuses pushes the next time a full interval ahead.
    if (m_mayRun && !m_mayRun()) {
        reschedule(); // another server runs it
        return false;
    }
    m_running = true;
    // m_cancelled is reset before the thread exists, so a cancel() made after tick() returns is
    // not overwritten.
    m_cancelled = false;
    m_run = std::thread([this, busy = std::move(busy)]() mutable {
        runAll();
        // The guard is released before rescheduling, so the next tick can take it again.
        busy.reset();
        // The next time counts from the end of this run, with the rate as it is now.
        reschedule();
        m_running = false;
    });
    return true;
}

void CAutoRefresh::setGate(std::function<bool()> mayRun, std::function<void()> ran)
{
    m_mayRun = std::move(mayRun);
    m_ran = std::move(ran);
}

void CAutoRefresh::runAll()
{
    try {
        // A database error while connecting or listing the directories ends the whole pass with
        // one message; errors within one directory are caught in the loop.
        const std::unique_ptr<data::CDatabase> db = m_connect();
        if (db)
            refreshFirstLevelDirectories(*db);
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

void CAutoRefresh::refreshFirstLevelDirectories(data::CDatabase& db)
{
    // The settings are read once per pass, so a change made while it runs takes effect on the next
    // pass.
    const AutoRefreshSettings settings = AutoRefreshSettings::read(m_settings);
    for (const data::FirstLevelDirectory& start : data::CTreeStore(db).firstLevelDirectories()) {
        if (m_cancelled)
            break;
        RefreshOptions options = settings.options();
        options.startDirectory = start.id;
        options.domain = start.domain;
        // DirectoryOwner gives new entries the directory row's user and group; any other choice
        // uses the domain's system owner.
        if (settings.ownership == NewEntryOwnership::DirectoryOwner) {
            options.newOwner = start.userId;
            options.newGroup = start.groupId;
        } else {
            const OwnerAndGroup system =
                ownerForNewEntries(db, start.domain, NewEntryOwnership::System);
            options.newOwner = system.userId;
            options.newGroup = system.groupId;
        }
        CRefreshProgress progress;
        progress.open();
        {
            std::lock_guard lock(m_mutex);
            // m_current is published under m_mutex, so cancel() on another thread can close this
            // progress while the refresh runs.
            m_current = &progress;
        }
        if (m_observer)
            m_observer(progress);
        try {
            CDirectoryRefresh(db, m_prompter, progress, options).run();
        } catch (const data::CDBException& e) {
            m_prompter.showMessage(e.message());
        }
        progress.workerDone();
        {
            std::lock_guard lock(m_mutex);
            m_current = nullptr;
        }
        // A cancelled progress ends the pass; m_cancelled is also checked at the top of each
        // iteration.
        if (progress.cancelled())
            break;
    }
}

void CAutoRefresh::cancel()
{
    // The flag is set before the lock is taken, so the loop stops at its next check even when no
    // directory is in hand.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_current)
        m_current->close();
}

void CAutoRefresh::waitForRun()
{
    if (!m_run.joinable())
        return;
    m_run.join();
    // ran is called only when a gate is set, and only after a thread has been joined.
    if (m_mayRun && m_ran)
        m_ran();
}

void CAutoRefresh::setProgressObserver(std::function<void(CRefreshProgress&)> observer)
{
    // The observer is called on the run thread with each directory's progress, before that
    // directory is refreshed.
    m_observer = std::move(observer);
}

} // namespace wharfside::tools
