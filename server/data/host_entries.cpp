/*
 * Removes files, renames entries, and makes or removes directories on the host, each acting by
 * name relative to a descriptor for the entry's containing directory that reachEntry opens; an
 * entry whose directory cannot be reached counts as a failure. renameEntry never replaces an
 * existing target, and renameNoReplace reduces its outcome to a bool.
 */
#include "host_entries.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::data::disk {

bool removeFile(const HostPath& entry)
{
    const std::optional<EntryPlace> place = reachEntry(entry);
    return place && ::unlinkat(place->directory.get(), place->name.constData(), 0) == 0;
}

bool renameNoReplace(const HostPath& from, const HostPath& to)
{
    return renameEntry(from, to) == RenameOutcome::Renamed;
}

RenameOutcome renameEntry(const HostPath& from, const HostPath& to)
{
    const std::optional<EntryPlace> f = reachEntry(from), t = reachEntry(to);
    if (!f || !t)
        return RenameOutcome::Failed;
    // Reads errno when called, so it must run straight after the failing call; EXDEV lets callers
    // tell a move across file systems apart.
    const auto failed = [] {
        return errno == EXDEV ? RenameOutcome::OtherFileSystem : RenameOutcome::Failed;
    };
    const int fd = f->directory.get(), td = t->directory.get();
    if (::renameat2(fd, f->name.constData(), td, t->name.constData(), RENAME_NOREPLACE) == 0)
        return RenameOutcome::Renamed;
    // EINVAL or ENOSYS means the flag or call is unsupported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return failed();
    // A file system without the no-replace flag: check first, accepting the small race.
    struct stat st;
    // An existing target, or any stat error but ENOENT, refuses the rename so nothing is
    // overwritten.
    if (::fstatat(td, t->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return RenameOutcome::Failed;
    if (::renameat(fd, f->name.constData(), td, t->name.constData()) == 0)
        return RenameOutcome::Renamed;
    return failed();
}

bool makeDirectory(const HostPath& directory)
{
    const std::optional<EntryPlace> place = reachEntry(directory);
    return place && ::mkdirat(place->directory.get(), place->name.constData(), 0777) == 0;
}

bool removeDirectory(const HostPath& directory)
{
    const std::optional<EntryPlace> place = reachEntry(directory);
    // AT_REMOVEDIR fails on a directory that still holds entries, so only an empty one is removed.
    return place && ::unlinkat(place->directory.get(), place->name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace wharfside::data::disk
