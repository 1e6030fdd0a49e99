// ftp refresh DIR, ftp autorefresh
#include "admin_lookup.h"
#include "command_registry.h"
#include "output_table.h"
#include "records.h"
#include "refresh_run.h"
#include "refresh_settings.h"
#include "security_bits.h"
#include "settings_store.h"

#include <QTextStream>

#include <csignal>
#include <mutex>

#include <sys/ioctl.h>
#include <unistd.h>

namespace wharfside::cli {

using tools::AutoRefreshSettings;
using tools::NewEntryOwnership;

namespace {

// Global because a plain signal handler has no other way to reach the command. volatile
// sig_atomic_t is the type a handler may write and the watching loop may read without tearing.
volatile std::sig_atomic_t g_interrupted = 0;

// Only sets the flag, which is all a handler can safely do. The actual cancelling happens in the
// watching loop of runRefresh.
extern "C" void noteInterrupt(int)
{
    g_interrupted = 1;
}

// Ctrl-C while a run goes on closes its progress as the window's Cancel does, so the
// directory being written is left whole.
class CInterruptAsCancel {
public:
    // Clears any Ctrl-C left from an earlier run, then installs the handler. The value-initialised
    // sigaction leaves sa_flags at zero, and the handler in force before is saved in m_previous.
    CInterruptAsCancel()
    {
        g_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    // Puts back the handler saved in the constructor, so once the run is over Ctrl-C behaves as it
    // did before.
    ~CInterruptAsCancel() { ::sigaction(SIGINT, &m_previous, nullptr); }
    // Copying is forbidden because every copy would restore m_previous again when it was
    // destroyed.
    CInterruptAsCancel(const CInterruptAsCancel&) = delete;
    CInterruptAsCancel& operator=(const CInterruptAsCancel&) = delete;
    bool interrupted() const { return g_interrupted != 0; }

private:
    struct sigaction m_previous {};
};

// The one writer of standard error while a run goes on: the progress line from this
// thread, and the worker's messages and questions, which clear the line first.
class CRunTerminal : public data::IPrompter {
public:
    // When showProgress is false, progress updates do nothing, but messages and questions from the
    // worker still pass through.
    CRunTerminal(CCommandContext& context, bool showProgress)
        : m_context(context), m_showProgress(showProgress)
    {
    }

    void showMessage(const QString& text, const QString& title) override
    {
        // The lock keeps a worker message from landing in the middle of a progress line being
        // drawn by the watching thread. The line is cleared first, so the message starts at column
        // zero.
        std::lock_guard lock(m_mutex);
        clearLine();
        m_context.prompter().showMessage(text, title);
    }
    Reply ask(const Question& question) override
    {
        std::lock_guard lock(m_mutex);
        clearLine();
        return m_context.prompter().ask(question);
    }

    void showProgress(const tools::CRefreshProgress::Text& text)
    {
        if (!m_showProgress)
            return;
        std::lock_guard lock(m_mutex);
        // The two parts of the progress text are joined with a space. When the second part is
        // empty, only the first is shown.
        QString line = text.second.isEmpty() ? text.first : text.first + u' ' + text.second;
        // One column is kept free so the cursor never wraps to a new line. For example, on an
        // 80-column terminal the width is 79, and a 100-character line becomes "..." plus its last
        // 76 characters.
        const int width = terminalWidth() - 1;
        if (line.size() > width)
            line = QStringLiteral("...") + line.right(width - 3);
        // The carriage return goes back to column zero and ESC[K erases to the end of the line, so
        // each update overwrites the one before.
        m_context.err() << "\r\033[K" << line;
        m_context.err().flush();
        m_lineShown = true;
    }
    // Called after the worker has finished, so the results or the error are not printed after a
    // stale progress line.
    void endProgress()
    {
        std::lock_guard lock(m_mutex);
        clearLine();
    }

private:
    void clearLine()
    {
        // Nothing is erased when no line is shown. Messages written while stderr is not a terminal
        // therefore carry no escape codes.
        if (!m_lineShown)
            return;
        m_context.err() << "\r\033[K";
        m_context.err().flush();
        m_lineShown = false;
    }
    static int terminalWidth()
    {
        winsize size{};
        // The width is asked of stderr's terminal. If the call fails, or reports fewer than 20
        // columns, 80 is used, which keeps width - 3 in showProgress positive.
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
            return size.ws_col;
        return 80;
    }

    CCommandContext& m_context;
    const bool m_showProgress;
    // Guards m_lineShown and every write to the error stream, because both the worker thread and
    // the watching thread use them.
    std::mutex m_mutex;
    bool m_lineShown = false;
};

// ---- the options a refresh shares with the Auto-Refresh settings --------------------

QCommandLineOption ownerOption()
{
    // Declared once so refresh and autorefresh accept the same owner option.
    return {QStringLiteral("owner"),
            QStringLiteral("Who owns added entries: directory (each directory's owner and "
                           "group) or system (the domain's system user and group)."),
            QStringLiteral("WHO")};
}
QCommandLineOption securityOption()
{
    return {QStringLiteral("security"),
            QStringLiteral("Permissions of added entries, as rwxrwxr-x or in the manner of "
                           "chmod (o+w); a read-only host file never gets the owner's write "
                           "bit. Default rwxrwxr-x."),
            QStringLiteral("PERMS")};
}

// Only the exact words "directory" and "system" are accepted. Anything else ends the command with
// a UsageError before any database work.
NewEntryOwnership ownershipOf(const QString& text)
{
    if (text == u"directory")
        return NewEntryOwnership::DirectoryOwner;
    if (text == u"system")
        return NewEntryOwnership::System;
    throw UsageError{QStringLiteral("--owner takes directory or system, not \"%1\"").arg(text)};
}

// When --security is absent, the bits are left as they came in: the defaults for refresh, the
// stored settings for autorefresh.
void applySecurity(const QCommandLineParser& parser, data::PermissionBits& bits)
{
    if (!parser.isSet(securityOption()))
        return;
    const auto choices = parseSecurityBits(parser.value(securityOption()));
    if (!choices)
        throw UsageError{QStringLiteral("--security takes nine letters (rwxr-x---) or clauses "
                                        "such as o+w")};
    // Each bit with a Keep choice is left as it was, an On choice sets it, and any other choice
    // clears it. A clause can therefore change some bits without touching the rest.
    for (size_t i = 0; i < bits.size(); ++i)
        if ((*choices)[i] != admin::BitChoice::Keep)
            bits[i] = (*choices)[i] == admin::BitChoice::On;
}

// Bit i is shown as the letter "rwx"[i % 3], or a dash when the bit is clear. For example, with
// every bit set except index 7, the result is rwxrwxr-x.
QString bitsText(const data::PermissionBits& bits)
{
    QString text;
    for (size_t i = 0; i < bits.size(); ++i)
        text += bits[i] ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    return text;
}

// ---- refresh -----------------------------------------------------------------------------

class CRefreshCommand : public CCommand {
public:
    QString name() const override { return QStringLiteral("refresh"); }
    QString summary() const override
    {
        return QStringLiteral("Bring a directory's entries into line with its host directory.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption(
            {QStringLiteral("no-subdirs"), QStringLiteral("Leave the directories below alone.")});
        parser.addOption(
            {QStringLiteral("no-purge"), QStringLiteral("Keep entries whose host file has gone.")});
        parser.addOption(
            {QStringLiteral("no-add"), QStringLiteral("Add no entries for new host files.")});
        parser.addOption({QStringLiteral("hidden"),
                          QStringLiteral("Also add hidden host files (names starting with .).")});
        parser.addOption({QStringLiteral("system"),
                          QStringLiteral("Also add host entries that are neither files nor "
                                         "directories (links, devices, pipes).")});
        parser.addOption(ownerOption());
        parser.addOption(securityOption());
        parser.addPositionalArgument(
            QStringLiteral("directory"),
            QStringLiteral("LOGIN:/PATH or /LOGIN/PATH, a directory from the user's root."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = parser.positionalArguments();
        // Unlike index and describe, refresh rejects a wrong argument count with its own message.
        if (args.size() != 1)
            throw UsageError{QStringLiteral("give one directory as LOGIN:/PATH")};
        tools::RefreshOptions options;
        options.includeSubdirectories = !parser.isSet(QStringLiteral("no-subdirs"));
        options.purgeMissing = !parser.isSet(QStringLiteral("no-purge"));
        options.addNew = !parser.isSet(QStringLiteral("no-add"));
        options.includeHidden = parser.isSet(QStringLiteral("hidden"));
        options.includeSystem = parser.isSet(QStringLiteral("system"));
        // When no owner option is given, added entries belong to each directory's owner. An
        // invalid word throws here, before the database is touched.
        const NewEntryOwnership ownership = parser.isSet(ownerOption())
                                                ? ownershipOf(parser.value(ownerOption()))
                                                : NewEntryOwnership::DirectoryOwner;
        applySecurity(parser, options.bits);

        CLookup lookup(context, parser);
        const auto entry = lookup.entry(args.front());
        if (!entry)
            return kFailed;
        // A link is refused here rather than followed: its directoryId differs from its own id,
        // and only the real directory's entry is accepted.
        if (entry->directoryId == 0 || entry->directoryId != entry->id) {
            context.complain(QStringLiteral("%1 is not a directory (a link is refreshed where "
                                            "it leads)")
                                 .arg(args.front()));
            return kFailed;
        }
        // The directory record is opened to learn its domain. That domain decides who owns the
        // entries the refresh adds.
        data::CDBFile directory(context.db());
        if (!directory.openById(entry->id))
            return kFailed;
        options.startDirectory = entry->id;
        options.domain = directory.m_Domain;
        const tools::OwnerAndGroup owner =
            tools::ownerForNewEntries(context.db(), options.domain, ownership);
        options.newOwner = owner.userId;
        options.newGroup = owner.groupId;
        // The warning is given only for System ownership, where a user id of zero means the domain
        // lacks the user that choice relies on.
        if (ownership == NewEntryOwnership::System && owner.userId == 0)
            context.note(QStringLiteral("The domain has no user \"system\": added entries "
                                        "belong to each directory's owner."));

        // Held until run returns, across the whole refresh. If it cannot be taken, the command
        // fails with busyText instead of starting a second refresh alongside another.
        const tools::CRefreshBusy busy;
        if (!busy.held()) {
            context.complain(tools::CRefreshRun::busyText());
            return kFailed;
        }
        return runRefresh(context, options);
    }

private:
    static int runRefresh(CCommandContext& context, const tools::RefreshOptions& options)
    {
        // The progress line is drawn only when stderr is a terminal. When output is redirected,
        // only messages, questions and the final record are written.
        CRunTerminal terminal(context, ::isatty(STDERR_FILENO) == 1);
        // The terminal is declared before run, which is given a reference to it. Destruction runs
        // in reverse, so the terminal outlives the run and the worker that writes to it.
        const CInterruptAsCancel interrupt;
        tools::CRefreshRun run(context.db(), terminal, options);
        // This thread only watches: it answers Ctrl-C within 50 ms however busy the
        // worker is.
        while (!run.progress().waitUntilClosed(std::chrono::milliseconds(40))) {
            if (interrupt.interrupted())
                run.progress().close();
            else
                terminal.showProgress(run.progress().text());
        }
        // Called only after the progress has closed, to collect the outcome the worker produced.
        const tools::RefreshOutcome outcome = run.wait();
        terminal.endProgress();
        // A run that ended in an error prints no counts, only the complaint.
        if (!outcome.error.isEmpty()) {
            context.complain(outcome.error);
            return kFailed;
        }
        COutputRecord record;
        record.add(QStringLiteral("Added"), QStringLiteral("added"), outcome.counts.added);
        record.add(QStringLiteral("Deleted"), QStringLiteral("deleted"), outcome.counts.deleted);
        record.add(QStringLiteral("Updated"), QStringLiteral("updated"), outcome.counts.updated);
        record.add(QStringLiteral("Directories added"), QStringLiteral("tree_changed"),
                   outcome.treeChanged);
        record.add(QStringLiteral("Cancelled"), QStringLiteral("cancelled"), outcome.cancelled);
        record.print(context.out(), context.json());
        context.out().flush();
        // A cancelled or stopped run still prints its counts, but exits with kFailed so callers
        // can tell it did not complete.
        return outcome.cancelled || outcome.stopped ? kFailed : kDone;
    }
};

// ---- autorefresh ---------------------------------------------------------------------

class CAutoRefreshCommand : public CCommand {
public:
    QString name() const override { return QStringLiteral("autorefresh"); }
    QString summary() const override
    {
        return QStringLiteral("Show or set how often the server refreshes every directory "
                              "below a root, and how.");
    }
    // Works only on the settings file, so no database needs to be open.
    bool needsDatabase() const override { return false; }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption({QStringLiteral("every"),
                          QStringLiteral("Minutes between runs, 0 to 1440; 0 turns it off. A "
                                         "running server starts counting anew within five "
                                         "seconds."),
                          QStringLiteral("MINUTES")});
        parser.addOption({QStringLiteral("add-new"),
                          QStringLiteral("Add entries for new host files (yes or no)."),
                          QStringLiteral("YES|NO")});
        parser.addOption({QStringLiteral("purge"),
                          QStringLiteral("Delete entries whose host file has gone (yes or no)."),
                          QStringLiteral("YES|NO")});
        parser.addOption({QStringLiteral("hidden"),
                          QStringLiteral("Also add hidden host files (yes or no)."),
                          QStringLiteral("YES|NO")});
        parser.addOption({QStringLiteral("system"),
                          QStringLiteral("Also add links, devices and pipes (yes or no)."),
                          QStringLiteral("YES|NO")});
        parser.addOption(ownerOption());
        parser.addOption(securityOption());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        settings::CSettingsStore store(context.settingsPath());
        // The current settings are loaded first, so any field without an option keeps its stored
        // value.
        AutoRefreshSettings s = AutoRefreshSettings::read(store);
        bool changed = false;
        if (parser.isSet(QStringLiteral("every"))) {
            bool ok = false;
            const int minutes = parser.value(QStringLiteral("every")).toInt(&ok);
            // Fails when the text is not a number or lies outside 0 to kMostMinutes. For example,
            // "90" gives 90, while "-5" and "abc" both raise a UsageError.
            if (!ok || minutes < 0 || minutes > AutoRefreshSettings::kMostMinutes)
                throw UsageError{QStringLiteral("--every takes minutes from 0 to 1440")};
            s.everyMinutes = minutes;
            changed = true;
        }
        // Pairs each yes/no option with the settings field it controls. yesNo converts the
        // option's text for the field.
        const std::pair<const char*, bool*> switches[] = {{"add-new", &s.addNew},
                                                          {"purge", &s.purgeMissing},
                                                          {"hidden", &s.includeHidden},
                                                          {"system", &s.includeSystem}};
        for (const auto& [option, value] : switches) {
            const QString name = QString::fromLatin1(option);
            if (parser.isSet(name)) {
                *value = yesNo(name, parser.value(name));
                changed = true;
            }
        }
        if (parser.isSet(ownerOption())) {
            s.ownership = ownershipOf(parser.value(ownerOption()));
            changed = true;
        }
        if (parser.isSet(securityOption())) {
            applySecurity(parser, s.bits);
            changed = true;
        }
        // The settings are written only when at least one option was given. A bare autorefresh
        // just shows the current settings.
        if (changed)
            s.write(store);

        // Printed after the write, so the record shows the values now in force.
        COutputRecord record;
        record.add(QStringLiteral("Every (minutes)"), QStringLiteral("every"), s.everyMinutes);
        record.add(QStringLiteral("Add new"), QStringLiteral("add_new"), s.addNew);
        record.add(QStringLiteral("Purge missing"), QStringLiteral("purge"), s.purgeMissing);
        record.add(QStringLiteral("Owner"), QStringLiteral("owner"),
                   s.ownership == NewEntryOwnership::System ? QStringLiteral("system")
                                                            : QStringLiteral("directory"));
        record.add(QStringLiteral("Hidden"), QStringLiteral("hidden"), s.includeHidden);
        record.add(QStringLiteral("System"), QStringLiteral("system"), s.includeSystem);
        record.add(QStringLiteral("Security"), QStringLiteral("security"), bitsText(s.bits));
        record.print(context.out(), context.json());
        return kDone;
    }
};

} // namespace

std::vector<std::unique_ptr<CCommand>> refreshCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CRefreshCommand>());
    return commands;
}

std::vector<std::unique_ptr<CCommand>> autoRefreshCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CAutoRefreshCommand>());
    return commands;
}

} // namespace wharfside::cli
