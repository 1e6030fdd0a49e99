#pragma once

#include "file_descriptor.h"

#include <QDateTime>
#include <QString>

// Host files as clients and tools reach them. The server may run as root, and anyone
// with a shell on the host may put a symbolic link into a served directory; a link
// there must never carry a read or a write to a file outside. So the last element of
// a host path is never followed: a link is neither a regular file nor a directory.
// (The directories that rows name are the administrator's choice and are followed.)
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

// What is at the host path itself, a link taken as it is.
EntryFacts examine(const QString& hostPath);

enum class FileAccess {
    Read,    // an existing file
    Replace, // created when missing, emptied when present
};

// Opens the regular file at an absolute host path relative to its directory, without
// following a link at its name; invalid when anything else is there (or, for
// reading, nothing). Nothing but a regular file is ever opened, so a FIFO cannot
// block the caller and a device never sees an open.
UniqueFd openRegularFile(const QString& hostPath, FileAccess access);

} // namespace wharfside::data::disk
