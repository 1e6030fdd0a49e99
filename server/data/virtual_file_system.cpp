// Reading entries, the counters of transfers and the plain changes of one row.
#include "virtual_file_system.h"

#include "host_files.h"
#include "record_access.h"

namespace wharfside::data {

namespace {

// Converts to local time and drops the milliseconds, so 12:00:05.750 becomes 12:00:05.
QDateTime wholeSeconds(QDateTime t)
{
    t = t.toLocalTime();
    return t.addMSecs(-t.time().msec());
}

// Opens the row by ID and applies `change` to it; false when there is no such row.
template <typename Change> bool changeRow(CDatabase& db, qint32 id, Change change)
{
    CDBFile row(db);
    if (!row.openById(id))
        return false;
    row.edit();
    change(row);
    row.update();
    return true;
}

} // namespace

QString CVirtualFileSystem::virtualPath(qint32 id) const
{
    CDBPathFind rs(m_db);
    QString result;
    rs.setFilter(QStringLiteral("id=?"), {id});
    rs.open();
    if (rs.isEOF())
        return result;
    // Walk to the root; the bound only guards against a damaged Parent chain.
    for (int depth = 0; depth < 1000 && rs.m_Parent != 0; ++depth) {
        // Prepends "/name" for each row that has a parent, while the root adds nothing: entry c in
        // b under the root gives "/b/c". An unknown id gives an empty string, and the root alone
        // gives "/".
        result.prepend(u'/' + rs.m_Name);
        rs.setFilter(QStringLiteral("id=?"), {rs.m_Parent});
        rs.requery();
        if (rs.isEOF())
            break;
    }
    return result.isEmpty() ? QStringLiteral("/") : result;
}

std::unique_ptr<CDBFile> CVirtualFileSystem::entry(qint32 id) const
{
    auto row = std::make_unique<CDBFile>(m_db);
    // Id 0 is the parent value of roots, never a row, so it is refused without a query.
    if (id == 0 || !row->openById(id))
        return nullptr;
    return row;
}

bool CVirtualFileSystem::childExists(qint32 parentId, const QString& name) const
{
    // Relies on childId returning 0 for no match, so 0 cannot be a real child id.
    return childId(parentId, name) != 0;
}

qint32 CVirtualFileSystem::childId(qint32 parentId, const QString& name) const
{
    CDBPathFind find(m_db);
    find.setFilter(QStringLiteral("parent=? and name=?"), {parentId, name});
    find.open();
    // If one parent has duplicate names, this is the first row the query returns.
    return find.isEOF() ? 0 : find.m_ID;
}

bool CVirtualFileSystem::hasChildren(qint32 directoryId) const
{
    // Fetches at most one id; only whether any row came back matters.
    return m_db
        .queryValue(QStringLiteral("select id from files where parent=? limit 1"), {directoryId})
        .has_value();
}

std::unique_ptr<CDBDirectory> CVirtualFileSystem::listingEntry(qint32 id) const
{
    auto row = std::make_unique<CDBDirectory>(m_db);
    row->setFilter(QStringLiteral("ID=?"), {id});
    row->open();
    if (row->isEOF())
        return nullptr;
    return row;
}

void CVirtualFileSystem::forEachListingLine(
    qint32 directoryId, Order order,
    const std::function<void(const CDBDirectory& row)>& visit) const
{
    // The rows go straight from the query to the caller: a directory of ten thousand
    // entries is never held as rows first.
    CDBDirectoryLines children(m_db);
    // Any order other than ByName leaves rows in the order the query returns them; the three
    // listing walks differ only in the record set, which decides the columns read.
    children.setFilter(QStringLiteral("parent=?"), {directoryId});
    if (order == Order::ByName)
        children.setSort(QStringLiteral("files.name"));
    children.forEachRow([&] { visit(std::as_const(children)); });
}

void CVirtualFileSystem::forEachListingName(
    qint32 directoryId, Order order, const std::function<void(const QString& name)>& visit) const
{
    CDBDirectoryNames children(m_db);
    children.setFilter(QStringLiteral("parent=?"), {directoryId});
    if (order == Order::ByName)
        children.setSort(QStringLiteral("files.name"));
    children.forEachRow([&] { visit(children.m_FilesName); });
}

void CVirtualFileSystem::forEachListingFacts(
    qint32 directoryId, Order order,
    const std::function<void(const CDBDirectory& row)>& visit) const
{
    CDBDirectoryFacts children(m_db);
    children.setFilter(QStringLiteral("parent=?"), {directoryId});
    if (order == Order::ByName)
        children.setSort(QStringLiteral("files.name"));
    children.forEachRow([&] { visit(std::as_const(children)); });
}

void CVirtualFileSystem::giveNewEntryOwnership(CDBFile& row, const EntryOwner& owner)
{
    row.m_UserID = owner.userId;
    row.m_GroupID = owner.groupId;
    row.m_Domain = owner.domainId;
    const PermissionBits& b = owner.bits;
    // Bits run user, group, other, each as read, write, execute: b[0..2] for the user, b[3..5] for
    // the group, b[6..8] for others.
    row.m_UserRead = b[0], row.m_UserWrite = b[1], row.m_UserExecute = b[2];
    row.m_GroupRead = b[3], row.m_GroupWrite = b[4], row.m_GroupExecute = b[5];
    row.m_OtherRead = b[6], row.m_OtherWrite = b[7], row.m_OtherExecute = b[8];
}

RecordedUpload CVirtualFileSystem::recordUpload(const UploadToRecord& upload)
{
    // Whatever took the file's place since the transfer is not followed either.
    const disk::EntryFacts facts = disk::examine(upload.hostPath);

    CDBFile row(m_db);
    if (upload.existingId != 0) {
        // Whether the row was found is read from isEOF below, not from this call's result.
        row.openById(upload.existingId);
    } else {
        // Another session may have stored the same name since this upload began.
        row.setFilter(QStringLiteral("parent=? and name=?"), {upload.directoryId, upload.name});
        row.open();
    }
    if (!row.isEOF()) {
        // Keeps the listing true to the file that is now on disk.
        row.edit();
    } else {
        // Only a new row gets a name, parent, created time, zero downloads and the uploader's
        // ownership; an existing row keeps all of these.
        row.addNew();
        row.m_Name = upload.name;
        row.m_Parent = upload.directoryId;
        row.m_Path.clear(); // no short alternative names on this host
        row.m_Directory = false;
        row.m_Link = 0;
        row.m_Created = wholeSeconds(facts.created);
        row.m_Downloads = 0;
        giveNewEntryOwnership(row, upload.owner);
    }
    // Size and both times are set on new and existing rows alike, from the disk facts read before
    // the row was opened.
    row.m_Size = facts.size;
    row.m_Modified = wholeSeconds(facts.modified);
    row.m_LastRead = wholeSeconds(facts.lastRead);
    row.update();

    // Every recorded upload counts, replacing an existing file too, and it is charged to
    // upload.owner rather than to the existing row's owner.
    m_db.execute(QStringLiteral("update users set uploads=uploads+1 where id=?"),
                 {upload.owner.userId});
    return {row.m_ID, facts.size};
}

void CVirtualFileSystem::recordDownload(qint32 userId, qint32 fileId)
{
    // Raises the user's and the file's download counts by one each, in two separate statements.
    m_db.execute(QStringLiteral("update users set downloads=downloads+1 where id=?"), {userId});
    m_db.execute(QStringLiteral("update files set downloads=downloads+1 where id=?"), {fileId});
}

bool CVirtualFileSystem::setPermissions(qint32 id, const PermissionBits& b)
{
    // Returns false when no row has that id; otherwise all nine bits are written, in the same
    // order used for a new entry's ownership.
    return changeRow(m_db, id, [&](CDBFile& row) {
        row.m_UserRead = b[0], row.m_UserWrite = b[1], row.m_UserExecute = b[2];
        row.m_GroupRead = b[3], row.m_GroupWrite = b[4], row.m_GroupExecute = b[5];
        row.m_OtherRead = b[6], row.m_OtherWrite = b[7], row.m_OtherExecute = b[8];
    });
}

bool CVirtualFileSystem::setOwner(qint32 id, qint32 userId)
{
    // Only the owner changes; the group and the bits stay as they were.
    return changeRow(m_db, id, [&](CDBFile& row) { row.m_UserID = userId; });
}

bool CVirtualFileSystem::setGroup(qint32 id, qint32 groupId)
{
    return changeRow(m_db, id, [&](CDBFile& row) { row.m_GroupID = groupId; });
}

} // namespace wharfside::data
