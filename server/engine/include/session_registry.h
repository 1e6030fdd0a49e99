#pragma once

#include "session_handle.h"

#include <QString>

#include <functional>
#include <list>
#include <mutex>

namespace wharfside::engine {

// What other sessions may read of a session (SITE WHO): written by the session under
// the registry lock at login, so readers never see it half-written.
struct SessionInfo {
    quint16 connectionId = 0;
    qint32 userId = 0;
    qint32 domainId = 0;
    bool loggedIn = false;
    bool anonymous = false;
    QString loginName = QStringLiteral("Unknown");
    QString logText;
    QString anonymousPassword;
    QString peerAddress;
};

// All live sessions, newest first, keyed by a 16-bit connection id from one counter
// that starts at 1 and wraps (after 65535 comes 0). Thread-safe: one lock guards the
// list; for-each runs its visitor under it, so a visitor must not call back in.
class CSessionRegistry {
public:
    struct Entry {
        SessionInfo info;
        SessionHandlePtr handle;
        QString name = QStringLiteral("Unknown");
    };

    // Registers a session and returns its connection id.
    quint16 add(const SessionInfo& info, SessionHandlePtr handle);
    // An id that is not present is ignored.
    void remove(quint16 id);
    // Replaces the readable fields of a registered session.
    void update(quint16 id, const SessionInfo& info);

    void forEach(const std::function<void(const Entry&)>& visitor) const;
    // Finds the session, then (outside the lock) lets `act` handle it; false when the
    // id is not registered.
    bool withSession(quint16 id,
                     const std::function<void(const SessionInfo&, CSessionHandle&)>& act);
    // Posts text to a session's thread for its client; an unknown id does nothing.
    // When delivered and `target` is given, it receives the session's readable fields.
    bool postText(quint16 id, const QString& text, SessionInfo* target = nullptr);

    size_t size() const;
    // Tests only: the next id to hand out.
    void setNextId(quint16 id);

private:
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
    quint16 m_nextId = 1;
};

} // namespace wharfside::engine
