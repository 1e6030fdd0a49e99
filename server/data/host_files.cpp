#include "host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::data::disk {

namespace {

QDateTime timeOf(const struct statx_timestamp& t)
{
    return QDateTime::fromMSecsSinceEpoch(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::RegularFile;
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

} // namespace

EntryFacts examine(const HostPath& entry)
{
    EntryFacts facts;
    const std::optional<EntryPlace> place = reachEntry(entry);
    if (!place)
        return facts;
    struct statx st {};
    if (::statx(place->directory.get(), place->name.constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        facts.kind = errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
        return facts;
    }
    facts.kind = kindOf(st.stx_mode);
    if (facts.kind == EntryKind::RegularFile)
        facts.size = static_cast<qint64>(st.stx_size);
    facts.modified = timeOf(st.stx_mtime);
    facts.lastRead = timeOf(st.stx_atime);
    facts.created = (st.stx_mask & STATX_BTIME) ? timeOf(st.stx_btime) : facts.modified;
    return facts;
}

UniqueFd openRegularFile(const HostPath& path, FileAccess access)
{
    // The attached directory is never a file.
    if (path.names().isEmpty())
        return {};
    const std::optional<EntryPlace> place = reachEntry(path);
    if (!place)
        return {};
    const UniqueFd& directory = place->directory;
    const QByteArray& entry = place->name;

    // Looked at before opening, so that nothing else is opened at all; the check on the
    // open descriptor below closes the race with a swap in between.
    struct stat st {};
    if (::fstatat(directory.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return {};
    } else if (errno != ENOENT || access == FileAccess::Read || access == FileAccess::Continue) {
        return {};
    }
    // No O_TRUNC: a file is emptied only once it is known to be a regular one.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK |
                      (access == FileAccess::Read       ? O_RDONLY
                       : access == FileAccess::Continue ? O_WRONLY
                                                        : O_WRONLY | O_CREAT);
    UniqueFd file(::openat(directory.get(), entry.constData(), flags, 0666));
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Transfers read and write the file blocking, as any regular file.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return {};
    // Only a file with contents is emptied: truncating even an empty new file makes the
    // file system write the whole upload out at close, which costs a large upload
    // a good part of its speed.
    if (access == FileAccess::Replace && st.st_size != 0 && ::ftruncate(file.get(), 0) != 0)
        return {};
    return file;
}

} // namespace wharfside::data::disk
