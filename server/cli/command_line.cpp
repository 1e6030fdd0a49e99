/*
 * Parses and runs the administration command line. runCommandLine takes leading --config options,
 * then handles --version, help topics and commands found in the registry. runCommand builds a
 * QCommandLineParser with the common options plus the command's own, chooses the settings store,
 * sets up a CCommandContext and runs the command. It turns UsageError and database errors into
 * exit codes. isCommandLine uses the same leading options to decide whether the arguments ask for
 * this mode at all.
 */
#include "command_line.h"

#include "command_registry.h"
#include "db_exception.h"
#include "settings_store.h"
#include "terminal.h"

#include <QDir>
#include <QFileInfo>

namespace wharfside::cli {

namespace {

QString settingsFileIn(const QString& configDir)
{
    return QDir(configDir).filePath(QStringLiteral("Corvane/Wharfside.conf"));
}

// The global option that may stand before the command's words.
struct Leading {
    QString configDir;
    bool hasConfig = false;
    QStringList rest;
};

// Consumes --config DIR and --config=DIR until the first other word; repeats are allowed and the
// last one wins. A --config with nothing after it fails with problem set.
std::optional<Leading> takeLeadingOptions(const QStringList& args, QString* problem)
{
    Leading leading;
    qsizetype i = 0;
    while (i < args.size()) {
        const QString& a = args[i];
        if (a == u"--config") {
            if (i + 1 >= args.size()) {
                *problem = QStringLiteral("--config needs a directory");
                return std::nullopt;
            }
            leading.configDir = args[i + 1];
            leading.hasConfig = true;
            i += 2;
        } else if (a.startsWith(u"--config=")) {
            // mid(9) skips the nine characters of --config=, so --config=/etc gives /etc.
            leading.configDir = a.mid(9);
            leading.hasConfig = true;
            ++i;
        } else {
            break;
        }
    }
    leading.rest = args.mid(i);
    return leading;
}

QString usageLine(const QString& program)
{
    return QStringLiteral("Usage: %1 [--config DIR] COMMAND [options] [arguments]").arg(program);
}

void printOverview(QTextStream& out, const QString& program)
{
    out << usageLine(program) << "\n\n"
        << "Administration of the Wharfside server, without starting it. Works on the\n"
           "database named by the server's settings store (or the one in DIR with --config\n"
           "DIR: the file DIR/Corvane/Wharfside.conf).\n\nCommands:\n";
    for (const CommandGroup& group : commandGroups()) {
        // A command of one word is a group of its own: one line says it all.
        if (group.commands.size() == 1 && group.commands.front()->name() == group.word) {
            out << "  " << group.word.leftJustified(18) << group.commands.front()->summary()
                << '\n';
            continue;
        }
        // Other groups print a heading line with the group summary, then each command indented
        // beneath it.
        out << "  " << (group.word + u' ').leftJustified(8) << group.summary << '\n';
        for (const auto& command : group.commands)
            out << "    " << command->name().leftJustified(16) << command->summary() << '\n';
    }
    out << "\nEvery command takes --help. Results go to standard output (--json for "
           "scripts),\nmessages to standard error. Exit status: 0 done, 1 refused or "
           "failed, 2 usage.\nQuestions are asked on a terminal; elsewhere --yes answers "
           "them yes.\n";
    out.flush();
}

void printGroup(QTextStream& out, const QString& program, const CommandGroup& group)
{
    out << "Usage: " << program << ' ' << group.word << " COMMAND [options]\n\n"
        << group.summary << "\n\nCommands:\n";
    for (const auto& command : group.commands)
        out << "  " << command->name().leftJustified(16) << command->summary() << '\n';
    out.flush();
}

struct CommonOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help.")};
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Use the settings store DIR/Corvane/Wharfside.conf."),
                              QStringLiteral("DIR")};
    QCommandLineOption yes{{QStringLiteral("y"), QStringLiteral("yes")},
                           QStringLiteral("Answer every question yes.")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print results as JSON for scripts.")};
};

QString commandHelp(const QString& program, const CCommand& command, QCommandLineParser& parser)
{
    QString text = parser.helpText();
    // The parser names the executable's path; the command's words belong there.
    const qsizetype end = text.indexOf(QStringLiteral(" [options]"));
    // 'Usage: ' is 7 characters, so the text from there up to ' [options]' is replaced, e.g.
    // 'Usage: /path/prog [options]' becomes 'Usage: prog user add [options]'.
    if (text.startsWith(QStringLiteral("Usage: ")) && end > 0)
        text.replace(7, end - 7, program + u' ' + command.name());
    if (const QString notes = command.notes(); !notes.isEmpty())
        text += u'\n' + notes + u'\n';
    return text;
}

// What the messages of the services name: the account, group or domain the command's
// first argument names ("user alice"); nothing for the other commands.
QString subjectOf(const CCommand& command, const QCommandLineParser& parser)
{
    // For a command named 'user add' run with the argument alice, the subject is 'user alice'.
    const QString group = command.name().section(u' ', 0, 0);
    const QStringList args = parser.positionalArguments();
    const bool named = group == u"user" || group == u"group" || group == u"domain";
    return named && !args.isEmpty() ? group + u' ' + args.front() : QString();
}

// Order matters: the settings path and subject are set before the database is opened, and the
// database is opened only for commands that need it.
int runCommand(const QString& program, const CCommand& command, const QStringList& args,
               const Leading& leading, QTextStream& out, QTextStream& err, ITerminal& terminal)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(command.summary());
    const CommonOptions common;
    parser.addOptions({common.help, common.config, common.yes, common.json});
    command.configure(parser);

    CCommandContext context(program, out, err, terminal);
    // QCommandLineParser treats the first element as the program, so the program name is put in
    // front of the command's own arguments.
    if (!parser.parse(QStringList{program} + args)) {
        context.complain(parser.errorText());
        err << commandHelp(program, command, parser);
        return kUsage;
    }
    if (parser.isSet(common.help)) {
        out << commandHelp(program, command, parser);
        return kDone;
    }
    QString configDir = leading.configDir;
    bool hasConfig = leading.hasConfig;
    // A --config after the command overrides one given before it.
    if (parser.isSet(common.config)) {
        configDir = parser.value(common.config);
        hasConfig = true;
    }
    if (hasConfig) {
        const QString file = settingsFileIn(configDir);
        // A settings store named by --config must already exist; without --config the default path
        // is used as it is.
        if (!QFileInfo(file).isFile()) {
            context.complain(QStringLiteral("there is no settings store %1").arg(file));
            return kFailed;
        }
        context.setSettingsPath(file);
    } else {
        context.setSettingsPath(settings::CSettingsStore::defaultPath());
    }
    context.setSubject(subjectOf(command, parser));
    context.setJson(parser.isSet(common.json));
    context.prompter().setAssumeYes(parser.isSet(common.yes));

    try {
        if (command.needsDatabase() && !context.openDatabase())
            return kFailed;
        return command.run(context, parser);
    } catch (const UsageError& e) {
        context.complain(e.text);
        err << commandHelp(program, command, parser);
        return kUsage;
    } catch (const data::CDBException& e) {
        context.complain(e.message());
        return kFailed;
    }
}

} // namespace

// Returns true when the arguments ask for command-line mode. No arguments at all do not, and a
// lone --config DIR does. Otherwise the first word after the --config options decides, and any
// option but --version means another mode.
bool isCommandLine(const QStringList& args)
{
    QString problem;
    const std::optional<Leading> leading = takeLeadingOptions(args, &problem);
    if (!leading)
        return true; // "--config" without its value: the command line says so
    if (leading->rest.isEmpty())
        return leading->hasConfig;
    // Any word is a command: an unknown one is the command line's to point out.
    const QString& first = leading->rest.front();
    return first == u"--version" || !first.startsWith(u'-');
}

int runCommandLine(const QString& programName, const QStringList& args, QTextStream& out,
                   QTextStream& err, ITerminal& terminal)
{
    QString problem;
    const std::optional<Leading> leading = takeLeadingOptions(args, &problem);
    if (!leading) {
        err << programName << ": " << problem << '\n' << usageLine(programName) << '\n';
        return kUsage;
    }
    const QStringList& rest = leading->rest;
    if (rest.isEmpty()) {
        printOverview(err, programName);
        return kUsage;
    }
    if (rest.front() == u"--version") {
        out << "wharfside " << WHARFSIDE_VERSION << '\n';
        out.flush();
        return kDone;
    }
    // 'help' alone prints the overview to standard output. 'help user add' shows that command's
    // help by running it with --help, and 'help user' prints the group.
    if (rest.front() == u"help") {
        const QStringList topic = rest.mid(1);
        if (topic.isEmpty()) {
            printOverview(out, programName);
            return kDone;
        }
        int words = 0;
        // The command must use up every word of the topic, so 'help user add x' names no command.
        if (const CCommand* command = findCommand(topic, &words); command && words == topic.size())
            return runCommand(programName, *command, {QStringLiteral("--help")}, *leading, out, err,
                              terminal);
        if (const CommandGroup* group = findGroup(topic.front()); group && topic.size() == 1) {
            printGroup(out, programName, *group);
            return kDone;
        }
        err << programName << ": no command \"" << topic.join(u' ') << "\"\n";
        return kUsage;
    }
    int words = 0;
    // findCommand reports how many words named the command; the words after them are its
    // arguments.
    if (const CCommand* command = findCommand(rest, &words))
        return runCommand(programName, *command, rest.mid(words), *leading, out, err, terminal);
    const CommandGroup* group = findGroup(rest.front());
    // A group word followed only by --help or -h prints the group to standard output as a success.
    // Any other leftover is a usage error, with the group or the overview printed on standard
    // error.
    if (group && rest.size() == 2 && (rest[1] == u"--help" || rest[1] == u"-h")) {
        printGroup(out, programName, *group);
        return kDone;
    }
    if (group && rest.size() > 1)
        err << programName << ": no command \"" << rest.mid(0, 2).join(u' ') << "\"\n";
    if (!group)
        err << programName << ": unknown command '" << rest.front() << "'\n";
    if (group)
        printGroup(err, programName, *group);
    else
        printOverview(err, programName);
    return kUsage;
}

} // namespace wharfside::cli
