#include "directory_refresh.h"

#include "account_store.h"
#include "host_file_locks.h"
#include "host_listing.h"
#include "prompter.h"
#include "records.h"
#include "refresh_progress.h"
#include "refresh_store.h"
#include "virtual_file_system.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace wharfside::tools {

using data::disk::EntryKind;

using data::CDirectoryWrites;

namespace {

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

// Adds a directory's new rows a few dozen to a statement: a large directory's rows
// cost a few statements instead of one round trip each.
class CNewRows {
public:
    static constexpr size_t kRowsPerStatement = 50;

    CNewRows(data::CDatabase& db, CDirectoryWrites& writes) : m_db(db), m_writes(writes) {}

    void add(const data::NewRefreshRow& row)
    {
        m_rows.push_back(row);
        if (m_rows.size() == kRowsPerStatement)
            flush();
    }
    void flush()
    {
        if (m_rows.empty())
            return;
        m_writes.beforeWrite();
        data::CRefreshStore(m_db).addRows(m_rows);
        m_rows.clear();
    }

private:
    data::CDatabase& m_db;
    CDirectoryWrites& m_writes;
    std::vector<data::NewRefreshRow> m_rows;
};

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
    const data::CAccountStore accounts(db);
    const QString system = QStringLiteral("system");
    OwnerAndGroup owner;
    owner.userId = accounts.userIdNamed(domainId, system);
    if (const auto group = accounts.groupNamed(domainId, system))
        owner.groupId = group->m_ID;
    return owner;
}

CDirectoryRefresh::Flow CDirectoryRefresh::refresh(qint32 directoryId)
{
    return refresh(directoryId, nullptr);
}

CDirectoryRefresh::Flow
CDirectoryRefresh::refresh(qint32 directoryId,
                           const std::optional<data::disk::HostPath>* parentHost)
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

    Place place;
    place.directoryId = directoryId;
    place.owner = m_options.newOwner != 0 ? m_options.newOwner : directory.m_UserID;
    place.group = m_options.newGroup != 0 ? m_options.newGroup : directory.m_GroupID;
    place.host = parentHost
                     ? data::disk::directoryOfRow(*parentHost, directory.m_Name, directory.m_Path)
                     : data::CVirtualFileSystem(m_db).hostDirectoryOf(directoryId);
    place.hostPrefix = directory.m_Path;
    if (place.hostPrefix.endsWith(u'/') && place.hostPrefix.size() > 1)
        place.hostPrefix.chop(1);
    const QString pattern = place.hostPrefix + QStringLiteral("/*");
    place.hostPrefix += u'/';

    bool stop = false;
    bool listed = false;
    std::optional<CHostListing> listing =
        place.host ? CHostListing::read(*place.host) : std::nullopt;
    if (!listing) {
        if (!m_prompter.askOkCancel(invalidDirectory(pattern)))
            return Flow::Stop;
    } else {
        listed = true;
        CDirectoryWrites writes(m_db);
        stop = matchRows(place, *listing, writes) == Flow::Stop;
        if (!stop && m_options.addNew)
            stop = addEntries(place, *listing, writes) == Flow::Stop;
        writes.commit();
    }
    listing.reset();

    if (stop || !m_options.includeSubdirectories)
        return stop ? Flow::Stop : Flow::GoOn;
    std::vector<qint32> subdirectories;
    if (listed && !place.directoryAdded) {
        subdirectories = std::move(place.keptSubdirectories);
    } else {
        // Links lead into directories refreshed where they live; they own no host
        // directory of their own.
        for (const qint32 id : data::CRefreshStore(m_db).plainSubdirectoriesOf(directoryId))
            if (std::find(place.replacedSubdirectories.begin(), place.replacedSubdirectories.end(),
                          id) == place.replacedSubdirectories.end())
                subdirectories.push_back(id);
    }
    for (const qint32 id : subdirectories)
        if (refresh(id, &place.host) == Flow::Stop)
            return Flow::Stop;
    return Flow::GoOn;
}

// Rows against host entries: unchanged rows are left alone, changed ones take the
// entry's size and times, rows without an entry go when purging.
CDirectoryRefresh::Flow CDirectoryRefresh::matchRows(Place& place, CHostListing& listing,
                                                     CDirectoryWrites& writes)
{
    bool stop = false;
    data::CRefreshStore(m_db).forEachRowIn(place.directoryId, [&](data::CRefreshRow& rows) {
        HostEntry* entry = listing.find(QFile::encodeName(rows.m_Name));
        // A directory row whose host directory became something else (a link, say) is
        // as good as missing: it is never entered, and goes when purging.
        const bool replaced = entry && entry->kind != EntryKind::Directory && rows.m_Directory &&
                              rows.m_Link == 0 && livedDirectlyIn(rows.m_Path, place.hostPrefix);
        if (replaced) {
            entry->matched = true; // the row keeps its name unless it goes
            entry = nullptr;
            place.replacedSubdirectories.push_back(rows.m_ID);
        }
        if (entry) {
            entry->matched = true;
            if (rows.m_Directory && rows.m_Link == 0)
                place.keptSubdirectories.push_back(rows.m_ID);
            if (rows.m_Size == entry->size && rows.m_Created == entry->created &&
                rows.m_Modified == entry->modified)
                return true;
            writes.beforeWrite();
            rows.edit();
            rows.m_Size = entry->size;
            rows.m_Created = entry->created;
            rows.m_Modified = entry->modified;
            rows.m_LastRead = entry->lastRead;
            rows.update();
            m_progress.countUpdated();
        } else if (m_options.purgeMissing &&
                   (!rows.m_Directory || livedDirectlyIn(rows.m_Path, place.hostPrefix))) {
            // Only this row goes: rows below a directory row are not touched. It still
            // goes when the window has just been closed; the loop ends after it.
            stop = !m_progress.showItem(deleting(rows.m_Name));
            writes.beforeWrite();
            rows.deleteRow();
            m_progress.countDeleted();
        } else if (rows.m_Directory && rows.m_Link == 0 && !replaced) {
            place.keptSubdirectories.push_back(rows.m_ID);
        }
        return !stop;
    });
    return stop ? Flow::Stop : Flow::GoOn;
}

// New rows for the host entries no row matched, in name order.
CDirectoryRefresh::Flow CDirectoryRefresh::addEntries(Place& place, CHostListing& listing,
                                                      CDirectoryWrites& writes)
{
    bool stop = false;
    CNewRows added(m_db, writes);
    for (const HostEntry& entry : listing.entries()) {
        if (stop)
            break;
        if (entry.matched || (entry.hidden() && !m_options.includeHidden) ||
            (entry.system() && !m_options.includeSystem))
            continue;
        const std::optional<QString> name = rowNameOf(entry.name);
        if (!name)
            continue;
        // A file an upload is still writing is never added half-written; the upload
        // writes its row when it completes.
        if (entry.kind == EntryKind::RegularFile &&
            data::CHostFileLocks::instance().isBeingWritten(place.hostPrefix + *name))
            continue;
        // The entry is still added when the window has just been closed; the loop ends
        // after it.
        stop = !m_progress.showItem(adding(*name));
        const bool directoryEntry = entry.kind == EntryKind::Directory;
        data::NewRefreshRow row;
        row.name = *name;
        row.parent = place.directoryId;
        row.domain = m_options.domain;
        row.owner = place.owner;
        row.group = place.group;
        row.bits = m_options.bits;
        if (entry.readOnly)
            row.bits[1] = false;
        row.size = directoryEntry ? 0 : entry.size;
        row.created = entry.created;
        row.modified = entry.modified;
        row.lastRead = entry.lastRead;
        if (directoryEntry) {
            row.directory = true;
            row.path = place.hostPrefix + *name;
        }
        added.add(row);
        m_progress.countAdded(directoryEntry);
        place.directoryAdded = place.directoryAdded || directoryEntry;
    }
    added.flush();
    return stop ? Flow::Stop : Flow::GoOn;
}

} // namespace wharfside::tools
