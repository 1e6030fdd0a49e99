#pragma once

#include "host_file_locks.h"
#include "unique_fd.h"

#include <QString>

namespace wharfside::engine {

using data::CHostFileLocks;
using data::hostChildPath;

// A host file opened for one transfer together with its lock.
struct HostFile {
    UniqueFd fd;
    CHostFileLocks::Lock lock;
    explicit operator bool() const { return fd.valid(); }
};

// Opens an existing host file for reading; empty when it is missing or being written.
HostFile openForDownload(const QString& hostPath);
// Creates or truncates a host file for writing; empty when another transfer holds it
// or it cannot be created.
HostFile openForUpload(const QString& hostPath);

} // namespace wharfside::engine
