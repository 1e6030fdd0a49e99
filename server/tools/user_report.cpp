// The user report: every account with its address, counters and the space it owns,
// grouped by domain, with summaries.
#include "accounts.h"
#include "host_text.h"
#include "records.h"
#include "report_output.h"
#include "report_store.h"

namespace wharfside::tools {

namespace {

// Holds the running counts for one domain or for the whole system. Bytes are kept as a double and
// printed with 'f' and 0 decimals, so large sums show as plain digits with no exponent.
struct Totals {
    int users = 0;
    int groups = 0;
    qint64 files = 0;
    double bytes = 0;
};

void writeSummary(CReportOutput& out, const Totals& t)
{
    out.put(QStringLiteral("   Users: %1 users in %2 groups\r\n").arg(t.users).arg(t.groups));
    out.put(QStringLiteral("   Files: %1 files using %2 bytes\r\n\r\n")
                .arg(t.files)
                .arg(QString::number(t.bytes, 'f', 0)));
}

void writeDomainSummary(CReportOutput& out, const Totals& t)
{
    out.put(QStringLiteral("\r\nDomain Summary:\r\n"));
    writeSummary(out, t);
}

} // namespace

// Works in one pass over the summary rows. A domain heading is written whenever m_Domain differs
// from the previous row's, so the layout relies on the rows of one domain coming together; a
// domain that came back later would get a second heading and summary.
void writeUserReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken)
{
    writeReportHeading(out, ReportKind::Users);

    const data::CAccounts accounts(db);
    Totals domain, all;
    // first stays true until the first row arrives. It makes the first row open a domain, and it
    // keeps an empty result from printing a domain summary.
    bool first = true;
    bool groupShown = false;
    qint32 lastDomain = 0, lastGroup = 0;
    data::CReportStore(db).forEachUserSummary(taken.domain, [&](const data::CDBUserReport& rows) {
        // Closes the previous domain with its summary before the new heading, then resets only the
        // domain counters; all keeps growing.
        if (first || rows.m_Domain != lastDomain) {
            if (!first)
                writeDomainSummary(out, domain);
            writeDomainHeading(out, db, rows.m_Domain);
            domain = {};
            // Forces a group heading for the first user of every domain, even when that user's
            // group id equals lastGroup from the domain before.
            groupShown = false;
        }
        // Users come in login order, so a group's heading comes again whenever the
        // group changes from one user to the next; the counters count headings.
        if (!groupShown || rows.m_Group != lastGroup) {
            out.put(
                QStringLiteral("\r\n***Group: %1\r\n\r\n").arg(accounts.groupName(rows.m_Group)));
            ++domain.groups, ++all.groups;
            groupShown = true;
        }
        ++domain.users, ++all.users;

        // The login column is 10 wide plus one blank, so the next three lines start with 11 blanks
        // to sit under the name column. Each text column is cut to 40 characters with left(40)
        // before it is aligned.
        out.put(leftAligned(rows.m_Login, 10) + u' ' + leftAligned(rows.m_Name.left(40), 40) +
                QStringLiteral(" Last On: ") + timeText(rows.m_LastOn, "%x %X") +
                QStringLiteral("\r\n"));
        // A locked account shows the lock marker in place of its Max Users value.
        out.put(QStringLiteral("           ") + leftAligned(rows.m_Address1.left(40), 40) + u' ' +
                (rows.m_Locked ? QStringLiteral("**Account Locked**")
                               : QStringLiteral("Max Users: %1").arg(rows.m_MaxUsers)) +
                QStringLiteral("\r\n"));
        out.put(QStringLiteral("           ") + leftAligned(rows.m_Address2.left(40), 40) +
                QStringLiteral(" DL's: ") + leftAligned(QString::number(rows.m_Downloads), 5) +
                QStringLiteral("  UL's: ") + leftAligned(QString::number(rows.m_Uploads), 5) +
                QStringLiteral("\r\n"));
        // City, state, postal code and country are joined first and then cut as one 40-character
        // field, so a long city can push the rest out of view.
        const QString place = rows.m_City + QStringLiteral(", ") + rows.m_State +
                              QStringLiteral("  ") + rows.m_Postal + QStringLiteral("   ") +
                              rows.m_Country;
        out.put(QStringLiteral("           ") + leftAligned(place.left(40), 40) +
                QStringLiteral(" %1 files, %2 bytes\r\n\r\n")
                    .arg(rows.m_CountOfSize)
                    .arg(QString::number(rows.m_SumOfSize, 'f', 0)));

        // Each user's file count and byte sum go into both the domain totals and the system
        // totals.
        domain.files += rows.m_CountOfSize, all.files += rows.m_CountOfSize;
        domain.bytes += rows.m_SumOfSize, all.bytes += rows.m_SumOfSize;
        lastDomain = rows.m_Domain;
        lastGroup = rows.m_Group;
        first = false;
    });
    // The last domain's summary is written here, because inside the loop a summary is only written
    // when the domain changes.
    if (!first)
        writeDomainSummary(out, domain);
    // The system summary appears only when every domain was asked for. With no rows it is still
    // written, showing zeros.
    if (taken.domain == 0) {
        out.put(QStringLiteral("\r\n-------\r\n\r\nSystem Summary:\r\n"));
        writeSummary(out, all);
    }
}

} // namespace wharfside::tools
