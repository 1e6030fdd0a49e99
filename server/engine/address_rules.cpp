/*
 * Wraps two account lookups, building a fresh accounts object on the given database for each call.
 */
#include "address_rules.h"

namespace wharfside::engine {

DomainChoice chooseDomain(data::CDatabase& db, const QString& localAddress)
{
    return data::CAccounts(db).domainForAddress(localAddress);
}

bool isBlocked(data::CDatabase& db, qint32 domainId, const QString& peerAddress)
{
    return data::CAccounts(db).isBlocked(domainId, peerAddress);
}

} // namespace wharfside::engine
