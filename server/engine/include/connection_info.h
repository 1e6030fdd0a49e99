#pragma once

#include <QString>

namespace wharfside::engine {

// Where a session's client connected from and to, as the listener found it.
struct ConnectionInfo {
    qint32 domainId = 0;
    QString peerAddress;
    int peerPort = 0;
    QString hostName;
    QString localAddress;
    quint32 scopeId = 0;      // the interface of a link-local IPv6 connection, 0 otherwise
    quint16 connectionId = 0; // the session's key in the session directory
    // Came in on the implicit FTPS port: TLS from the first byte, data protected.
    bool implicitTls = false;
};

} // namespace wharfside::engine
