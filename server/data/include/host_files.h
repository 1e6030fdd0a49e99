#pragma once

#include "file_descriptor.h"
#include "host_path.h"

#include <QDateTime>
#include <QString>

// Host files as clients and tools reach them. The server may run as root, and anyone
// with a shell on the host may put a symbolic link into a served directory; a link
// there must never carry a read or a write to a file outside. So no element of a host
// path below the attached directory is followed (host_path.h), the last one included:
// a link is neither a regular file nor a directory.
namespace wharfside::data::disk {

enum class EntryKind {
    Missing,
    RegularFile,
    Directory,
    Other, // a symbolic link, a device, a FIFO, a socket
};

struct EntryFacts {
    EntryKind kind = EntryKind::Missing;
    qint64 size = 0;                       // regular files only
    QDateTime modified, lastRead, created; // created falls back to modified
};

// What is at the host path itself, a link taken as it is; Missing also when the way
// to it is cut by a link or a missing directory.
EntryFacts examine(const HostPath& entry);

enum class FileAccess {
    Read,     // an existing file
    Replace,  // created when missing, emptied when present
    Continue, // an existing file, kept as it is (a resumed upload)
    Append,   // created when missing, kept as it is when present
};

// Opens the regular file at a host path without following a link on the way or at
// its name; invalid when anything else is there (or, for reading, nothing). Nothing
// but a regular file is ever opened, so a FIFO cannot block the caller and a device
// never sees an open.
UniqueFd openRegularFile(const HostPath& entry, FileAccess access);

} // namespace wharfside::data::disk
