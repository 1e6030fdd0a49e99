#pragma once

#include "file_descriptor.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where a host entry lies, as the server may reach it: a host directory that the
// administrator attached (a row's Path, trusted as written, links the administrator
// chose included) and the names that lead from it down to the entry. Anyone with a
// shell on the host may swap a directory below an attached one for a link; such a
// link must never carry a read, a write or a listing outside. So every entry is
// reached from the attached directory one name at a time, and none of those names
// may be a link: an entry behind one is as unreachable as a missing one.
namespace wharfside::data::disk {

class HostPath {
public:
    // Names nothing: every operation on it fails.
    HostPath() = default;
    // The attached directory itself; nothing unless the path is absolute.
    static std::optional<HostPath> attached(const QString& directory);

    // The entry `name` in the directory this path names; nothing unless the name is
    // exactly one path element (not empty, ".", "..", nor holding "/" or NUL).
    std::optional<HostPath> child(const QString& name) const;

    // The directory that holds this entry; nothing for the attached directory itself,
    // whose parent is not the administrator's choice.
    std::optional<HostPath> parent() const;

    const QString& attachedDirectory() const { return m_attached; }
    // From the attached directory down; empty for the attached directory itself.
    const QStringList& names() const { return m_names; }

    // The whole path as text, for rows, messages, the log and the lock registry. It is
    // never opened as it stands: links along it would be followed.
    QString text() const;

    bool operator==(const HostPath&) const = default;

private:
    HostPath(QString attached, QStringList names)
        : m_attached(std::move(attached)), m_names(std::move(names))
    {
    }

    QString m_attached;
    QStringList m_names;
};

bool isPathElement(const QString& name);

// The host directory of a directory row whose parent row has the host directory
// `parent` (nothing for a root): one name further down when the row's Path is the
// parent's Path and the row's name, as a new directory's Path is made; any other Path
// was attached by the administrator and is trusted as written. Nothing when the row
// names no host directory (an empty or relative Path).
std::optional<HostPath> directoryOfRow(const std::optional<HostPath>& parent,
                                       const QString& rowName, const QString& rowPath);

// How a directory below the attached one is reached: in one openat2 call that refuses
// every link on the way, or one name at a time without following a link at any of
// them, where the kernel has no openat2. Both refuse exactly the same paths.
enum class Walk { Best, NameByName };

// The directory the path names, as an O_PATH descriptor; invalid when something on
// the way below the attached directory is missing, a link or not a directory.
UniqueFd reachDirectory(const HostPath& directory, Walk walk = Walk::Best);

// The same directory open for reading its entries.
UniqueFd openDirectoryForListing(const HostPath& directory);

// The directory that holds an entry and the entry's name in it. The attached directory
// itself is held by its own parent directory as written.
struct EntryPlace {
    UniqueFd directory;
    QByteArray name;
};
std::optional<EntryPlace> reachEntry(const HostPath& entry);

} // namespace wharfside::data::disk
