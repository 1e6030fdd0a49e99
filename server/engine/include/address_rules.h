#pragma once

#include "accounts.h"

#include <QString>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::engine {

using data::DomainChoice;

// The listener's two questions about an accepted connection; the answers live with
// the accounts in the data layer.
// The domain a connection reached: the one whose IP is the local address, else the
// domain named "Default". Neither found leaves id 0, which matches no users.
DomainChoice chooseDomain(data::CDatabase& db, const QString& localAddress);

// Walks the domain's Block rules in Sequence order; the first rule whose four octet
// ranges contain the peer decides. No matching rule admits the peer.
bool isBlocked(data::CDatabase& db, qint32 domainId, const QString& peerAddress);

} // namespace wharfside::engine
