#pragma once

#include "main_window_link.h"

#include <QString>

namespace wharfside::engine {

// Where a session's client connected from and to, as the listener found it.
struct ConnectionInfo {
    qint32 domainId = 0;
    QString peerAddress;
    int peerPort = 0;
    QString hostName;
    QString localAddress;
    ThreadKey thread = 0;
};

} // namespace wharfside::engine
