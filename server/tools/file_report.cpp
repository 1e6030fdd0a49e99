// The file report: directories with their host paths and, unless only summaries are
// asked for, a listing line for each entry.
#include "account_store.h"
#include "clock.h"
#include "host_text.h"
#include "records.h"
#include "report_output.h"
#include "report_store.h"

namespace wharfside::tools {

namespace {

// Type and permission letters, downloads, owner, group, size, date and name.
QString entryLine(const data::CDBDirectory& row, const QString& name, int currentYear)
{
    QString flags;
    flags += row.m_Link != 0 ? u'l' : row.m_Directory ? u'd' : u'-';
    const bool bits[9] = {row.m_UserRead,  row.m_UserWrite,  row.m_UserExecute,
                          row.m_GroupRead, row.m_GroupWrite, row.m_GroupExecute,
                          row.m_OtherRead, row.m_OtherWrite, row.m_OtherExecute};
    for (int i = 0; i < 9; ++i)
        flags += bits[i] ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    // Twelve characters either way: the time this year, the year before that.
    QString date = QString(12, u' ');
    if (row.m_Modified.isValid())
        date = row.m_Modified.date().year() == currentYear ? timeText(row.m_Modified, "%b %d %H:%M")
                                                           : timeText(row.m_Modified, "%b %d %Y ");
    return QStringLiteral("    ") + flags + u' ' + rightAligned(row.m_Downloads, 3) + u' ' +
           leftAligned(row.m_Login.left(8), 8) + u' ' + leftAligned(row.m_GroupsName.left(8), 8) +
           u' ' + rightAligned(row.m_Size, 9) + u' ' + date + u' ' + name + QStringLiteral("\r\n");
}

} // namespace

void writeFileReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken,
                     bool summariesOnly)
{
    writeReportHeading(out, ReportKind::Files);
    // The starting point: a user's root, else the directory taken.
    qint32 start = taken.directory;
    if (taken.user != 0) {
        const auto user = data::CAccountStore(db).user(taken.user);
        start = user ? user->m_RootDirectory : 0;
        if (start == 0 && taken.domain == 0)
            return; // a user without a root has no directories
    }

    const data::CReportStore store(db);
    const int currentYear = data::clock().now().date().year();
    bool first = true;
    qint32 lastDomain = 0;
    store.forEachListedDirectory(taken.domain, start, [&](const data::CDBDirectory& directory) {
        if (first || directory.m_Domain != lastDomain)
            writeDomainHeading(out, db, directory.m_Domain);
        first = false;
        lastDomain = directory.m_Domain;
        out.put(directory.m_Parent != 0
                    ? directory.m_FilesName + QStringLiteral("\r\n")
                    : directory.m_Login + QStringLiteral(" root directory\r\n"));
        out.put(QStringLiteral("  Path: %1\r\n").arg(directory.m_Path));
        if (!summariesOnly)
            out.put(entryLine(directory, QStringLiteral("."), currentYear));
        qint64 count = 0, bytes = 0;
        store.forEachListedEntryIn(directory.m_ID, [&](const data::CDBDirectory& entry) {
            ++count;
            bytes += entry.m_Size;
            if (!summariesOnly)
                out.put(entryLine(entry, entry.m_FilesName, currentYear));
        });
        out.put(QStringLiteral("    %1 files, %2 bytes\r\n\r\n").arg(count).arg(bytes));
    });
}

} // namespace wharfside::tools
