#pragma once

#include <QEvent>
#include <QString>

namespace wharfside::engine {

// Messages the main thread (and other sessions) send to a session's thread. Each is a
// posted event: the session's event loop receives it on its own thread, and the text
// it carries belongs to the event, which the receiver's loop deletes.
enum class SessionEventType : int {
    Tick = QEvent::User + 1, // check the idle time-out
    EndSession = QEvent::User + 6,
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

} // namespace wharfside::engine
