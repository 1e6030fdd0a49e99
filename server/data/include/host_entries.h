#pragma once

#include <QString>

// The few disk operations that keep host directories in step with the rows. Host
// paths themselves come from hostChildPath (host_file_locks.h) or from directory rows,
// so no row can lead outside the host directories that the database names.
namespace wharfside::data::disk {

// Each returns whether the operation succeeded on disk.
bool removeFile(const QString& path);
// Fails when the target exists, an empty directory included (a plain POSIX rename
// would silently replace it).
bool renameNoReplace(const QString& from, const QString& to);
// Creates exactly one directory; fails when it exists.
bool makeDirectory(const QString& path);
// Removes an empty directory given by an absolute path.
bool removeDirectory(const QString& path);

} // namespace wharfside::data::disk
