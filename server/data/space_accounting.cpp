/*
 * Tracks a user's stored bytes: the count starts at login from the summed size of their files,
 * grows after each stored file, and is checked against the limit.
 */
#include "space_accounting.h"

#include "host_files.h"
#include "record_access.h"

#include <cmath>

namespace wharfside::data::space {

double atLogin(CDatabase& db, qint32 userId, qint64 spaceLimit)
{
    if (spaceLimit == 0)
        return 0;
    CDBFileUsage usage(db);
    usage.setFilter(QStringLiteral("userid=?"), {userId});
    usage.open();
    return usage.isEOF() ? 0 : usage.m_SumOfSize;
}

bool exceeded(double counter, qint64 spaceLimit)
{
    // The counter is in bytes and the limit in thousands, and a limit of 0 means none: with a
    // limit of 5, a counter of 5999 passes but 6000 exceeds it.
    return spaceLimit != 0 && std::trunc(counter / 1000.0) > spaceLimit;
}

double afterStore(double counter, const disk::HostPath& hostPath)
{
    return counter + static_cast<double>(disk::examine(hostPath).size);
}

} // namespace wharfside::data::space
