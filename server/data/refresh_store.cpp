/*
 * Database side of a directory refresh. It reads the entries under one directory, lists that
 * directory's plain subdirectories, and inserts newly found entries in one statement.
 * CDirectoryWrites groups writes under a single transaction that starts on the first write.
 */
#include "refresh_store.h"

#include "record_access.h"
#include "transaction.h"

#include <QStringList>

namespace wharfside::data {

void CRefreshStore::forEachRowIn(qint32 directoryId, const std::function<bool(CRefreshRow&)>& visit)
{
    CRefreshRow rows(m_db);
    rows.setFilter(QStringLiteral("parent=?"), {directoryId});
    rows.setSort(QStringLiteral("name"));
    for (rows.open(); !rows.isEOF(); rows.moveNext())
        if (!visit(rows))
            break;
}

std::vector<qint32> CRefreshStore::plainSubdirectoriesOf(qint32 directoryId) const
{
    std::vector<qint32> ids;
    CRefreshRow children(m_db);
    children.setFilter(QStringLiteral("parent=? and directory=yes and link=0"), {directoryId});
    children.setSort(QStringLiteral("name"));
    // The ids come back in name order, since forEachRow follows the sort.
    children.forEachRow([&] { ids.push_back(children.m_ID); });
    return ids;
}

void CRefreshStore::addRows(const std::vector<NewRefreshRow>& rows)
{
    // An empty list sends nothing, because a VALUES list with no tuples is not a valid statement.
    if (rows.empty())
        return;
    // Columns and placeholders match one for one: seven leading values, then the permission bits,
    // then eight trailing values fill the 24 markers. That means r.bits must hold exactly nine
    // entries.
    static const QString columns = QStringLiteral(
        "insert into files (name,parent,path,directory,domain,userid,groupid,"
        "[User Read],[User Write],[User Execute],[Group Read],[Group Write],"
        "[Group Execute],[Other Read],[Other Write],[Other Execute],"
        "downloads,link,title,description,size,created,modified,[Last Read]) values ");
    static const QString oneRow =
        QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    QStringList tuples;
    std::vector<SqlValue> values;
    for (const NewRefreshRow& r : rows) {
        tuples << oneRow;
        values.emplace_back(r.name);
        values.emplace_back(r.parent);
        values.emplace_back(r.path);
        values.emplace_back(r.directory);
        values.emplace_back(r.domain);
        values.emplace_back(r.owner);
        values.emplace_back(r.group);
        for (const bool bit : r.bits)
            values.emplace_back(bit);
        values.emplace_back(0);         // downloads
        values.emplace_back(0);         // link
        values.emplace_back(QString()); // title
        values.emplace_back(QString()); // description
        values.emplace_back(r.size);
        values.emplace_back(r.created);
        values.emplace_back(r.modified);
        values.emplace_back(r.lastRead);
    }
    m_db.execute(columns + tuples.join(u','), values);
}

CDirectoryWrites::CDirectoryWrites(CDatabase& db) : m_db(db) {}

CDirectoryWrites::~CDirectoryWrites() = default;

void CDirectoryWrites::beforeWrite()
{
    // Starts one transaction on the first write and reuses it for every later one.
    if (!m_transaction)
        m_transaction = std::make_unique<CTransaction>(m_db);
}

void CDirectoryWrites::commit()
{
    // When no write happened, commit does nothing.
    if (m_transaction)
        m_transaction->commit();
}

} // namespace wharfside::data
