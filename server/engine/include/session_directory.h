#pragma once

#include "session_handle.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace wharfside::engine {

// A session as the operator sees it: one row of the connection table.
struct ConnectionRow {
    quint16 id = 0;
    QString name = QStringLiteral("<unknown>"); // the login's display text once known
    QString when;                               // local time at accept, "%X %x"
    QDateTime accepted; // the same moment, for the command line's one date format
    QString domain;
    QString activity;
    int downloads = 0;
    int uploads = 0;
    QString address;  // the client's, as bans name it
    bool tls = false; // the control connection runs TLS
    QString node;     // the cluster node that serves it; empty for this server
};

// What other sessions may read of a session (SITE WHO, UMSG, KICK): replaced as a
// whole at login, so readers never see it half-written.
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

// Every live session, newest first, with its connection-table row, its readable fields
// and the handle that reaches its thread. Keyed by a 16-bit connection id from one
// counter that starts at 1 and wraps (after 65535 comes 0); an id still in use is
// skipped, so a key never names two sessions.
//
// Thread-safe: one lock guards the list, and for-each runs its visitor under it, so a
// visitor must not call back in. Every change is also announced by a signal, emitted on
// the thread that made it; receivers connect with a queued connection and get their own
// copy of each text. Nobody listening costs nothing but the check for a receiver.
class CSessionDirectory : public QObject {
    Q_OBJECT
public:
    struct Entry {
        ConnectionRow row;
        SessionInfo info;
        SessionHandlePtr handle;
        QString hostName; // from the reverse lookup; empty when off or failed
    };

    // Registers a session as the listener accepts it and returns its connection id.
    quint16 add(const ConnectionRow& row, const SessionInfo& info, SessionHandlePtr handle);
    // Called once the session has ended; an id that is not present is ignored.
    void remove(quint16 id);

    // The session's reports (its own thread).
    // `domainName` fills the row's domain when the session only found its domain at
    // login (it was accepted while the database was out of reach).
    void loggedIn(quint16 id, const SessionInfo& info, const QString& displayName,
                  const QString& domainName = {});
    void downloadStarted(quint16 id, const QString& fileName);
    void uploadCounted(quint16 id);
    void setActivity(quint16 id, const QString& text);
    // The control connection's TLS handshake is done.
    void setProtected(quint16 id);
    // The session thread's reverse lookup found the client's host name.
    void setHostName(quint16 id, const QString& hostName);
    // A console message (SITE MSG): only signalled, nothing keeps it.
    void consoleText(const QString& text);

    std::vector<ConnectionRow> rows() const;
    // A copy of one session's entry; none when the id is not registered.
    std::optional<Entry> entry(quint16 id) const;
    void forEach(const std::function<void(const Entry&)>& visitor) const;
    // Finds the session, then (outside the lock) lets `act` handle it; false when the
    // id is not registered.
    bool withSession(quint16 id,
                     const std::function<void(const SessionInfo&, CSessionHandle&)>& act);
    // Posts text to a session's thread for its client; an unknown id does nothing.
    // When delivered and `target` is given, it receives the session's readable fields.
    bool postText(quint16 id, const QString& text, SessionInfo* target = nullptr);
    // Posts an event to every session (the timer's tick, the end of the server).
    void postToAll(SessionEventType type);

    size_t size() const;
    // Tests only: the next id to hand out.
    void setNextId(quint16 id);

signals:
    void sessionAdded(const wharfside::engine::ConnectionRow& row);
    void sessionLoggedIn(quint16 id, const QString& name);
    void sessionDownloadStarted(quint16 id, const QString& fileName);
    void sessionUploadCounted(quint16 id);
    void sessionActivity(quint16 id, const QString& text);
    void sessionProtected(quint16 id);
    void sessionEnded(quint16 id);
    void consoleMessage(const QString& text);

private:
    Entry* find(quint16 id);

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
    quint16 m_nextId = 1;
};

} // namespace wharfside::engine

Q_DECLARE_METATYPE(wharfside::engine::ConnectionRow)
