#pragma once

#include <QString>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::tools {

enum class ReportKind { Users, Files, Tree, Log };

// What the directory window has selected, by kind; 0 where nothing of that kind is.
struct ReportSelection {
    qint32 domain = 0;
    qint32 group = 0;
    qint32 user = 0;
    qint32 directory = 0;
};

struct ReportRequest {
    ReportKind kind = ReportKind::Users;
    QString output; // the file; a relative name is relative to the working directory
    // The window's "Selected ..." check box: limit the report to the selection, as
    // far as the report takes selections of that kind.
    bool selectedOnly = false;
    ReportSelection selection;
    bool summariesOnly = false; // the file report without its entry lines
};

// The four plain-text reports (users, files, the directory tree, the activity log),
// written to a file with CR LF line ends, and the clearing of the activity log. The
// log report reads the log a page at a time, so its memory stays flat however long
// the log.
class CReports {
public:
    static QString windowTitle(ReportKind kind);
    static QString defaultOutput(ReportKind kind);
    // The longest output name the report's window takes; 0 for no limit.
    static int outputLengthLimit(ReportKind kind);
    static QString cannotWrite() { return QStringLiteral("Unable to write report file."); }
    // `viewer` names the program that could not be started.
    static QString cannotView(const QString& viewer)
    {
        return QStringLiteral("Unable to view report.  (%1 missing?)").arg(viewer);
    }
    static QString clearLogQuestion()
    {
        return QStringLiteral("Clearing activity log.  Are you really sure?");
    }
    // The selections a report takes: users by domain; files by domain, user and
    // directory; the tree by domain, group and user, a directory only when no user is
    // selected; the log by domain and user.
    static ReportSelection taken(ReportKind kind, const ReportSelection& selection);

    CReports(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // Writes the report; false, after saying so, when the file cannot be created. A
    // database error ends the report, and the file keeps what was written.
    bool write(const ReportRequest& request);
    // Opens the report in the text viewer: $VISUAL when set, else xdg-open. False,
    // after saying so, when it cannot be started; the file stays.
    bool view(const QString& path);
    // Asks first; true when the log was emptied.
    bool clearLog();

private:
    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::tools
