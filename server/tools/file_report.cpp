// The file report: directories with their host paths and, unless only summaries are
// asked for, a listing line for each entry.
#include "clock.h"
#include "host_text.h"
#include "records.h"
#include "report_output.h"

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
        data::CDBUser user(db);
        user.setFilter(QStringLiteral("id=?"), {taken.user});
        user.open();
        start = user.isEOF() ? 0 : user.m_RootDirectory;
        if (start == 0 && taken.domain == 0)
            return; // a user without a root has no directories
    }
    data::CDBDirectory directories(db);
    if (taken.domain != 0)
        directories.setFilter(QStringLiteral("domain=? and directory=yes"), {taken.domain});
    else if (start != 0)
        directories.setFilter(QStringLiteral("parent=? and directory=yes"), {start});
    else
        directories.setFilter(QStringLiteral("directory=yes"));
    directories.setSort(QStringLiteral("domain,userid,parent"));

    const int currentYear = data::clock().now().date().year();
    bool first = true;
    qint32 lastDomain = 0;
    directories.forEachRow([&] {
        if (first || directories.m_Domain != lastDomain)
            writeDomainHeading(out, db, directories.m_Domain);
        first = false;
        lastDomain = directories.m_Domain;
        out.put(directories.m_Parent != 0
                    ? directories.m_FilesName + QStringLiteral("\r\n")
                    : directories.m_Login + QStringLiteral(" root directory\r\n"));
        out.put(QStringLiteral("  Path: %1\r\n").arg(directories.m_Path));
        if (!summariesOnly)
            out.put(entryLine(directories, QStringLiteral("."), currentYear));
        qint64 count = 0, bytes = 0;
        data::CDBDirectory children(db);
        children.setFilter(QStringLiteral("parent=?"), {directories.m_ID});
        children.setSort(QStringLiteral("directory,files.name"));
        children.forEachRow([&] {
            ++count;
            bytes += children.m_Size;
            if (!summariesOnly)
                out.put(entryLine(children, children.m_FilesName, currentYear));
        });
        out.put(QStringLiteral("    %1 files, %2 bytes\r\n\r\n").arg(count).arg(bytes));
    });
}

} // namespace wharfside::tools
