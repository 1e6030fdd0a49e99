#pragma once

#include "session_directory.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace wharfside::monitor {

// The server's end of the admin channel (the protocol is in admin_channel_protocol.h):
// a local socket that the command line uses to see and act on the running server.
// Lives on the main thread beside the single-instance socket; it serves every channel
// connection from there and never waits on a session or a reader.
class CAdminChannelServer : public QObject {
    Q_OBJECT
public:
    explicit CAdminChannelServer(engine::CSessionDirectory& directory, QObject* parent = nullptr);
    ~CAdminChannelServer() override;

    // Listens on `path` (a file left there by a server that died is replaced: the
    // caller holds the settings store's single-instance lock). False, with the reason
    // on standard error, when it cannot; the server then runs without a channel.
    bool listen(const QString& path);
    QString path() const;

    // Whether the server has a window of its own to show when asked to show itself
    // (otherwise a console started later attaches to it).
    void setWindowed(bool windowed) { m_windowed = windowed; }
    bool isWindowed() const { return m_windowed; }

    // The uids a peer may have: this process's own and root's.
    static bool peerAllowed(uid_t peer);

signals:
    // A client asked the server to read its activity-log switches again.
    void reloadRequested();
    // A client asked the server to show itself.
    void activationRequested();

private:
    void onNewConnection();

    engine::CSessionDirectory& m_directory;
    std::unique_ptr<QLocalServer> m_server;
    bool m_windowed = false;
};

} // namespace wharfside::monitor
