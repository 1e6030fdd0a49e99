#pragma once

#include <QString>

// The names clients give new entries, and the few disk operations the file and
// directory commands make. Host paths themselves come from hostChildPath
// (host_file_locks.h), so no row can lead outside the host directories that the
// database names.
namespace wharfside::engine::host {

// A name a client may give a new file or directory: the rule STOR applies (none of
// \ : * ? " < > |, not empty, "." or ".."), and no "/" either, because the name becomes
// one element of a host path.
bool isValidNewName(const QString& name);

// Each returns whether the operation succeeded on disk.
bool removeFile(const QString& path);
// Fails when the target exists, an empty directory included (a plain POSIX rename
// would silently replace it).
bool renameNoReplace(const QString& from, const QString& to);
// Creates exactly one directory; fails when it exists.
bool makeDirectory(const QString& path);
// Removes an empty directory given by an absolute path.
bool removeDirectory(const QString& path);

} // namespace wharfside::engine::host
