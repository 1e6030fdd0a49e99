// The activity log report: each user's actions under their domain, in the order they
// happened.
#include "host_text.h"
#include "records.h"
#include "report_output.h"

#include <functional>
#include <limits>
#include <vector>

namespace wharfside::tools {

namespace {

// Rows read at a time: the log is never held whole, whatever its length.
constexpr int kPageRows = 5000;

class CLogReport {
public:
    CLogReport(data::CDatabase& db, CReportOutput& out) : m_db(db), m_out(out) {}

    // One user's rows in ID order.
    void walkUser(qint32 user)
    {
        // The plain ID bounds serve a planner that takes the ID for the row's key, as
        // SQLite does; the paired bounds keep a planner that plans a prepared statement
        // once (PostgreSQL) on the index of user and ID, instead of the ID's index and
        // a filter that passes over every other user's rows of the range.
        walk(QStringLiteral("userid=?"), {user}, QStringLiteral("userid, id"),
             [user](qint32 after, qint32 last) {
                 return std::pair(
                     QStringLiteral("userid=? and id>? and id<=? and "
                                    "(userid,id)>(?,?) and (userid,id)<=(?,?)"),
                     std::vector<data::SqlValue>{user, after, last, user, after, user, last});
             });
    }
    // The rows of sessions whose user no longer exists (or never logged in).
    void walkWithoutUser()
    {
        const QString condition = QStringLiteral("userid not in (select id from users)");
        walk(condition, {}, QStringLiteral("id"), [condition](qint32 after, qint32 last) {
            return std::pair(condition + QStringLiteral(" and id>? and id<=?"),
                             std::vector<data::SqlValue>{after, last});
        });
    }

private:
    using PageFilter =
        std::function<std::pair<QString, std::vector<data::SqlValue>>(qint32 after, qint32 last)>;

    // The rows the condition admits, in ID order, a page at a time: first the last ID
    // of the next page from the log alone, then the rows up to it.
    void walk(const QString& condition, const std::vector<data::SqlValue>& values,
              const QString& order, const PageFilter& pageFilter)
    {
        const QString pageEnd =
            QStringLiteral("select max(id) from (select id from log where %1 and id>? order by "
                           "%2 limit %3) as page")
                .arg(condition, order)
                .arg(kPageRows);
        data::CDBReportLog page(m_db);
        page.setSort(QStringLiteral("id"));
        qint32 after = std::numeric_limits<qint32>::min();
        while (true) {
            std::vector<data::SqlValue> params = values;
            params.emplace_back(after);
            const auto last = m_db.queryValue(pageEnd, params);
            if (!last || last->isNull())
                break;
            auto [filter, filterValues] = pageFilter(after, last->toInt());
            page.setFilter(filter, std::move(filterValues));
            for (page.open(); !page.isEOF(); page.moveNext())
                writeRow(page);
            after = last->toInt();
        }
    }

    void writeRow(const data::CDBReportLog& row)
    {
        if (m_first || row.m_Domain != m_domain)
            writeDomainHeading(m_out, m_db, row.m_Domain);
        // The public account's sessions are told apart by their addresses.
        const bool anonymous = row.m_Users1Login == u"anonymous";
        if (m_first || row.m_UserID != m_user || (anonymous && row.m_IP != m_ip)) {
            if (anonymous)
                m_out.put(QStringLiteral("\r\n  %1 (%2)\r\n  ----------------------\r\n")
                              .arg(row.m_Users1Login, row.m_IP));
            else
                m_out.put(QStringLiteral("\r\n  %1\r\n  ----------\r\n").arg(row.m_Users1Login));
            m_out.put(QStringLiteral("    When              What               Other\r\n"));
            m_out.put(
                QStringLiteral("    ----------------- -----------------  ----------------\r\n"));
        }
        m_out.put(QStringLiteral("    ") + leftAligned(timeText(row.m_TimeStamp, "%x,%X"), 17) +
                  u' ' + leftAligned(row.m_ActionListName, 17) + QStringLiteral("  "));
        QString other;
        switch (row.m_ActionID) {
        case 1:  // upload
        case 2:  // download
        case 5:  // mode change
        case 6:  // group change
        case 7:  // owner change
        case 11: // rename
            other = row.m_FilesName;
            break;
        case 3: // login
            other = row.m_IP;
            break;
        case 9:  // console message
        case 12: // delete
            other = row.m_More;
            break;
        default:
            break;
        }
        m_out.put(other + QStringLiteral("\r\n"));
        m_first = false;
        m_domain = row.m_Domain;
        m_user = row.m_UserID;
        m_ip = row.m_IP;
    }

    data::CDatabase& m_db;
    CReportOutput& m_out;
    bool m_first = true;
    qint32 m_domain = 0, m_user = 0;
    QString m_ip;
};

} // namespace

void writeLogReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken)
{
    writeReportHeading(out, ReportKind::Log);
    CLogReport report(db, out);
    if (taken.user != 0) {
        report.walkUser(taken.user);
        return;
    }
    // Ordered by domain, then login, then time: rows of users that no longer exist
    // (or never logged in) count as domain 0 with an empty login and come first, then
    // each user's rows in turn.
    if (taken.domain == 0)
        report.walkWithoutUser();
    std::vector<qint32> users;
    data::CDBUser rows(db);
    if (taken.domain != 0)
        rows.setFilter(QStringLiteral("domain=?"), {taken.domain});
    rows.setSort(QStringLiteral("domain,login,id"));
    rows.forEachRow([&] { users.push_back(rows.m_ID); });
    for (const qint32 user : users)
        report.walkUser(user);
}

} // namespace wharfside::tools
