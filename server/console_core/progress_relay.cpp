#include "progress_relay.h"

#include <QTimer>

namespace wharfside::console {

std::shared_ptr<CProgressRelay> CProgressRelay::follow(tools::CRefreshProgress& progress)
{
    auto relay = std::make_shared<CProgressRelay>();
    // The progress calls its observer only while it exists, so the reference is safe.
    progress.setObserver([relay, &progress] { relay->note(progress); });
    relay->note(progress);
    return relay;
}

void CProgressRelay::note(const tools::CRefreshProgress& progress)
{
    const tools::CRefreshProgress::Text text = progress.text();
    const bool open = progress.isOpen();
    std::lock_guard lock(m_mutex);
    m_state.text = text;
    // Notes from the worker and from a closing thread may cross: an older note that
    // still saw the progress open must not bring it back.
    m_state.open = m_state.open && open;
    m_noted = true;
    queueDelivery();
}

void CProgressRelay::queueDelivery()
{
    if (!m_receiver || m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        m_receiver, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void CProgressRelay::deliverTo(QObject* receiver, std::function<void(const State&)> deliver)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    m_deliver = std::move(deliver);
    m_queued = false;
    queueDelivery();
}

void CProgressRelay::stopDelivery()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
    m_deliver = nullptr;
}

CProgressRelay::State CProgressRelay::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CProgressRelay::deliver()
{
    std::function<void(const State&)> deliver;
    State state;
    {
        std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return;
        deliver = m_deliver;
        state = m_state;
        m_noted = false;
        // Notes during the pause only store their state; its end delivers the newest.
        QTimer::singleShot(kPauseMs, m_receiver,
                           [self = shared_from_this()] { self->pauseOver(); });
    }
    deliver(state);
}

void CProgressRelay::pauseOver()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_noted) {
            m_queued = false; // the next note delivers at once
            return;
        }
    }
    deliver();
}

} // namespace wharfside::console
