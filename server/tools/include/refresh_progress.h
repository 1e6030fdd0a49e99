#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace wharfside::tools {

// What a refresh run changed.
struct RefreshCounts {
    int added = 0;
    int deleted = 0;
    int updated = 0;
};

// The meeting point of a refresh worker and the window (or terminal) that shows its
// progress: the two lines of text, whether the window is still open, and how the run
// ended. The worker writes the text only while the window is open and stops at its
// next check once it has been closed; the window closes either on Cancel or when the
// worker has finished.
//
// Thread-safe: every member takes the progress lock, and none calls out while holding
// it.
class CRefreshProgress {
public:
    // ---- the window's side ----------------------------------------------------------
    // Opens the window: clears the flags of an earlier run. Before the worker starts.
    void open();
    // Closes the window (Cancel, or the worker's request). A run that had not finished
    // by then counts as cancelled. Returns whether directories were added.
    bool close();
    bool isOpen() const;
    // Waits until the window has been closed, at most `timeout`; true when it has.
    bool waitUntilClosed(std::chrono::milliseconds timeout) const;

    struct Text {
        QString first;  // the host directory being refreshed
        QString second; // "Adding ..." or "Deleting ..."
    };
    Text text() const;
    // Called after each change of the text (on the worker's thread) and when the
    // window closes (on the closing thread), without the lock held: lets a window
    // repaint or a test act. It must not block on the worker.
    void setObserver(std::function<void()> observer);

    bool cancelled() const;
    bool treeChanged() const;
    RefreshCounts counts() const;

    // ---- the worker's side ----------------------------------------------------------
    // Each returns false, changing nothing, once the window has been closed.
    bool showDirectory(const QString& hostPath);
    bool showItem(const QString& text);
    void countAdded(bool directory);
    void countDeleted();
    void countUpdated();
    // The worker is done: marks the run finished while the window is open, then asks
    // it to close.
    void workerDone();

private:
    void notify();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_closed;
    bool m_open = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_treeChanged = false;
    Text m_text;
    RefreshCounts m_counts;
    std::function<void()> m_observer;
};

} // namespace wharfside::tools
