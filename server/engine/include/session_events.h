#pragma once

#include "spy_feed.h"

#include <QEvent>
#include <QString>

#include <memory>

namespace wharfside::engine {

// Messages the main thread (and other sessions) send to a session's thread. Each is a
// posted event: the session's event loop receives it on its own thread, and the text
// it carries belongs to the event, which the receiver's loop deletes.
enum class SessionEventType : int {
    Tick = QEvent::User + 1, // check the idle time-out
    EndSession = QEvent::User + 6,
    SpyAttach = QEvent::User + 7,    // echo the traffic to the feed the event carries
    SpyDetach = QEvent::User + 8,    // stop echoing to that feed
    UserMessage = QEvent::User + 11, // text for the client, after its next reply
};

class CSessionEvent : public QEvent {
public:
    explicit CSessionEvent(SessionEventType type, QString text = {})
        : QEvent(static_cast<QEvent::Type>(type)), m_text(std::move(text))
    {
    }
    SessionEventType sessionType() const { return static_cast<SessionEventType>(type()); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Attaching or detaching a watcher. A session that ends before it handles the event
// never will: the event is then deleted unhandled and closes the feed, so the watcher
// is not left waiting for a session that is gone.
class CSessionSpyEvent : public CSessionEvent {
public:
    CSessionSpyEvent(SessionEventType type, std::shared_ptr<CSpyFeed> feed)
        : CSessionEvent(type), m_feed(std::move(feed))
    {
    }
    ~CSessionSpyEvent() override
    {
        if (m_feed)
            m_feed->close(SpyClose::SessionEnded);
    }
    CSessionSpyEvent(const CSessionSpyEvent&) = delete;
    CSessionSpyEvent& operator=(const CSessionSpyEvent&) = delete;

    // The session takes the feed as it handles the event.
    std::shared_ptr<CSpyFeed> takeFeed() { return std::move(m_feed); }

private:
    std::shared_ptr<CSpyFeed> m_feed;
};

} // namespace wharfside::engine
