/*
 * Runs work on the thread of m_receiver, a QObject created along with this object, by queueing it
 * through Qt's event loop. post() queues work and returns at once; call() blocks its thread until
 * the work has run or been dropped. Each blocking call shares a Waiting record with its queued
 * lambda, whose state goes from Queued to Running to Done, or from Queued to Dropped when close()
 * gets there first. m_waiting lists the records of waiting callers under m_mutex. After close(),
 * nothing new is queued and calls still queued return false.
 */
#include "gui_thread_calls.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace wharfside::console {

struct CGuiThreadCalls::Waiting {
    enum class State { Queued, Running, Done, Dropped };

    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Queued; // guarded by `mutex`
};

CGuiThreadCalls::CGuiThreadCalls() : m_receiver(std::make_unique<QObject>()) {}

CGuiThreadCalls::~CGuiThreadCalls()
{
    close();
}

void CGuiThreadCalls::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    QMetaObject::invokeMethod(m_receiver.get(), std::move(work), Qt::QueuedConnection);
}

bool CGuiThreadCalls::call(std::function<void()> work)
{
    // On the receiver's own thread the work runs at once, since queueing it and then waiting for
    // it would never finish.
    if (QThread::currentThread() == m_receiver->thread()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
        }
        work();
        return true;
    }
    auto waiting = std::make_shared<Waiting>();
    waiting->work = std::move(work);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        // Listing and queueing under m_mutex means close() either sees this record or ran earlier,
        // in which case this call has already returned false.
        m_waiting.push_back(waiting);
        QMetaObject::invokeMethod(
            m_receiver.get(), [this, waiting] { runWaiting(waiting); }, Qt::QueuedConnection);
    }
    bool done = false;
    {
        std::unique_lock lock(waiting->mutex);
        // Running keeps the caller waiting even if close() comes meanwhile; only Done or Dropped
        // releases it.
        waiting->changed.wait(lock, [&] {
            return waiting->state == Waiting::State::Done ||
                   waiting->state == Waiting::State::Dropped;
        });
        done = waiting->state == Waiting::State::Done;
    }
    std::lock_guard lock(m_mutex);
    // Only the caller removes its record, after it stops waiting; the shared_ptr keeps the record
    // alive for a queued lambda that still holds it.
    std::erase(m_waiting, waiting);
    return done;
}

void CGuiThreadCalls::runWaiting(const std::shared_ptr<Waiting>& waiting)
{
    {
        std::lock_guard lock(waiting->mutex);
        if (waiting->state != Waiting::State::Queued)
            return; // dropped by close(): its caller has gone on
        waiting->state = Waiting::State::Running;
    }
    // The work may open a message box and so run events, close() among them: a call
    // that runs is always finished, and its caller waits for that.
    waiting->work();
    std::lock_guard lock(waiting->mutex);
    waiting->state = Waiting::State::Done;
    waiting->changed.notify_all();
}

void CGuiThreadCalls::close()
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    // Discards lambdas not yet delivered; the records still Queued are released as Dropped below.
    QCoreApplication::removePostedEvents(m_receiver.get());
    for (const std::shared_ptr<Waiting>& waiting : m_waiting) {
        std::lock_guard waitingLock(waiting->mutex);
        if (waiting->state == Waiting::State::Queued) {
            waiting->state = Waiting::State::Dropped;
            waiting->changed.notify_all();
        }
    }
}

} // namespace wharfside::console
