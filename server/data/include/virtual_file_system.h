#pragma once

#include "host_path.h"
#include "path_walker.h"
#include "virtual_place.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace wharfside::data {

class CDatabase;
class CDBDirectory;
class CDBFile;
class IPrompter;

// The nine permission bits in listing order: owner, group, others; read, write, execute.
using PermissionBits = std::array<bool, 9>;

// rw-rw-rwx: what new entries get unless the settings say otherwise.
inline constexpr PermissionBits kDefaultNewEntryBits{true,  true, false, true, true,
                                                     false, true, true,  true};

// Who a new entry belongs to, and the permission bits it starts with.
struct EntryOwner {
    qint32 userId = 0;
    qint32 groupId = 0;
    qint32 domainId = 0;
    PermissionBits bits = kDefaultNewEntryBits;
};

// A completed upload, to be written into the Files rows.
struct UploadToRecord {
    qint32 directoryId = 0;
    QString name;
    qint32 existingId = 0; // the row the upload replaced; 0 for a new file
    disk::HostPath hostPath;
    EntryOwner owner;
};
struct RecordedUpload {
    qint32 fileId = 0;
    qint64 size = 0; // the host file's length as it now stands
};

enum class RenameResult {
    Renamed,
    NoHostEntry, // a root, a missing parent, or a name that is not one host path element
    NameTaken,
    InUse,      // a transfer has the file open
    HostFailed, // the host entry could not be renamed
    RowFailed,  // the row could not follow; the host entry was put back
};

enum class EntryMoveResult {
    Moved,
    NoHostEntry, // a root, a link, a directory attached on its own, or no host directory
    NameTaken,
    InUse,           // a transfer has the file open
    IntoItself,      // the target is the directory itself or lies below it
    OtherFileSystem, // the two host directories lie on different file systems
    HostFailed,      // the host entry could not be renamed
    RowFailed,       // the rows could not follow; the host entry was put back
};

// Whether an emptied directory row takes its host directory with it.
enum class HostDirectory { Keep, Remove };

struct DeleteResult {
    enum class Outcome {
        Deleted,
        RowKept,       // the host file is gone but its row could not be deleted
        NotADirectory, // (directories only)
        NotEmpty,
        HostFailed, // the host file is missing, in use or cannot be deleted; row kept
        RowFailed,  // the row could not be deleted; nothing changed
    };
    Outcome outcome = Outcome::Deleted;
    QString hostPath; // what was deleted on disk, or would have been
    QString problem;  // the data source's message when a row could not be deleted
};

struct MakeDirectoryResult {
    enum class Outcome {
        Made,
        NoHostDirectory, // the target is a link or names no usable host directory
        HostFailed,      // the host directory could not be created (it exists, say)
        RowFailed,       // the row could not be added; the host directory was removed
    };
    Outcome outcome = Outcome::Made;
    qint32 id = 0;
    QString problem;
};

struct NewEntryResult {
    enum class Outcome {
        Added,
        NoParentDirectory, // the parent is missing or is not a directory
        NameTaken,         // the parent already holds an entry of that name
        // Attaching only:
        InvalidPath,      // not an absolute host path
        PathInUse,        // another row already names this host directory
        PathMissing,      // nothing on disk there (and creating it was not asked)
        CannotCreatePath, // creating the missing path failed
        NotADirectory,    // something that is not a directory is there
        // Linking only:
        TargetMissing,
        TargetNotADirectory, // a file, or another link
    };
    Outcome outcome = Outcome::Added;
    qint32 id = 0;
};

enum class MoveResult {
    Moved,
    SourceMissing,
    TargetMissing,
    NotADirectory, // the source or the target is a file or a link
    RootDirectory, // a root directory stays where it is
    IntoItself,    // the target is the directory itself or lies below it
};

// The virtual file system of the database: Files rows kept in step with the host
// directories they point at. Everything that clients, the console and the tools do
// to entries goes through here; callers turn the results into their own replies or
// messages, and decide rights themselves before calling.
//
// A cheap value over the shared connection. Thread-safe: every operation uses record
// objects of its own; deleting a tree also serialises on its scratch table.
class CVirtualFileSystem {
public:
    explicit CVirtualFileSystem(CDatabase& db) : m_db(db) {}

    // ---- paths ------------------------------------------------------------------
    PathWalk walk(const CVirtualPlace& from, const QString& path,
                  const PassThroughCheck& mayPass = {}) const
    {
        return CPathWalker(m_db).walk(from, path, mayPass);
    }
    ContainingDirectory containingDirectory(const CVirtualPlace& from, const QString& path,
                                            const PassThroughCheck& mayPass = {}) const
    {
        return CPathWalker(m_db).containingDirectory(from, path, mayPass);
    }
    // The entry's path from its root, "/"-separated; "/" for a root, empty for no
    // entry. A missing row on the way ends the walk with what has been gathered.
    QString virtualPath(qint32 id) const;

    // ---- reading entries -----------------------------------------------------------
    // The entry's row, or nothing. The row stays positioned, so the changes below can
    // work on it.
    std::unique_ptr<CDBFile> entry(qint32 id) const;
    bool childExists(qint32 parentId, const QString& name) const;
    // The ID of the entry `name` in the directory, or 0.
    qint32 childId(qint32 parentId, const QString& name) const;
    bool hasChildren(qint32 directoryId) const;
    // The host directory of a directory row, reached from the directory that the
    // administrator attached above it (host_path.h): the nearest row up the Parent chain
    // whose Path is not simply its parent's Path and its own name. Nothing for a root,
    // a link, a file or a missing row. One query, however deep the row lies.
    std::optional<disk::HostPath> hostDirectoryOf(qint32 directoryId) const;
    // The host file of a file row: its directory's host directory and its Name.
    std::optional<disk::HostPath> hostFileOf(const CDBFile& file) const;

    // One entry as a listing shows it, or nothing.
    std::unique_ptr<CDBDirectory> listingEntry(qint32 id) const;
    // The entries of a directory as listing lines read them, one row at a time.
    enum class Order { AsStored, ByName };
    void forEachListingLine(qint32 directoryId, Order order,
                            const std::function<void(const CDBDirectory& row)>& visit) const;
    // Only the entries' names, for name listings: a tenth of what whole lines read.
    void forEachListingName(qint32 directoryId, Order order,
                            const std::function<void(const QString& name)>& visit) const;
    // The same rows with their ID, Parent, UserID and GroupID too, for listings that show the
    // session's rights on each entry.
    void forEachListingFacts(qint32 directoryId, Order order,
                             const std::function<void(const CDBDirectory& row)>& visit) const;

    // ---- changing entries ------------------------------------------------------------
    // The owner, group, domain and bits of an entry a client creates: read and write
    // for owner and group, everything for others (rw-rw-rwx).
    static void giveNewEntryOwnership(CDBFile& row, const EntryOwner& owner);

    // Writes the Files row of a completed upload (a new row, or the replaced file's
    // row refreshed from the host file) and counts the upload for the uploader.
    RecordedUpload recordUpload(const UploadToRecord& upload);
    // Counts a started download for the user and for the file.
    void recordDownload(qint32 userId, qint32 fileId);

    // Renames the host entry first, then the row; a directory's rows that named its
    // old host place follow it. The entry stays in its directory.
    RenameResult rename(CDBFile& entry, const QString& newName);
    // Moves a file or a directory into another directory under `newName`: the host entry
    // first, then in one transaction the row and, for a directory, the rows that named
    // host places inside it.
    EntryMoveResult moveEntry(CDBFile& entry, const CDBFile& target, const QString& newName);
    // Deletes the host file first (unless a transfer holds it), then the row.
    DeleteResult deleteFile(CDBFile& entry);
    // Deletes the row of an empty directory or link, then, when asked, its host
    // directory (whose removal is not examined).
    DeleteResult deleteEmptyDirectory(CDBFile& entry, HostDirectory host);
    // Creates the host directory inside `target`, then its row owned by `owner`;
    // without its row the host directory is removed again.
    MakeDirectoryResult makeDirectory(const CDBFile& target, const QString& name,
                                      const EntryOwner& owner);

    // Each returns false when there is no such entry.
    bool setPermissions(qint32 id, const PermissionBits& bits);
    bool setOwner(qint32 id, qint32 userId);
    bool setGroup(qint32 id, qint32 groupId);

    // ---- the administrator's tree ----------------------------------------------------
    // New entries take their parent's row as a template: owner, group, domain, bits,
    // times, Size and Downloads.
    // A directory row for an existing host directory (created first when missing and
    // createMissingPath is set).
    NewEntryResult attachHostDirectory(qint32 parentId, const QString& name,
                                       const QString& hostPath, bool createMissingPath = false);
    // A directory row that leads into another directory. It owns no host directory.
    NewEntryResult makeLink(qint32 parentId, const QString& name, qint32 targetId);
    // Gives a directory another parent; owner, group, domain and host Path stay.
    MoveResult moveDirectory(qint32 directoryId, qint32 newParentId);
    // Removes a link row after asking; the directory it leads to is untouched.
    enum class LinkDeletion { Deleted, Cancelled, NotALink };
    LinkDeletion deleteLink(qint32 linkId, IPrompter& prompter);
    // Removes a directory with everything below it and the links elsewhere that lead
    // into it, after asking through `prompter`; also from the disk when the operator
    // ticks that. True when rows were deleted.
    bool deleteTree(qint32 directoryId, IPrompter& prompter);

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
