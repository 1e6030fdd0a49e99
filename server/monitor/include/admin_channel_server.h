#pragma once

#include "admin_channel_protocol.h"
#include "session_directory.h"

#include <QObject>
#include <QString>

#include <chrono>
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

    // How long a request line may stay unfinished, and how many connections are served
    // at once (channel::kUnfinishedLineLimit, channel::kMaxConnections unless a test
    // sets others). Connections made before keep the limit they started with.
    void setLimits(std::chrono::milliseconds unfinishedLine, int maxConnections)
    {
        m_unfinishedLineLimit = unfinishedLine;
        m_maxConnections = maxConnections;
    }
    std::chrono::milliseconds unfinishedLineLimit() const { return m_unfinishedLineLimit; }
    // The connections being served now.
    int connectionCount() const { return m_connections; }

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
    std::chrono::milliseconds m_unfinishedLineLimit = channel::kUnfinishedLineLimit;
    int m_maxConnections = channel::kMaxConnections;
    int m_connections = 0;
    bool m_refusing = false; // at the cap, and said so once
};

} // namespace wharfside::monitor
