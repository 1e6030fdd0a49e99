/*
 * Reads for the user, file and tree reports. The walks stream rows through forEachRow, so a
 * visitor sees the recordset with its members set to the current row and must copy anything it
 * keeps. The tree reads instead copy ID, name and link into TreeEntry values.
 */
#include "report_store.h"

#include "record_access.h"

namespace wharfside::data {

// ---- user report -------------------------------------------------------------------

void CReportStore::forEachUserSummary(qint32 domainId,
                                      const std::function<void(const CDBUserReport&)>& visit) const
{
    CDBUserReport rows(m_db);
    // A domain of 0 means every domain.
    if (domainId != 0)
        rows.setFilter(QStringLiteral("domain=?"), {domainId});
    rows.setSort(QStringLiteral("domain,login"));
    rows.forEachRow([&] { visit(rows); });
}

// ---- file report -------------------------------------------------------------------

void CReportStore::forEachListedDirectory(
    qint32 domainId, qint32 parentId, const std::function<void(const CDBDirectory&)>& visit) const
{
    CDBDirectory rows(m_db);
    // A domain takes precedence over a parent. With both at 0, every directory is listed.
    if (domainId != 0)
        rows.setFilter(QStringLiteral("domain=? and directory=yes"), {domainId});
    else if (parentId != 0)
        rows.setFilter(QStringLiteral("parent=? and directory=yes"), {parentId});
    else
        rows.setFilter(QStringLiteral("directory=yes"));
    rows.setSort(QStringLiteral("domain,userid,parent"));
    rows.forEachRow([&] { visit(rows); });
}

void CReportStore::forEachListedEntryIn(qint32 directoryId,
                                        const std::function<void(const CDBDirectory&)>& visit) const
{
    CDBDirectory rows(m_db);
    rows.setFilter(QStringLiteral("parent=?"), {directoryId});
    rows.setSort(QStringLiteral("directory,files.name"));
    // The visitor sees each entry only during its call. The next row overwrites the members.
    rows.forEachRow([&] { visit(rows); });
}

// ---- tree report -------------------------------------------------------------------

std::optional<TreeEntry> CReportStore::treeEntry(qint32 entryId) const
{
    CDBPathFind row(m_db);
    row.setFilter(QStringLiteral("id=?"), {entryId});
    row.open();
    // No row with that ID gives nullopt.
    if (row.isEOF())
        return std::nullopt;
    return TreeEntry{row.m_ID, row.m_Name, row.m_Link};
}

std::vector<TreeEntry> CReportStore::treeEntriesIn(qint32 parentId, bool directoriesOnly) const
{
    std::vector<TreeEntry> entries;
    CDBPathFind rows(m_db);
    // With directoriesOnly, plain files are left out. Either way the entries come in name order.
    rows.setFilter(directoriesOnly ? QStringLiteral("parent=? and directory=YES")
                                   : QStringLiteral("parent=?"),
                   {parentId});
    rows.setSort(QStringLiteral("name"));
    rows.forEachRow([&] { entries.push_back({rows.m_ID, rows.m_Name, rows.m_Link}); });
    return entries;
}

} // namespace wharfside::data
