#pragma once

#include "host_files.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace wharfside::tools {

// One entry of a host directory as the refresh sees it. A symbolic link is taken as
// it is, never followed: it is a system entry like a device or a FIFO.
struct HostEntry {
    QByteArray name; // the name's bytes on disk
    data::disk::EntryKind kind = data::disk::EntryKind::Other;
    qint64 size = 0; // regular files only
    // Local time in whole seconds, as the rows hold it. Created is the birth time
    // where the file system keeps one, else the modification time.
    QDateTime created, modified, lastRead;
    bool readOnly = false; // no write bit for the owner
    bool matched = false;  // a row of this name was found

    bool hidden() const { return name.startsWith('.'); }
    bool system() const
    {
        return kind != data::disk::EntryKind::RegularFile &&
               kind != data::disk::EntryKind::Directory;
    }
};

// A host directory's entries except "." and "..", sorted byte-wise by name, so that
// each row's name is found by binary search, letter case counting.
class CHostListing {
public:
    // Nothing when the directory cannot be listed, also when a link on the way below
    // the attached directory cuts it off.
    static std::optional<CHostListing> read(const data::disk::HostPath& directory);

    std::vector<HostEntry>& entries() { return m_entries; }
    // The entry of exactly this name, or nullptr.
    HostEntry* find(const QByteArray& name);

private:
    std::vector<HostEntry> m_entries;
};

} // namespace wharfside::tools
