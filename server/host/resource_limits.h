#pragma once

#include <QString>

#include <sys/resource.h>

namespace wharfside::host {

// Raises the soft limit on open file descriptors to the hard limit. Every session holds
// a control connection, a data connection or listener, a file and its database
// statements, so a few hundred sessions need more than the usual soft limit of 1024.
// Returns the soft limit in force afterwards (unchanged if it could not be raised).
rlim_t raiseFileDescriptorLimit();

// The room the process has for sessions, as measured at start.
struct ProcessLimits {
    long long descriptors = 0;     // the open file soft limit in force
    long long descriptorsOpen = 0; // already open when measured
    // The threads the process may still start under the tightest of its thread limits,
    // and that limit's name for the log. Negative when no limit applies.
    long long threadsLeft = -1;
    QString threadLimit;
};

// Measures the limits in force now: the open file limit and the descriptors open, and
// every limit that can stop a thread from starting (RLIMIT_NPROC unless the process is
// root's, which it does not bind; kernel.threads-max, kernel.pid_max, the cgroup's
// pids.max), each less what is already counted against it.
ProcessLimits readProcessLimits();

// How many connections the server can serve at once, and what sets that number.
struct ConnectionCeiling {
    int connections = 0;
    QString setBy;
};

// Each session holds its control connection and its thread's wake-up descriptor, and
// during a transfer a data connection and a host file as well; each runs on a thread
// of its own. A session is counted at three descriptors: its own two, and a share of
// the transfers that half the sessions may have under way at once. Beyond that a
// transfer fails as a failed data connection does, and the session goes on. A whole
// transfer's worth for each session would halve the sessions served, while most
// sessions sit idle. Descriptors and threads are kept back for the rest of the server:
// the listener, the database, the admin channel and its clients, the scheduled
// refresh, logs, and refusing a connection. The connection table numbers sessions in
// 16 bits.
inline constexpr int kDescriptorsPerSession = 3;
inline constexpr int kReservedDescriptors = 64;
inline constexpr int kReservedThreads = 16;
inline constexpr int kConnectionTableSize = 65000;

ConnectionCeiling connectionCeiling(const ProcessLimits& limits);

} // namespace wharfside::host
