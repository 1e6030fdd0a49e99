/*
 * Connects one spy view to one session's feed. attach posts a new feed to the session, and the
 * feed's ready events arrive through event(). deliver takes what has gathered and hands it to the
 * sink unless the watch is held. detach, or a batch ending in Closed, lets the feed and handle go;
 * only one feed is held at a time.
 */
#include "spy_watch.h"

namespace wharfside::monitor {

using namespace wharfside::engine;

QString connectionDisplayName(const CSessionDirectory::Entry& entry)
{
    const QString user = entry.info.anonymous ? QStringLiteral("Anonymous") : entry.info.loginName;
    const QString host = entry.hostName.isEmpty() ? entry.info.peerAddress : entry.hostName;
    return entry.row.domain + QStringLiteral(":") + user + QStringLiteral(" (") + host +
           QStringLiteral(")");
}

CSpyWatch::CSpyWatch(CSessionDirectory& directory, Sink sink, QObject* parent)
    : QObject(parent), m_directory(directory), m_sink(std::move(sink))
{
}

CSpyWatch::~CSpyWatch()
{
    detach();
}

bool CSpyWatch::attach(quint16 connectionId)
{
    detach();
    const std::optional<CSessionDirectory::Entry> entry = m_directory.entry(connectionId);
    if (!entry)
        return false;
    auto feed = std::make_shared<CSpyFeed>();
    // The receiver is set before posting so readiness from the session reaches this object; it is
    // cleared again when the post fails.
    feed->setReceiver(this);
    if (!entry->handle->post(
            std::make_unique<CSessionSpyEvent>(SessionEventType::SpyAttach, feed))) {
        feed->setReceiver(nullptr);
        return false; // the session has ended meanwhile
    }
    m_feed = std::move(feed);
    m_handle = entry->handle;
    m_attachedTold = false;
    m_title = connectionDisplayName(*entry);
    return true;
}

void CSpyWatch::detach()
{
    if (!m_feed)
        return;
    m_feed->setReceiver(nullptr);
    // The event is deleted unhandled when the session is gone: the feed is closed then
    // too, and nobody reads it any more.
    m_handle->post(std::make_unique<CSessionSpyEvent>(SessionEventType::SpyDetach, m_feed));
    m_feed.reset();
    m_handle.reset();
    m_waiting = false;
}

void CSpyWatch::setHeld(bool held)
{
    m_held = held;
    if (!m_held && m_waiting)
        deliver();
}

bool CSpyWatch::event(QEvent* e)
{
    if (e->type() != CSpyFeed::readyEventType())
        return QObject::event(e);
    // A held watch only notes that more is ready; setHeld(false) then delivers it in one take.
    if (m_held)
        m_waiting = true;
    else
        deliver();
    return true;
}

void CSpyWatch::deliver()
{
    m_waiting = false;
    if (!m_feed)
        return;
    const std::shared_ptr<CSpyFeed> feed = m_feed; // the sink may detach
    CSpyFeed::Batch batch = feed->take();
    if (!m_attachedTold && feed->isAttached()) {
        m_attachedTold = true;
        emit attached();
    }
    // With Closed last, the watch drops its feed and handle here, so a later detach returns at
    // once without posting.
    const bool closed = !batch.events.empty() && batch.events.back().kind == SpyEvent::Kind::Closed;
    if (closed) {
        feed->setReceiver(nullptr);
        m_feed.reset();
        m_handle.reset();
    }
    // A batch with no events and nothing dropped is not passed on, so the sink is never called
    // empty.
    if (!batch.events.empty() || batch.droppedCharacters > 0)
        m_sink(std::move(batch));
}

} // namespace wharfside::monitor
