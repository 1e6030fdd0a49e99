/*
 * Reads the report log through a record object, batch by batch, for one user, one domain or all of
 * it, and empties the log table.
 */
#include "log_store.h"

#include "record_access.h"

namespace wharfside::data {

void CLogStore::forEachReportRow(qint32 userId, qint32 domainId,
                                 const std::function<void(const CDBReportLog&)>& visit) const
{
    CDBReportLog rows(m_db);
    // A user's rows come in id order. Otherwise a zero domain means every domain, and rows come
    // grouped by domain, then login, then id.
    if (userId != 0) {
        rows.setFilter(QStringLiteral("userid=?"), {userId});
        rows.setSort(QStringLiteral("id"));
    } else {
        if (domainId != 0)
            rows.setFilter(QStringLiteral("domain=?"), {domainId});
        rows.setSort(QStringLiteral("domain,login,id"));
    }
    rows.forEachRowInBatches([&] { visit(rows); });
}

void CLogStore::clear()
{
    m_db.execute(QStringLiteral("delete from log"));
}

} // namespace wharfside::data
