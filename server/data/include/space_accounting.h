#pragma once

#include "host_path.h"

namespace wharfside::data {

class CDatabase;

// What a user stores, measured at login and carried by the session, against the
// allowance Users."Space Limit" in thousands of bytes (0 = unlimited).
namespace space {

// The session counter at login: the sum of the sizes of the user's files, or 0 when
// the limit is 0 (the counter is then never consulted).
double atLogin(CDatabase& db, qint32 userId, qint64 spaceLimit);

// True when a store must be refused: the limit is set and the counter, in whole
// thousands of bytes, exceeds it.
bool exceeded(double counter, qint64 spaceLimit);

// The counter after a completed store of the host file at hostPath (its whole length
// as it now stands on disk).
double afterStore(double counter, const disk::HostPath& hostPath);

} // namespace space
} // namespace wharfside::data
