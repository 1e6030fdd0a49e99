/*
 * Read-only queries over the stored tree of entries, where each row points to its parent and a
 * parent of 0 marks a root. Each method opens its own record set on the shared database. It either
 * copies a few fields from each row into a vector or hands the live row to a callback, so callers
 * never hold the record set. Upward walks follow Parent one row per query and stop after kDeepest
 * steps.
 */
#include "tree_store.h"

#include "record_access.h"
#include "sql_value.h"

#include <QHash>

#include <optional>

namespace wharfside::data {

namespace {

// Guards walks up the Parent chain against a damaged one that loops.
constexpr int kDeepest = 1000;

} // namespace

std::vector<FirstLevelDirectory> CTreeStore::firstLevelDirectories() const
{
    std::vector<FirstLevelDirectory> directories;
    CDBFile rows(m_db);
    // Plain directories (not links) whose parent is a root, that is, a directory row with parent
    // 0.
    rows.setFilter(QStringLiteral("directory=YES and link=0 and parent in (select id from "
                                  "files where directory=yes and parent=0)"));
    rows.setSort(QStringLiteral("id"));
    rows.forEachRow([&] {
        directories.push_back({rows.m_ID, rows.m_Domain, rows.m_UserID, rows.m_GroupID});
    });
    return directories;
}

qint32 CTreeStore::rootOf(qint32 userId) const
{
    CDBFile root(m_db);
    root.setFilter(QStringLiteral("parent=0 and userid=?"), {userId});
    root.open();
    // Returns 0 when the user has no root row; if there are several, it is the first the query
    // returns.
    return root.isEOF() ? 0 : root.m_ID;
}

std::vector<TreeDirectory> CTreeStore::directoriesIn(qint32 parentId) const
{
    std::vector<TreeDirectory> directories;
    CDBFile rows(m_db);
    rows.setFilter(QStringLiteral("parent=? and directory=YES"), {parentId});
    rows.forEachRow([&] {
        directories.push_back({rows.m_ID, rows.m_Name, rows.m_Link, rows.m_Path});
    });
    return directories;
}

bool CTreeStore::hostPathInUse(const QString& hostPath) const
{
    CDBFile sameHost(m_db);
    sameHost.setFilter(QStringLiteral("path=?"), {hostPath});
    sameHost.open();
    return !sameHost.isEOF();
}

PathFromRoot CTreeStore::pathFromRoot(qint32 entryId) const
{
    PathFromRoot way;
    CDBPathFind up(m_db);
    qint32 id = entryId;
    // Climbs one row per query, and the root's own name is not part of the path. For an entry c in
    // b in a under root 7, names end as a, b, c and rootId is 7. If a row is missing or the bound
    // is hit, rootId keeps its default.
    for (int steps = 0; id != 0 && steps < kDeepest; ++steps) {
        up.setFilter(QStringLiteral("id=?"), {id});
        up.requery();
        if (up.isEOF())
            break;
        if (up.m_Parent == 0) {
            way.rootId = up.m_ID;
            break;
        }
        way.names.prepend(up.m_Name);
        id = up.m_Parent;
    }
    return way;
}

void CTreeStore::forEachFileListed(qint32 directoryId,
                                   const std::function<void(const CDBFileListed&)>& visit) const
{
    // A directory's files belong to few users and groups: each name is read once.
    QHash<qint32, QString> logins, groupNames;
    // Looks the id up in the cache first and queries only on a miss. A missing row or a null name
    // is cached as an empty string, so it is not asked for again.
    const auto nameOf = [this](QHash<qint32, QString>& known, qint32 id, const QString& sql) {
        auto found = known.find(id);
        if (found == known.end()) {
            const std::optional<SqlValue> name = m_db.queryValue(sql, {id});
            found = known.insert(id, name && !name->isNull() ? name->toText() : QString());
        }
        return *found;
    };
    CDBFileListed list(m_db);
    list.setFilter(QStringLiteral("parent=? and directory=NO"), {directoryId});
    list.forEachRow([&] {
        list.m_Login =
            nameOf(logins, list.m_UserID, QStringLiteral("select login from users where id=?"));
        list.m_GroupsName = nameOf(groupNames, list.m_GroupID,
                                   QStringLiteral("select name from groups where id=?"));
        // The live record set is passed, so its fields change as the walk moves to the next row.
        visit(list);
    });
}

void CTreeStore::forEachEntryIn(qint32 parentId, EntryOrder order,
                                const std::function<bool(CDBFile&)>& visit)
{
    CDBFile rows(m_db);
    rows.setFilter(QStringLiteral("parent=?"), {parentId});
    switch (order) {
    case EntryOrder::AsStored:
        break;
    case EntryOrder::ById:
        rows.setSort(QStringLiteral("id"));
        break;
    case EntryOrder::FilesFirstByName:
        // Ascending on the directory flag, then by name.
        rows.setSort(QStringLiteral("directory,name"));
        break;
    }
    // The walk stops as soon as the visitor returns false.
    for (rows.open(); !rows.isEOF(); rows.moveNext())
        if (!visit(rows))
            break;
}

} // namespace wharfside::data
