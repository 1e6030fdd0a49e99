#include "directory_refresh.h"

#include "host_file_locks.h"
#include "host_listing.h"
#include "prompter.h"
#include "records.h"
#include "refresh_progress.h"
#include "refresh_rows.h"
#include "transaction.h"

#include <QFile>

#include <optional>

namespace wharfside::tools {

using data::disk::EntryKind;

namespace {

// Opens one transaction for a directory's changes at its first write, so a directory
// that needs none costs the database nothing.
class CDirectoryWrites {
public:
    explicit CDirectoryWrites(data::CDatabase& db) : m_db(db) {}
    void beforeWrite()
    {
        if (!m_transaction)
            m_transaction.emplace(m_db);
    }
    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
    }

private:
    data::CDatabase& m_db;
    std::optional<data::CTransaction> m_transaction;
};

// A directory row that stood for a host directory directly inside this one: its
// path is the host prefix and one more name. Directories attached from elsewhere and
// links, which own no host directory, are not.
bool livedDirectlyIn(const QString& path, const QString& hostPrefix)
{
    if (!path.startsWith(hostPrefix) || path.size() == hostPrefix.size())
        return false;
    const QStringView rest = QStringView(path).mid(hostPrefix.size());
    return !rest.contains(u'/') && !rest.contains(u'\\');
}

// A host name that a row can hold and hand back unchanged: valid in the file-name
// encoding and free of control characters, which no client could be sent.
std::optional<QString> rowNameOf(const QByteArray& hostName)
{
    const QString name = QFile::decodeName(hostName);
    if (QFile::encodeName(name) != hostName)
        return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return std::nullopt;
    return name;
}

} // namespace

OwnerAndGroup ownerForNewEntries(data::CDatabase& db, qint32 domainId, NewEntryOwnership ownership)
{
    if (ownership == NewEntryOwnership::DirectoryOwner)
        return {};
    OwnerAndGroup owner;
    data::CDBUser user(db);
    user.setFilter(QStringLiteral("domain=? and login='system'"), {domainId});
    user.open();
    if (!user.isEOF())
        owner.userId = user.m_ID;
    data::CDBGroup group(db);
    group.setFilter(QStringLiteral("domain=? and name='system'"), {domainId});
    group.open();
    if (!group.isEOF())
        owner.groupId = group.m_ID;
    return owner;
}

CDirectoryRefresh::Flow CDirectoryRefresh::refresh(qint32 directoryId)
{
    data::CDBFile directory(m_db);
    if (!directory.openById(directoryId)) {
        m_prompter.showMessage(missingRecord(directoryId));
        return Flow::Stop;
    }
    // Root rows have no host directory; they are never refreshed themselves.
    if (directory.m_Path.isEmpty()) {
        m_prompter.showMessage(emptyPath());
        return Flow::Stop;
    }
    if (!m_progress.showDirectory(directory.m_Path))
        return Flow::Stop;

    const qint32 owner = m_options.newOwner != 0 ? m_options.newOwner : directory.m_UserID;
    const qint32 group = m_options.newGroup != 0 ? m_options.newGroup : directory.m_GroupID;
    QString hostPrefix = directory.m_Path;
    if (hostPrefix.endsWith(u'/') && hostPrefix.size() > 1)
        hostPrefix.chop(1);
    const QString pattern = hostPrefix + QStringLiteral("/*");
    hostPrefix += u'/';

    bool stop = false;
    std::optional<CHostListing> listing = CHostListing::read(hostPrefix);
    if (!listing) {
        if (!m_prompter.askOkCancel(invalidDirectory(pattern)))
            return Flow::Stop;
    } else {
        CDirectoryWrites writes(m_db);

        // Rows against host entries: unchanged rows are left alone, changed ones take
        // the entry's size and times, rows without an entry go when purging.
        CRefreshRow rows(m_db);
        rows.setFilter(QStringLiteral("parent=?"), {directoryId});
        rows.setSort(QStringLiteral("name"));
        rows.open();
        for (; !rows.isEOF() && !stop; rows.moveNext()) {
            if (HostEntry* entry = listing->find(QFile::encodeName(rows.m_Name))) {
                entry->matched = true;
                if (rows.m_Size == entry->size && rows.m_Created == entry->created &&
                    rows.m_Modified == entry->modified)
                    continue;
                writes.beforeWrite();
                rows.edit();
                rows.m_Size = entry->size;
                rows.m_Created = entry->created;
                rows.m_Modified = entry->modified;
                rows.m_LastRead = entry->lastRead;
                rows.update();
                m_progress.countUpdated();
            } else if (m_options.purgeMissing &&
                       (!rows.m_Directory || livedDirectlyIn(rows.m_Path, hostPrefix))) {
                // Only this row goes: rows below a directory row are not touched.
                stop = !m_progress.showItem(deleting(rows.m_Name));
                writes.beforeWrite();
                rows.deleteRow();
                m_progress.countDeleted();
            }
        }
        rows.close();

        if (!stop && m_options.addNew) {
            data::CDBFile added(m_db);
            for (HostEntry& entry : listing->entries()) {
                if (stop)
                    break;
                if (entry.matched || (entry.hidden() && !m_options.includeHidden) ||
                    (entry.system() && !m_options.includeSystem))
                    continue;
                const std::optional<QString> name = rowNameOf(entry.name);
                if (!name)
                    continue;
                // A file an upload is still writing is never added half-written; the
                // upload writes its row when it completes.
                const bool directoryEntry = entry.kind == EntryKind::Directory;
                if (entry.kind == EntryKind::RegularFile &&
                    data::CHostFileLocks::instance().isBeingWritten(hostPrefix + *name))
                    continue;
                // The entry is still added when the window has just been closed; the
                // loop ends after it.
                stop = !m_progress.showItem(adding(*name));
                writes.beforeWrite();
                added.addNew();
                added.m_Domain = m_options.domain;
                added.m_Name = *name;
                added.m_Parent = directoryId;
                added.m_Path.clear(); // no short alternative names on this host
                added.m_Directory = false;
                added.m_UserID = owner;
                added.m_GroupID = group;
                const data::PermissionBits& b = m_options.bits;
                added.m_UserRead = b[0];
                added.m_UserWrite = b[1] && !entry.readOnly;
                added.m_UserExecute = b[2];
                added.m_GroupRead = b[3], added.m_GroupWrite = b[4], added.m_GroupExecute = b[5];
                added.m_OtherRead = b[6], added.m_OtherWrite = b[7], added.m_OtherExecute = b[8];
                added.m_Downloads = 0;
                added.m_Link = 0;
                added.m_Title.clear();
                added.m_Description.clear();
                added.m_Size = entry.size;
                added.m_Created = entry.created;
                added.m_Modified = entry.modified;
                added.m_LastRead = entry.lastRead;
                if (directoryEntry) {
                    added.m_Path = hostPrefix + *name;
                    added.m_Directory = true;
                    added.m_Size = 0;
                }
                added.update();
                m_progress.countAdded(directoryEntry);
            }
        }
        writes.commit();
    }
    listing.reset();

    if (stop || !m_options.includeSubdirectories)
        return stop ? Flow::Stop : Flow::GoOn;
    // Links lead into directories refreshed where they live; they own no host
    // directory of their own.
    std::vector<qint32> subdirectories;
    CRefreshRow children(m_db);
    children.setFilter(QStringLiteral("parent=? and directory=yes and link=0"), {directoryId});
    children.setSort(QStringLiteral("name"));
    children.forEachRow([&] { subdirectories.push_back(children.m_ID); });
    for (const qint32 id : subdirectories)
        if (refresh(id) == Flow::Stop)
            return Flow::Stop;
    return Flow::GoOn;
}

} // namespace wharfside::tools
