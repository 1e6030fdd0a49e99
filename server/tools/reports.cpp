/*
 * Writes the reports through CReportOutput, which builds the file under a hidden temporary name in
 * the target's directory and renames it onto the target on close. CReports::write opens the
 * output, narrows the selection when asked, hands the output to the writer of the chosen kind, and
 * closes it. A failure at open or at close shows the cannot-write message and returns false. The
 * class also starts a viewer on a report and empties the activity log after asking.
 */
#include "reports.h"

#include "account_store.h"
#include "clock.h"
#include "host_text.h"
#include "log_store.h"
#include "prompter.h"
#include "records.h"
#include "report_output.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::tools {

namespace {
constexpr qsizetype kLongestPiece = 1024;
constexpr mode_t kReportMode = 0644;
} // namespace

// ---- the output --------------------------------------------------------------------------

CReportOutput::~CReportOutput()
{
    // An output dropped while still open is closed, so even an unfinished report still takes its
    // final name.
    if (m_file.isOpen())
        close();
}

bool CReportOutput::open(const QString& path)
{
    if (path.isEmpty())
        return false;
    m_finalPath = QFile::encodeName(path);
    const QFileInfo place(path);
    // For "out/User Report.txt" the pattern is "out/.User Report.txt.XXXXXX". mkstemp fills in the
    // X's and creates the file exclusively. The file sits in the target's own directory, so the
    // final rename never crosses file systems.
    QByteArray pattern =
        QFile::encodeName(place.dir().filePath(QLatin1Char('.') + place.fileName())) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // Kept only once mkstemp has succeeded; an empty part path means there is nothing to rename.
    m_partPath = pattern;
    // mkstemp makes the file private; a report is for reading, whatever the umask.
    if (::fchmod(fd, kReportMode) != 0 ||
        !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(m_partPath.constData());
        m_partPath.clear();
        return false;
    }
    return true;
}

void CReportOutput::put(const QString& piece)
{
    // The cut counts UTF-16 units before encoding, so a 1024-unit piece can take more than 1024
    // bytes.
    m_file.write(piece.left(kLongestPiece).toUtf8());
}

bool CReportOutput::close()
{
    const bool flushed = m_file.flush();
    m_file.close();
    // The rename is tried even when the flush failed; close reports success only if both worked.
    return moveIntoPlace() && flushed;
}

bool CReportOutput::moveIntoPlace()
{
    if (m_partPath.isEmpty())
        return false;
    // rename() replaces a link at the final name by the report; it never follows it.
    const bool moved = ::rename(m_partPath.constData(), m_finalPath.constData()) == 0;
    // When the rename fails, the temporary file is removed so no hidden partial file stays in the
    // directory.
    if (!moved)
        ::unlink(m_partPath.constData());
    m_partPath.clear();
    return moved;
}

void writeReportHeading(CReportOutput& out, ReportKind kind)
{
    const QString date = timeText(data::clock().now(), "%x");
    // The log heading has its own underline width and date indent; the other three share one
    // layout.
    if (kind == ReportKind::Log) {
        out.put(QStringLiteral("\r\n                                 Log Report\r\n"));
        out.put(QStringLiteral("                                 ==========\r\n"));
        out.put(QStringLiteral("                                  %1\r\n\r\n").arg(date));
        return;
    }
    const QString title = kind == ReportKind::Users   ? QStringLiteral("User Report")
                          : kind == ReportKind::Files ? QStringLiteral("File Report")
                                                      : QStringLiteral("Tree Report");
    out.put(QStringLiteral("\r\n                                 %1\r\n").arg(title));
    out.put(QStringLiteral("                                 ===========\r\n"));
    out.put(QStringLiteral("                                   %1\r\n\r\n").arg(date));
}

void writeDomainHeading(CReportOutput& out, data::CDatabase& db, qint32 domainId)
{
    const auto home = data::CAccountStore(db).domain(domainId);
    out.put(QStringLiteral("Domain: %1\r\n==============================\r\n")
                .arg(home ? home->m_Name : QStringLiteral("<Unknown>")));
}

// ---- the service -------------------------------------------------------------------------

QString CReports::windowTitle(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Users:
        return QStringLiteral("User Report");
    case ReportKind::Files:
        return QStringLiteral("File Report");
    case ReportKind::Tree:
        return QStringLiteral("Directory Tree Report");
    case ReportKind::Log:
        break;
    }
    return QStringLiteral("Log Report");
}

QString CReports::defaultOutput(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Users:
        return QStringLiteral("User Report.txt");
    case ReportKind::Files:
        return QStringLiteral("File Report.txt");
    case ReportKind::Tree:
        return QStringLiteral("Tree Report.txt");
    case ReportKind::Log:
        break;
    }
    return QStringLiteral("Log Report.txt");
}

int CReports::outputLengthLimit(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Users:
        return 128;
    case ReportKind::Files:
    case ReportKind::Tree:
        return 50;
    case ReportKind::Log:
        break;
    }
    return 0;
}

ReportSelection CReports::taken(ReportKind kind, const ReportSelection& s)
{
    ReportSelection t;
    t.domain = s.domain;
    switch (kind) {
    case ReportKind::Users:
        break;
    case ReportKind::Files:
        t.user = s.user;
        t.directory = s.directory;
        break;
    case ReportKind::Tree:
        t.group = s.group;
        t.user = s.user;
        // A selected user overrides the directory: user 7 with directory 12 gives user 7 and
        // directory 0.
        t.directory = s.user == 0 ? s.directory : 0;
        break;
    case ReportKind::Log:
        t.user = s.user; // a selected group is not used: the whole log
        break;
    }
    return t;
}

bool CReports::write(const ReportRequest& request)
{
    CReportOutput out;
    if (!out.open(request.output)) {
        m_prompter.showMessage(cannotWrite());
        return false;
    }
    const ReportSelection t =
        request.selectedOnly ? taken(request.kind, request.selection) : ReportSelection{};
    switch (request.kind) {
    case ReportKind::Users:
        writeUserReport(m_db, out, t);
        break;
    case ReportKind::Files:
        writeFileReport(m_db, out, t, request.summariesOnly);
        break;
    case ReportKind::Tree:
        writeTreeReport(m_db, out, t);
        break;
    case ReportKind::Log:
        writeLogReport(m_db, out, t);
        break;
    }
    if (!out.close()) {
        m_prompter.showMessage(cannotWrite());
        return false;
    }
    return true;
}

bool CReports::view(const QString& path)
{
    // VISUAL is split the way a shell splits a command line: "editor -n" gives program "editor"
    // with "-n" placed before the report path.
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("VISUAL"));
    if (command.isEmpty())
        command = {QStringLiteral("xdg-open")};
    const QString program = command.takeFirst();
    // The viewer is started detached and not waited for. False means only that it could not be
    // started.
    if (!QProcess::startDetached(program, command << path)) {
        m_prompter.showMessage(cannotView(program));
        return false;
    }
    return true;
}

bool CReports::clearLog()
{
    if (!m_prompter.askOkCancel(clearLogQuestion()))
        return false;
    // Clearing happens only after the user confirms; Cancel leaves the log as it is.
    data::CLogStore(m_db).clear();
    return true;
}

} // namespace wharfside::tools
