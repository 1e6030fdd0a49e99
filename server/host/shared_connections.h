#pragma once

#include "cluster_store.h"

#include <QString>

namespace wharfside::host {

// Where the connections of several servers on one database are counted together
// against MaxConnections and MaxPerAddress. Main thread only.
class ISharedConnections {
public:
    virtual ~ISharedConnections() = default;
    // Never throws: a connection that cannot be counted there is refused (TooMany).
    virtual data::ConnectionCount take(const QString& address, int maxConnections,
                                       int maxPerAddress) = 0;
    virtual void release(const QString& address) = 0;
};

} // namespace wharfside::host
