// The administrator's changes to the shape of the tree: attaching host directories,
// links, and moving a directory under another parent. Each runs in a unit of work:
// the rows its checks read are those its change writes to.
#include "virtual_file_system.h"

#include "prompter.h"
#include "record_access.h"
#include "unit_of_work.h"

#include <QDir>
#include <QFileInfo>

namespace wharfside::data {

namespace {

using Outcome = NewEntryResult::Outcome;

NewEntryResult refused(Outcome outcome)
{
    NewEntryResult result;
    result.outcome = outcome;
    return result;
}

// Adds a row below `parent` that inherits the parent's owner, group, domain, bits,
// times, Size and Downloads.
qint32 addFromTemplate(CDatabase& db, const CDBFile& parent, const QString& name,
                       const QString& hostPath, qint32 linkTarget)
{
    CDBFile row(db);
    row.addNew();
    row.m_UserID = parent.m_UserID;
    row.m_GroupID = parent.m_GroupID;
    row.m_Domain = parent.m_Domain;
    copyPermissions(parent, row);
    row.m_Directory = parent.m_Directory;
    row.m_Created = parent.m_Created;
    row.m_Modified = parent.m_Modified;
    row.m_LastRead = parent.m_LastRead;
    row.m_Size = parent.m_Size;
    row.m_Downloads = parent.m_Downloads;
    row.m_Name = name;
    row.m_Parent = parent.m_ID;
    row.m_Link = linkTarget;
    row.m_Path = hostPath;
    row.update();
    return row.m_ID;
}

bool isPlainDirectory(const CDBFile& row)
{
    return row.m_Directory && row.m_Link == 0;
}

NewEntryResult attachOn(CDatabase& db, qint32 parentId, const QString& name,
                        const QString& hostPath, bool createMissingPath)
{
    const CVirtualFileSystem fs(db);
    const std::unique_ptr<CDBFile> parent = fs.entry(parentId);
    if (!parent || !isPlainDirectory(*parent))
        return refused(Outcome::NoParentDirectory);
    if (fs.childExists(parentId, name))
        return refused(Outcome::NameTaken);
    // Host paths of rows are absolute: children's paths are built from them.
    if (!hostPath.startsWith(u'/'))
        return refused(Outcome::InvalidPath);
    CDBFile sameHost(db);
    sameHost.setFilter(QStringLiteral("path=?"), {hostPath});
    sameHost.open();
    if (!sameHost.isEOF())
        return refused(Outcome::PathInUse);
    const QFileInfo onDisk(hostPath);
    if (!onDisk.exists()) {
        if (!createMissingPath)
            return refused(Outcome::PathMissing);
        if (!QDir().mkpath(hostPath))
            return refused(Outcome::CannotCreatePath);
    } else if (!onDisk.isDir()) {
        return refused(Outcome::NotADirectory);
    }
    NewEntryResult result;
    result.id = addFromTemplate(db, *parent, name, hostPath, 0);
    return result;
}

NewEntryResult linkOn(CDatabase& db, qint32 parentId, const QString& name, qint32 targetId)
{
    const CVirtualFileSystem fs(db);
    const std::unique_ptr<CDBFile> parent = fs.entry(parentId);
    if (!parent || !isPlainDirectory(*parent))
        return refused(Outcome::NoParentDirectory);
    if (fs.childExists(parentId, name))
        return refused(Outcome::NameTaken);
    const std::unique_ptr<CDBFile> target = fs.entry(targetId);
    if (!target)
        return refused(Outcome::TargetMissing);
    // Paths follow one link at a time: a link to a link would lead nowhere.
    if (!isPlainDirectory(*target))
        return refused(Outcome::TargetNotADirectory);
    NewEntryResult result;
    // A link owns no host directory, so it names none: nothing on disk is ever done
    // through it.
    result.id = addFromTemplate(db, *parent, name, QString(), targetId);
    return result;
}

MoveResult moveOn(CDatabase& db, qint32 directoryId, qint32 newParentId)
{
    const CVirtualFileSystem fs(db);
    const std::unique_ptr<CDBFile> moved = fs.entry(directoryId);
    if (!moved)
        return MoveResult::SourceMissing;
    if (directoryId == newParentId)
        return MoveResult::IntoItself;
    const std::unique_ptr<CDBFile> target = fs.entry(newParentId);
    if (!target)
        return MoveResult::TargetMissing;
    if (!isPlainDirectory(*moved) || !isPlainDirectory(*target))
        return MoveResult::NotADirectory;
    if (moved->m_Parent == 0)
        return MoveResult::RootDirectory;
    // Below itself the directory would be cut off from every root. The bound only
    // guards against a damaged Parent chain.
    CDBPathFind up(db);
    qint32 ancestor = target->m_Parent;
    for (int steps = 0; ancestor != 0 && steps < 1000; ++steps) {
        if (ancestor == directoryId)
            return MoveResult::IntoItself;
        up.setFilter(QStringLiteral("id=?"), {ancestor});
        up.requery();
        if (up.isEOF())
            break;
        ancestor = up.m_Parent;
    }
    db.execute(QStringLiteral("update files set parent=? where id=?"), {newParentId, directoryId});
    return MoveResult::Moved;
}

} // namespace

NewEntryResult CVirtualFileSystem::attachHostDirectory(qint32 parentId, const QString& name,
                                                       const QString& hostPath,
                                                       bool createMissingPath)
{
    return inOneTransaction(m_db, [&](CDatabase& db) {
        return attachOn(db, parentId, name, hostPath, createMissingPath);
    });
}

NewEntryResult CVirtualFileSystem::makeLink(qint32 parentId, const QString& name, qint32 targetId)
{
    return inOneTransaction(m_db,
                            [&](CDatabase& db) { return linkOn(db, parentId, name, targetId); });
}

MoveResult CVirtualFileSystem::moveDirectory(qint32 directoryId, qint32 newParentId)
{
    return inOneTransaction(m_db,
                            [&](CDatabase& db) { return moveOn(db, directoryId, newParentId); });
}

CVirtualFileSystem::LinkDeletion CVirtualFileSystem::deleteLink(qint32 linkId, IPrompter& prompter)
{
    const std::unique_ptr<CDBFile> link = entry(linkId);
    if (!link || link->m_Link == 0)
        return LinkDeletion::NotALink;
    if (!prompter.askOkCancel(QStringLiteral("Really delete the link?")))
        return LinkDeletion::Cancelled;
    m_db.execute(QStringLiteral("delete * from files where id=?"), {linkId});
    return LinkDeletion::Deleted;
}

} // namespace wharfside::data
