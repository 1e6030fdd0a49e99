#pragma once

#include "host_file_locks.h"
#include "host_path.h"
#include "unique_fd.h"

#include <QString>

namespace wharfside::engine {

using data::CHostFileLocks;

// A host file opened for one transfer together with its lock.
struct HostFile {
    UniqueFd fd;
    CHostFileLocks::Lock lock;
    explicit operator bool() const { return fd.valid(); }
};

// Only regular files are opened, never through a link at their name (host_files.h).
// Opens an existing host file for reading; empty when it is missing, not a regular
// file or being written.
HostFile openForDownload(const data::disk::HostPath& hostPath);
// Creates or empties a host file for writing; empty when another transfer holds it,
// something other than a regular file has its name, or it cannot be created.
HostFile openForUpload(const data::disk::HostPath& hostPath);

// An upload that continues a host file: REST's offset before STOR (what lies beyond the
// offset is cut off first, so the file ends as the client's copy does), or the file's
// end for APPE (created when missing).
struct ContinuedFile {
    HostFile file;
    qint64 sizeBefore = 0;  // the file's length when it was opened
    qint64 writesFrom = 0;  // where the upload's first byte goes
    bool beyondEnd = false; // the offset lies past the end of the file (or there is none)
};
ContinuedFile openToResume(const data::disk::HostPath& hostPath, qint64 offset);
ContinuedFile openToAppend(const data::disk::HostPath& hostPath);

} // namespace wharfside::engine
