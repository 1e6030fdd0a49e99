#pragma once

#include <sys/resource.h>

namespace wharfside::host {

// Raises the soft limit on open file descriptors to the hard limit. Every session holds
// a control connection, a data connection or listener, a file and its database
// statements, so a few hundred sessions need more than the usual soft limit of 1024.
// Returns the soft limit in force afterwards (unchanged if it could not be raised).
rlim_t raiseFileDescriptorLimit();

} // namespace wharfside::host
