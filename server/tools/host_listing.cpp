/*
 * Lists one host directory through a descriptor opened for listing. It stats each name relative to
 * that descriptor without following links. It keeps the entries sorted by name bytes, so find can
 * binary-search them.
 */
#include "host_listing.h"

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace wharfside::tools {

using data::disk::EntryKind;

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

QDateTime localSeconds(const struct statx_timestamp& t)
{
    // Drops the nanoseconds: times stay in whole seconds, as the rows hold them.
    return QDateTime::fromSecsSinceEpoch(t.tv_sec);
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

std::optional<CHostListing> CHostListing::read(const data::disk::HostPath& directory)
{
    data::UniqueFd opened = data::disk::openDirectoryForListing(directory);
    if (!opened)
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(opened.get()));
    if (!dir)
        return std::nullopt;
    // Release only after fdopendir succeeds: on failure the descriptor stays with opened and is
    // closed there, and afterwards closedir closes it, so keeping it too would close it twice.
    opened.release(); // the stream owns it now
    const int dirFd = ::dirfd(dir.get());
    CHostListing listing;
    while (const dirent* item = ::readdir(dir.get())) {
        const char* name = item->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct statx st {};
        // A link is stated as itself, so it becomes EntryKind::Other.
        if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            continue; // gone since it was listed
        HostEntry entry;
        entry.name = QByteArray(name);
        entry.kind = kindOf(st.stx_mode);
        if (entry.kind == EntryKind::RegularFile)
            entry.size = static_cast<qint64>(st.stx_size);
        entry.modified = localSeconds(st.stx_mtime);
        entry.lastRead = localSeconds(st.stx_atime);
        // Birth time is used only when the file system reported one.
        entry.created = (st.stx_mask & STATX_BTIME) ? localSeconds(st.stx_btime) : entry.modified;
        entry.readOnly = (st.stx_mode & S_IWUSR) == 0;
        listing.m_entries.push_back(std::move(entry));
    }
    // Byte-wise order is what the lower_bound in find relies on.
    std::sort(listing.m_entries.begin(), listing.m_entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
    return listing;
}

HostEntry* CHostListing::find(const QByteArray& name)
{
    const auto it = std::lower_bound(
        m_entries.begin(), m_entries.end(), name,
        [](const HostEntry& entry, const QByteArray& wanted) { return entry.name < wanted; });
    // lower_bound lands on the first name not below the one sought: with entries a and c, looking
    // up b lands on c, which fails the equality check and gives nullptr.
    return it != m_entries.end() && it->name == name ? &*it : nullptr;
}

} // namespace wharfside::tools
