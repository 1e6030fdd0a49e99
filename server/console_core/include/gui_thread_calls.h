#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace wharfside::console {

// Work that other threads hand to the thread that created this object (the GUI
// thread): either run later, or run while the caller waits for it. Once closed, work
// still queued is dropped and a waiting caller is let go, so a worker never waits on a
// GUI thread that has stopped taking work (it is leaving, or waits for that worker).
//
// post() and call() are thread-safe; close() belongs to the GUI thread.
class CGuiThreadCalls {
public:
    CGuiThreadCalls();
    ~CGuiThreadCalls();
    CGuiThreadCalls(const CGuiThreadCalls&) = delete;
    CGuiThreadCalls& operator=(const CGuiThreadCalls&) = delete;

    // Queues the work; nothing once closed.
    void post(std::function<void()> work);
    // Runs the work on the GUI thread and waits until it is done (at once when called
    // there). False when it did not run because the calls were closed.
    bool call(std::function<void()> work);
    void close();

private:
    struct Waiting;
    void runWaiting(const std::shared_ptr<Waiting>& waiting);

    std::unique_ptr<QObject> m_receiver; // lives on the GUI thread; posted work goes to it
    std::mutex m_mutex;
    bool m_closed = false;                           // guarded
    std::vector<std::shared_ptr<Waiting>> m_waiting; // guarded: callers not yet let go
};

} // namespace wharfside::console
