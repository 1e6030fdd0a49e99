#pragma once

#include "session_events.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <mutex>

namespace wharfside::engine {

// A way to reach one session from other threads that stays safe after the session is
// gone: the session clears the receiver before it is destroyed, and posting checks it
// under the same mutex, so an event is never posted to a deleted object. Events for a
// session that has ended are dropped.
class CSessionHandle {
public:
    void setReceiver(QObject* receiver)
    {
        std::lock_guard lock(m_mutex);
        m_receiver = receiver;
    }

    bool post(SessionEventType type, const QString& text = {})
    {
        std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return false;
        QCoreApplication::postEvent(m_receiver, new CSessionEvent(type, text));
        return true;
    }

    // Posts an event built by the caller; when the session is gone the event is
    // deleted here, unhandled.
    bool post(std::unique_ptr<CSessionEvent> event)
    {
        std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return false;
        QCoreApplication::postEvent(m_receiver, event.release());
        return true;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver = nullptr;
};

using SessionHandlePtr = std::shared_ptr<CSessionHandle>;

} // namespace wharfside::engine
