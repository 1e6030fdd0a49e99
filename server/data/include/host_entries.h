#pragma once

#include "host_path.h"

// The few disk operations that keep host directories in step with the rows. Each acts
// in the directory that holds the entry, reached without following a link below the
// attached directory (host_path.h), so no row and no link on the host can lead one
// outside the host directories that the database names.
namespace wharfside::data::disk {

// Each returns whether the operation succeeded on disk.
bool removeFile(const HostPath& entry);
// Fails when the target exists, an empty directory included (a plain POSIX rename
// would silently replace it).
bool renameNoReplace(const HostPath& from, const HostPath& to);
// The same, telling why it failed.
enum class RenameOutcome { Renamed, OtherFileSystem, Failed };
RenameOutcome renameEntry(const HostPath& from, const HostPath& to);
// Creates exactly one directory; fails when it exists.
bool makeDirectory(const HostPath& directory);
// Removes an empty directory.
bool removeDirectory(const HostPath& directory);

} // namespace wharfside::data::disk
