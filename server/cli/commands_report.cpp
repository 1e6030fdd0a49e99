// ftp report users|files|tree|log, ftp log clear
#include "admin_lookup.h"
#include "command_registry.h"
#include "reports.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace wharfside::cli {

using tools::CReports;
using tools::ReportKind;

namespace {

// One class serves every report kind. The word becomes the second half of the command name, for
// example "report users".
class CReportCommand : public CCommand {
public:
    CReportCommand(const char* word, ReportKind kind, const char* summary)
        : m_word(QString::fromLatin1(word)), m_kind(kind), m_summary(QString::fromLatin1(summary))
    {
    }
    QString name() const override { return QStringLiteral("report ") + m_word; }
    QString summary() const override { return m_summary; }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                          QStringLiteral("Write the report to FILE and print its path (default "
                                         "and \"-\": standard output)."),
                          QStringLiteral("FILE")});
        // --domain has a default value, so parser.value returns "Default" even when the option was
        // not given. This is why selection checks whether the option was actually given rather
        // than reading its value.
        parser.addOption(
            {QStringLiteral("domain"),
             QStringLiteral("Only this domain; with --user or --dir, the domain they are in "
                            "(default: Default)."),
             QStringLiteral("NAME"), QStringLiteral("Default")});
        // The options depend on the report kind: users takes no --user, only tree takes --group,
        // files and tree take --dir, and only files takes --summaries.
        if (m_kind != ReportKind::Users)
            parser.addOption({QStringLiteral("user"), QStringLiteral("Only this user."),
                              QStringLiteral("LOGIN")});
        if (m_kind == ReportKind::Tree)
            parser.addOption({QStringLiteral("group"), QStringLiteral("Only this group."),
                              QStringLiteral("NAME")});
        if (m_kind == ReportKind::Files || m_kind == ReportKind::Tree)
            parser.addOption({QStringLiteral("dir"),
                              QStringLiteral("Only this directory, LOGIN:/PATH."),
                              QStringLiteral("ADDRESS")});
        if (m_kind == ReportKind::Files)
            parser.addOption({QStringLiteral("summaries"),
                              QStringLiteral("Directory summaries only, no entry lines.")});
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("a report takes no arguments")};
        tools::ReportRequest request;
        request.kind = m_kind;
        const QString file = parser.value(QStringLiteral("output"));
        // No -o option, or "-", sends the report to standard output. Any other value is treated as
        // a file path.
        const bool toStandardOutput = file.isEmpty() || file == u"-";
        request.summariesOnly =
            m_kind == ReportKind::Files && parser.isSet(QStringLiteral("summaries"));
        // The selection is resolved before any report is written. A user, group or directory that
        // cannot be found fails the command without creating a file.
        if (!selection(context, parser, request))
            return kFailed;
        CReports reports(context.db(), context.prompter());
        if (!toStandardOutput) {
            request.output = file;
            context.setSubject(QStringLiteral("report ") + file);
            if (!reports.write(request))
                return kFailed;
            // The absolute path is printed so a relative FILE can be found afterwards.
            context.out() << QFileInfo(request.output).absoluteFilePath() << '\n';
            return kDone;
        }
        // The report is written as to a file, in a private folder of its own, and then
        // copied out: the same bytes either way, and a pipe sees nothing of a report
        // that could not be written.
        const QTemporaryDir scratch;
        if (!scratch.isValid()) {
            context.complain(QStringLiteral("no temporary folder for the report: %1")
                                 .arg(scratch.errorString()));
            return kFailed;
        }
        // Written under the file name the report uses by default, inside a folder that
        // QTemporaryDir deletes when it goes out of scope.
        request.output = scratch.filePath(CReports::defaultOutput(m_kind));
        if (!reports.write(request))
            return kFailed;
        return copyOut(context, request.output) ? kDone : kFailed;
    }

private:
    static bool copyOut(CCommandContext& context, const QString& path)
    {
        QFile report(path);
        if (!report.open(QIODevice::ReadOnly)) {
            context.complain(
                QStringLiteral("the report cannot be read back: %1").arg(report.errorString()));
            return false;
        }
        // A piece at a time, so a long log report never sits in memory whole; the
        // decoder carries a character cut between two pieces over to the next.
        QStringDecoder utf8(QStringDecoder::Utf8);
        while (!report.atEnd()) {
            // Read in 64 KiB pieces. An empty read ends the loop even if atEnd never turns true,
            // so a read error cannot leave it spinning.
            const QByteArray piece = report.read(64 * 1024);
            if (piece.isEmpty())
                break;
            // The decoder keeps state between calls and returns only complete characters.
            context.out() << QString(utf8.decode(piece));
        }
        context.out().flush();
        return true;
    }

    // The options stand for the directory window's selection. The domain is a
    // selection of its own only when nothing narrower is named; otherwise it tells
    // where to find the user, group or directory.
    static bool selection(CCommandContext& context, const QCommandLineParser& parser,
                          tools::ReportRequest& request)
    {
        // Only options this report declares can have been given.
        const auto isSet = [&](const char* option) {
            // optionNames lists only the options given on the command line. Defaults such as
            // Default for --domain do not count, and options this report never declared are simply
            // absent.
            return parser.optionNames().contains(QString::fromLatin1(option));
        };
        const bool narrower = isSet("user") || isSet("group") || isSet("dir");
        // With no selection options at all, selectedOnly stays false and the report covers
        // everything.
        if (!narrower && !isSet("domain"))
            return true;
        request.selectedOnly = true;
        CLookup lookup(context, parser);
        // Resolves --domain, or Default when it was not given. The domain is needed whenever any
        // selection option is present.
        const auto domain = lookup.domain();
        if (!domain)
            return false;
        if (!narrower) {
            request.selection.domain = *domain;
            return true;
        }
        // Each narrower option is resolved in turn, and the first one that cannot be found stops
        // the command.
        if (isSet("user")) {
            const auto user = lookup.user(parser.value(QStringLiteral("user")), *domain);
            if (!user)
                return false;
            request.selection.user = *user;
        }
        if (isSet("group")) {
            const auto group = lookup.group(parser.value(QStringLiteral("group")), *domain);
            if (!group)
                return false;
            request.selection.group = *group;
        }
        if (isSet("dir")) {
            const auto entry = lookup.entry(parser.value(QStringLiteral("dir")));
            if (!entry)
                return false;
            // The entry's own id is stored, not directoryId.
            request.selection.directory = entry->id;
        }
        return true;
    }

    QString m_word;
    ReportKind m_kind;
    QString m_summary;
};

class CLogClear : public CCommand {
public:
    QString name() const override { return QStringLiteral("log clear"); }
    QString summary() const override
    {
        return QStringLiteral("Empty the activity log (asks first, or --yes).");
    }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("log clear takes no arguments")};
        // The prompter is passed so clearLog can ask before emptying the log. A false result
        // becomes kFailed.
        return CReports(context.db(), context.prompter()).clearLog() ? kDone : kFailed;
    }
};

} // namespace

// Four report commands sharing one class, which differ only in their word, kind and summary.
std::vector<std::unique_ptr<CCommand>> reportCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CReportCommand>(
        "users", ReportKind::Users, "Accounts with their counters and the space they own."));
    commands.push_back(std::make_unique<CReportCommand>(
        "files", ReportKind::Files, "Directories with their host paths and entries."));
    commands.push_back(std::make_unique<CReportCommand>(
        "tree", ReportKind::Tree, "Domains, groups, users and their directory trees."));
    commands.push_back(std::make_unique<CReportCommand>("log", ReportKind::Log,
                                                        "The activity log by domain and user."));
    return commands;
}

std::vector<std::unique_ptr<CCommand>> logCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CLogClear>());
    return commands;
}

} // namespace wharfside::cli
