// The activity log report: each user's actions under their domain, in the order they
// happened.
#include "host_text.h"
#include "log_store.h"
#include "records.h"
#include "report_output.h"

namespace wharfside::tools {

namespace {

class CLogReport {
public:
    CLogReport(data::CDatabase& db, CReportOutput& out) : m_db(db), m_out(out) {}

    // Prints a domain heading on the first row and again whenever a row's domain differs from the
    // row before it.
    void writeRow(const data::CDBReportLog& row)
    {
        if (m_first || row.m_Domain != m_domain)
            writeDomainHeading(m_out, m_db, row.m_Domain);
        // The public account's sessions are told apart by their addresses.
        const bool anonymous = row.m_Users1Login == u"anonymous";
        // A new user block starts on the first row, on a change of user, or, for the anonymous
        // account, on a change of address. Two anonymous sessions from different addresses, one
        // after the other, therefore get two blocks.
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
        // Only these action numbers fill the Other column. Any other action leaves the column
        // empty, but its line is still ended.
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
        // Remembered after the line is written, so the next row compares its domain, user and
        // address with this one.
        m_first = false;
        m_domain = row.m_Domain;
        m_user = row.m_UserID;
        m_ip = row.m_IP;
    }

private:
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
    // The report heading comes first. Rows are then written in the order the log store hands them
    // back, filtered by the selection's user and domain.
    CLogReport report(db, out);
    data::CLogStore(db).forEachReportRow(
        taken.user, taken.domain, [&](const data::CDBReportLog& row) { report.writeRow(row); });
}

} // namespace wharfside::tools
