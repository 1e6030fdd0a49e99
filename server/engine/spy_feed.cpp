/*
 * Queues SpyEvents pushed by a producer for a receiver QObject, which drains them with take(). A
 * push posts a wake event to the receiver only when none is pending, and take() clears that flag.
 * A cost budget drops the oldest events, and the characters of dropped text are counted. Once a
 * Closed event is queued, later pushes are ignored.
 */
#include "spy_feed.h"

#include <QCoreApplication>

namespace wharfside::engine {

QEvent::Type CSpyFeed::readyEventType()
{
    // The custom event type is registered once, on the first call.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CSpyFeed::text(const QString& text)
{
    push({SpyEvent::Kind::Text, text, 0});
}

void CSpyFeed::transferStarted(SpyEvent::Kind kind, const QString& fileName)
{
    push({kind, fileName, 0});
}

void CSpyFeed::progress(SpyEvent::Kind kind, qint64 value)
{
    push({kind, {}, value});
}

void CSpyFeed::transferEnded()
{
    push({SpyEvent::Kind::TransferEnded, {}, 0});
}

void CSpyFeed::close(SpyClose why)
{
    push({SpyEvent::Kind::Closed, {}, static_cast<qint64>(why)});
}

void CSpyFeed::wakeReceiver()
{
    // Called with m_mutex held. A burst of pushes before the receiver runs take() yields a single
    // wake event.
    if (!m_wakePending && m_receiver) {
        m_wakePending = true;
        QCoreApplication::postEvent(m_receiver, new QEvent(readyEventType()));
    }
}

void CSpyFeed::markAttached()
{
    std::lock_guard lock(m_mutex);
    m_attached = true;
    wakeReceiver();
}

bool CSpyFeed::isAttached() const
{
    std::lock_guard lock(m_mutex);
    return m_attached;
}

void CSpyFeed::push(SpyEvent event)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    const bool isProgress =
        event.kind == SpyEvent::Kind::DownloadPercent || event.kind == SpyEvent::Kind::UploadBytes;
    // Only the latest value means anything to a watcher that has not caught up yet.
    if (isProgress && !m_events.empty() && m_events.back().kind == event.kind) {
        m_events.back().value = event.value;
        return;
    }
    // The Closed event itself is still queued; only later pushes are refused.
    m_closed = event.kind == SpyEvent::Kind::Closed;
    m_cost += cost(event);
    m_events.push_back(std::move(event));
    // The oldest events give way; the newest always stays.
    while (m_cost > m_budget && m_events.size() > 1) {
        const SpyEvent& oldest = m_events.front();
        if (oldest.kind == SpyEvent::Kind::Text)
            m_dropped += oldest.text.size();
        m_cost -= cost(oldest);
        m_events.pop_front();
    }
    wakeReceiver();
}

void CSpyFeed::setReceiver(QObject* receiver)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    // A new receiver hears about what is waiting already.
    m_wakePending = false;
    if (m_receiver && !m_events.empty()) {
        m_wakePending = true;
        QCoreApplication::postEvent(m_receiver, new QEvent(readyEventType()));
    }
}

CSpyFeed::Batch CSpyFeed::take()
{
    std::lock_guard lock(m_mutex);
    Batch batch;
    batch.events.assign(std::make_move_iterator(m_events.begin()),
                        std::make_move_iterator(m_events.end()));
    // The dropped count is reported once, then reset.
    batch.droppedCharacters = std::exchange(m_dropped, 0);
    m_events.clear();
    m_cost = 0;
    // Lets the next push post a fresh wake.
    m_wakePending = false;
    return batch;
}

bool CSpyFeed::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace wharfside::engine
