/*
 * Guards the progress state shared by a refresh worker and its window with one mutex and a
 * condition variable. The window calls open before the worker starts. The worker changes the text
 * through the show calls, which refuse once the window is closed, and it bumps the counts. Close,
 * from either side, clears the open flag, marks the run cancelled unless workerDone marked it
 * finished first, and wakes waitUntilClosed. The observer is copied under the lock and called
 * after the lock is released, so it can read the progress back.
 */
#include "refresh_progress.h"

namespace wharfside::tools {

void CRefreshProgress::open()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_finished = m_cancelled = m_treeChanged = false;
    m_text = {};
    m_counts = {};
}

// A second close, such as the destructor's after workerDone, finds the window already closed: it
// returns the tree flag, wakes nobody and calls no observer.
bool CRefreshProgress::close()
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        changed = m_treeChanged;
        if (!m_open)
            return changed;
        m_open = false;
        if (!m_finished)
            m_cancelled = true;
    }
    // Waiters and the observer are woken only after the lock is released, so both can take it
    // again.
    m_closed.notify_all();
    notify();
    return changed;
}

bool CRefreshProgress::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool CRefreshProgress::waitUntilClosed(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and returns true at once when the window is already
    // closed.
    return m_closed.wait_for(lock, timeout, [this] { return !m_open; });
}

CRefreshProgress::Text CRefreshProgress::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

void CRefreshProgress::setObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

bool CRefreshProgress::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool CRefreshProgress::treeChanged() const
{
    std::lock_guard lock(m_mutex);
    return m_treeChanged;
}

RefreshCounts CRefreshProgress::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

bool CRefreshProgress::showDirectory(const QString& hostPath)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        // A new directory clears the item line, so a stale "Adding ..." never shows under it.
        m_text = {hostPath, QString()};
    }
    notify();
    return true;
}

bool CRefreshProgress::showItem(const QString& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        m_text.second = text;
    }
    notify();
    return true;
}

void CRefreshProgress::countAdded(bool directory)
{
    std::lock_guard lock(m_mutex);
    ++m_counts.added;
    // Only an added directory marks the tree changed. Counts, unlike the text, are still taken
    // after the window has closed.
    if (directory)
        m_treeChanged = true;
}

void CRefreshProgress::countDeleted()
{
    std::lock_guard lock(m_mutex);
    ++m_counts.deleted;
}

void CRefreshProgress::countUpdated()
{
    std::lock_guard lock(m_mutex);
    ++m_counts.updated;
}

void CRefreshProgress::workerDone()
{
    {
        std::lock_guard lock(m_mutex);
        // Finished is set only while the window is open, so a Cancel that came first stays a
        // cancellation when close runs next.
        if (m_open)
            m_finished = true;
    }
    close();
}

void CRefreshProgress::notify()
{
    std::function<void()> observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_observer;
    }
    if (observer)
        observer();
}

} // namespace wharfside::tools
