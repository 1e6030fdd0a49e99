#pragma once

#include "terminal_prompter.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::cli {

class ITerminal;

enum ExitStatus { kDone = 0, kFailed = 1, kUsage = 2 };

// What a running command works with: its streams, the terminal and its prompter, and
// the database named by the settings store.
class CCommandContext {
public:
    CCommandContext(QString programName, QTextStream& out, QTextStream& err, ITerminal& terminal);
    ~CCommandContext();

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }
    ITerminal& terminal() { return m_terminal; }
    CTerminalPrompter& prompter() { return m_prompter; }
    const QString& programName() const { return m_programName; }

    bool json() const { return m_json; }
    void setJson(bool json) { m_json = json; }
    // The settings file whose Database, DBLogin and DBPassword name the database.
    void setSettingsPath(const QString& path) { m_settingsPath = path; }
    const QString& settingsPath() const { return m_settingsPath; }

    // Opens the database on first use (and makes sure the domain "Default" exists, as
    // the server's start does). False, with the reason shown, when it cannot be opened.
    bool openDatabase();
    data::CDatabase& db() { return *m_db; }

    // Names what the command works on ("user alice") in the messages of the services
    // it calls, after the program's name.
    void setSubject(const QString& subject);

    // A problem of the command line itself, prefixed with the program's name.
    void complain(const QString& text);
    // A line of information for the operator on standard error, prefixed the same way.
    void note(const QString& text);

private:
    QString m_programName;
    QTextStream& m_out;
    QTextStream& m_err;
    ITerminal& m_terminal;
    CTerminalPrompter m_prompter;
    bool m_json = false;
    QString m_settingsPath;
    std::unique_ptr<data::CDatabase> m_db;
};

// One subcommand: its words ("user add"), a line for the help, its arguments and
// options, and what it does. Each command reads its arguments, calls the same
// administration services the windows call, and prints their results.
class CCommand {
public:
    virtual ~CCommand() = default;

    virtual QString name() const = 0;
    virtual QString summary() const = 0;
    // What the help adds after the options: a consequence worth knowing before use.
    virtual QString notes() const { return {}; }
    // Declares positional arguments and options; --help, --config, --yes and --json are
    // there already.
    virtual void configure(QCommandLineParser& parser) const = 0;
    // Runs with the parsed arguments; returns the exit status.
    virtual int run(CCommandContext& context, const QCommandLineParser& parser) const = 0;
    // Commands that only print need no database (help).
    virtual bool needsDatabase() const { return true; }
};

// A usage problem found while running: the command line prints it with the usage and
// exits with status 2.
struct UsageError {
    QString text;
};

} // namespace wharfside::cli
