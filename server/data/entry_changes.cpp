// Changes that keep one row and its host entry in step: rename, delete, make a
// directory. Each takes its two steps in a fixed order, and the order decides which
// of the two is left behind when the second step fails; clients and the operator can
// see the difference, so it must not drift.
#include "virtual_file_system.h"

#include "host_entries.h"
#include "host_file_locks.h"
#include "moved_directories.h"
#include "record_access.h"
#include "records.h"
#include "unit_of_work.h"

namespace wharfside::data {

RenameResult CVirtualFileSystem::rename(CDBFile& entry, const QString& newName)
{
    const std::optional<disk::HostPath> parent =
        entry.m_Parent != 0 ? hostDirectoryOf(entry.m_Parent) : std::nullopt;
    if (!parent)
        return RenameResult::NoHostEntry;
    const std::optional<disk::HostPath> from = parent->child(entry.m_Name);
    const std::optional<disk::HostPath> to = parent->child(newName);
    // A row of that name would shadow or be shadowed by the renamed one.
    const bool taken = childExists(entry.m_Parent, newName);
    // A file that a transfer has open keeps its name until the transfer ends.
    CHostFileLocks::Lock inUse;
    if (from && !entry.m_Directory)
        inUse = CHostFileLocks::instance().tryWrite(*from);
    if (!from || !to)
        return RenameResult::NoHostEntry;
    if (taken)
        return RenameResult::NameTaken;
    if (!entry.m_Directory && !inUse)
        return RenameResult::InUse;
    if (!disk::renameNoReplace(*from, *to))
        return RenameResult::HostFailed;
    try {
        entry.edit();
        entry.m_Name = newName;
        entry.update();
    } catch (const CDBException&) {
        // Put the host entry back so that disk and rows still agree.
        entry.cancelUpdate();
        disk::renameNoReplace(*to, *from);
        return RenameResult::RowFailed;
    }
    if (entry.m_Directory)
        followMovedDirectory(m_db, from->text(), to->text());
    return RenameResult::Renamed;
}

EntryMoveResult CVirtualFileSystem::moveEntry(CDBFile& entry, const CDBFile& target,
                                              const QString& newName)
{
    if (entry.m_Parent == 0 || entry.m_Link != 0 || !target.m_Directory || target.m_Link != 0)
        return EntryMoveResult::NoHostEntry;
    // Below itself the directory would be cut off from every root. The bound only
    // guards against a damaged Parent chain.
    if (entry.m_Directory) {
        CDBPathFind up(m_db);
        qint32 ancestor = target.m_ID;
        for (int steps = 0; ancestor != 0 && steps < 1000; ++steps) {
            if (ancestor == entry.m_ID)
                return EntryMoveResult::IntoItself;
            up.setFilter(QStringLiteral("id=?"), {ancestor});
            up.requery();
            if (up.isEOF())
                break;
            ancestor = up.m_Parent;
        }
    }
    const std::optional<disk::HostPath> parent = hostDirectoryOf(entry.m_Parent);
    const std::optional<disk::HostPath> from = parent ? parent->child(entry.m_Name) : std::nullopt;
    const std::optional<disk::HostPath> into = hostDirectoryOf(target.m_ID);
    const std::optional<disk::HostPath> to = into ? into->child(newName) : std::nullopt;
    if (!from || !to)
        return EntryMoveResult::NoHostEntry;
    // A directory attached on its own is the administrator's choice of place; it is
    // not carried elsewhere on the host.
    if (entry.m_Directory && hostDirectoryOf(entry.m_ID) != from)
        return EntryMoveResult::NoHostEntry;
    if (childExists(target.m_ID, newName))
        return EntryMoveResult::NameTaken;
    CHostFileLocks::Lock inUse;
    if (!entry.m_Directory) {
        inUse = CHostFileLocks::instance().tryWrite(*from);
        if (!inUse)
            return EntryMoveResult::InUse;
    }
    switch (disk::renameEntry(*from, *to)) {
    case disk::RenameOutcome::Renamed:
        break;
    case disk::RenameOutcome::OtherFileSystem:
        return EntryMoveResult::OtherFileSystem;
    case disk::RenameOutcome::Failed:
        return EntryMoveResult::HostFailed;
    }
    try {
        inOneTransaction(m_db, [&](CDatabase& db) {
            db.execute(QStringLiteral("update files set parent=?, name=? where id=?"),
                       {target.m_ID, newName, entry.m_ID});
            if (entry.m_Directory)
                followMovedDirectory(db, from->text(), to->text());
        });
    } catch (const CDBException&) {
        // Put the host entry back so that disk and rows still agree.
        disk::renameNoReplace(*to, *from);
        return EntryMoveResult::RowFailed;
    }
    return EntryMoveResult::Moved;
}

DeleteResult CVirtualFileSystem::deleteFile(CDBFile& entry)
{
    DeleteResult result;
    const std::optional<disk::HostPath> hostFile = hostFileOf(entry);
    if (hostFile)
        result.hostPath = hostFile->text();
    // A file that a transfer has open is not deleted under it.
    CHostFileLocks::Lock inUse;
    if (hostFile)
        inUse = CHostFileLocks::instance().tryWrite(*hostFile);
    if (!inUse || !disk::removeFile(*hostFile)) {
        result.outcome = DeleteResult::Outcome::HostFailed;
        return result;
    }
    // The host file is gone: the caller reports success even if the row cannot follow.
    try {
        entry.deleteRow();
    } catch (const CDBException& e) {
        result.outcome = DeleteResult::Outcome::RowKept;
        result.problem = e.message();
    }
    return result;
}

DeleteResult CVirtualFileSystem::deleteEmptyDirectory(CDBFile& entry, HostDirectory host)
{
    DeleteResult result;
    result.hostPath = entry.m_Path;
    if (!entry.m_Directory && entry.m_Link == 0) {
        result.outcome = DeleteResult::Outcome::NotADirectory;
        return result;
    }
    if (hasChildren(entry.m_ID)) {
        result.outcome = DeleteResult::Outcome::NotEmpty;
        return result;
    }
    // Found while the row still leads to it; a link owns no host directory.
    const std::optional<disk::HostPath> hostDirectory =
        host == HostDirectory::Remove ? hostDirectoryOf(entry.m_ID) : std::nullopt;
    try {
        entry.deleteRow();
    } catch (const CDBException& e) {
        result.outcome = DeleteResult::Outcome::RowFailed;
        result.problem = e.message();
        return result;
    }
    // The row is gone whatever happens on disk; a host directory that still holds
    // something (or a link, which owns none) stays.
    if (hostDirectory)
        disk::removeDirectory(*hostDirectory);
    return result;
}

MakeDirectoryResult CVirtualFileSystem::makeDirectory(const CDBFile& target, const QString& name,
                                                      const EntryOwner& owner)
{
    MakeDirectoryResult result;
    // A link owns no host directory of its own.
    const std::optional<disk::HostPath> targetDirectory =
        target.m_Link == 0 ? hostDirectoryOf(target.m_ID) : std::nullopt;
    const std::optional<disk::HostPath> hostDirectory =
        targetDirectory ? targetDirectory->child(name) : std::nullopt;
    if (!hostDirectory) {
        result.outcome = MakeDirectoryResult::Outcome::NoHostDirectory;
        return result;
    }
    if (!disk::makeDirectory(*hostDirectory)) {
        result.outcome = MakeDirectoryResult::Outcome::HostFailed;
        return result;
    }
    CDBFile row(m_db);
    try {
        row.addNew();
        row.m_Name = name;
        row.m_Parent = target.m_ID;
        row.m_Path = hostDirectory->text();
        row.m_Directory = true;
        row.m_Link = row.m_Size = row.m_Downloads = 0;
        row.m_Title.clear();
        row.m_Description.clear();
        giveNewEntryOwnership(row, owner);
        row.update();
    } catch (const CDBException& e) {
        // Without its row the new host directory would be an orphan nobody can reach.
        disk::removeDirectory(*hostDirectory);
        result.outcome = MakeDirectoryResult::Outcome::RowFailed;
        result.problem = e.message();
        return result;
    }
    result.id = row.m_ID;
    return result;
}

} // namespace wharfside::data
