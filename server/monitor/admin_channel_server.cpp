/*
 * Accepts admin-channel clients on a local socket and hands each admitted one to a
 * CAdminChannelConnection. listen must succeed before anything arrives. onNewConnection then
 * drains every pending socket. It refuses a peer whose uid cannot be read or is neither this
 * process's effective uid nor root's, and it refuses every client beyond m_maxConnections.
 * m_connections rises when a connection object is made and falls when that object is destroyed,
 * and the fall clears the refusing state once the count is below the cap.
 */
#include "admin_channel_server.h"

#include "admin_channel_connection.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::monitor {

CAdminChannelServer::CAdminChannelServer(engine::CSessionDirectory& directory, QObject* parent)
    : QObject(parent), m_directory(directory)
{
}

CAdminChannelServer::~CAdminChannelServer()
{
    // The connections go first: they watch the directory and the server's signals.
    qDeleteAll(findChildren<CAdminChannelConnection*>(Qt::FindDirectChildrenOnly));
}

bool CAdminChannelServer::listen(const QString& path)
{
    // The server is built apart and kept only when listen succeeds, so a failure leaves m_server
    // as it was.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file left behind so listen does not fail on it. The caller is expected to
    // hold the single-instance lock, so such a file can only be stale.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        std::fprintf(stderr, "ftp: cannot listen for administration on %s: %s\n", qPrintable(path),
                     qPrintable(server->errorString()));
        return false;
    }
    // Owner only; the peer check below stands behind it.
    ::chmod(QFile::encodeName(path).constData(), 0600);
    connect(server.get(), &QLocalServer::newConnection, this,
            &CAdminChannelServer::onNewConnection);
    m_server = std::move(server);
    return true;
}

QString CAdminChannelServer::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

bool CAdminChannelServer::peerAllowed(uid_t peer)
{
    // The comparison uses the effective uid, not the real one.
    return peer == ::geteuid() || peer == 0;
}

void CAdminChannelServer::onNewConnection()
{
    // Loops until nextPendingConnection returns null, since one newConnection signal can stand for
    // several waiting sockets.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        ucred peer{};
        socklen_t length = sizeof peer;
        // If getsockopt fails, the uid is unknown and the client is refused, logged with uid -1.
        const bool known = ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET,
                                        SO_PEERCRED, &peer, &length) == 0;
        if (!known || !peerAllowed(peer.uid)) {
            std::fprintf(stderr, "ftp: admin channel: refused a client of uid %ld\n",
                         known ? static_cast<long>(peer.uid) : -1L);
            std::fflush(stderr);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_connections >= m_maxConnections) {
            // One line for a run of refusals: a flood must not flood the log too.
            if (!m_refusing)
                std::fprintf(stderr,
                             "ftp: admin channel: %d connections are open; further clients are "
                             "refused until one closes\n",
                             m_connections);
            std::fflush(stderr);
            // Only the destroyed handler below clears this, so the first refusal after a slot has
            // freed is logged again.
            m_refusing = true;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new CAdminChannelConnection(socket, m_directory, *this);
        ++m_connections;
        // The count follows the connection object's lifetime. Example with a cap of 64: the 65th
        // client is refused and sets m_refusing; when one closes, the count drops to 63 and the
        // next overflow is logged afresh.
        connect(connection, &QObject::destroyed, this, [this] {
            if (--m_connections < m_maxConnections)
                m_refusing = false;
        });
    }
}

} // namespace wharfside::monitor
