// Wharfside: the FTP server with its administration console. "ftp -s" runs the server
// headless, as a systemd service does; a start without "-s" shows the console in the
// same process when there is a desktop, and otherwise runs the same server in the
// foreground. A start with a desktop while a headless server holds the same settings
// store opens the console attached to that server. "ftp user add ..." and the other
// commands administer the database without starting the server.
#include "command_line.h"
#include "console_library.h"
#include "password_hash.h"
#include "resource_limits.h"
#include "single_instance.h"
#include "startup.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

using namespace wharfside;
namespace {

int hashPasswordCommand()
{
    // Reads one password from standard input and prints its stored form.
    std::string line;
    std::getline(std::cin, line);
    const QString hashed = data::passwords::hash(QString::fromStdString(line));
    if (hashed.isEmpty()) {
        std::fprintf(stderr, "ftp: the password could not be hashed\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(hashed));
    return 0;
}

// For scripts that must not touch the settings of a running server.
int isRunningCommand()
{
    const QString settings = settings::CSettingsStore::defaultPath();
    const bool running = host::CSingleInstance(settings).isHeldElsewhere();
    std::printf("Wharfside is %s for %s\n", running ? "running" : "not running",
                qPrintable(settings));
    return running ? 0 : 1;
}

void usage(std::FILE* out, const char* argv0)
{
    // The installed program is called wharfside, the build output ftp.
    const std::string name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdString();
    const std::pair<std::string, const char*> lines[] = {
        {" [-s]", "run the server (-s: as a headless service)"},
        {" --hash-password", "read a password on stdin, print its hash"},
        {" --is-running", "exit 0 when a server runs for this settings store, 1 when none does"},
        {" --help", "show this help"},
        {" --version", "print the version"},
        {" help", "list the administration commands"},
        {" COMMAND ...", "run one (user add, dir attach, ...)"},
    };
    for (size_t i = 0; i < std::size(lines); ++i)
        std::fprintf(out, "%s%-*s %s\n", i == 0 ? "usage: " : "       ",
                     static_cast<int>(name.size()) + 17, (name + lines[i].first).c_str(),
                     lines[i].second);
}

// The windowed console for a start without -s, when there is a desktop to show it on.
// Without its library the server runs in the foreground as it does without a desktop.
console::IConsoleLibrary* loadConsole()
{
    if (!console::hasDisplay())
        return nullptr;
    QString error;
    console::IConsoleLibrary* library = console::loadConsoleLibrary(&error);
    if (!library)
        std::fprintf(stderr, "ftp: the console cannot be shown: %s\n", qPrintable(error));
    return library;
}

// An administration command: no server, no single-instance lock.
int commandLine(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const QString program = QFileInfo(args.takeFirst()).fileName();
    QTextStream out(stdout);
    QTextStream err(stderr);
    cli::CProcessTerminal terminal;
    return cli::runCommandLine(program, args, out, err, terminal);
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Without TZ the C library looks at /etc/localtime again (a stat) for every local
    // time conversion, and a listing, a refresh or a report makes some for each row.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (cli::isCommandLine(args))
        return commandLine(argc, argv);
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        usage(stdout, argv[0]);
        return 0;
    }
    if (first == "--hash-password")
        return hashPasswordCommand();
    if (argc == 2 && first == "--is-running")
        return isRunningCommand();
    if (argc > 2 || (argc == 2 && first != "-s")) {
        usage(stderr, argv[0]);
        return 2;
    }
    const bool headless = argc == 2;
    // Qt's own event dispatcher is leaner per thread than the GLib one, which matters
    // with one thread per session.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    host::raiseFileDescriptorLimit();
    console::IConsoleLibrary* const windows = headless ? nullptr : loadConsole();
    const bool windowed = windows != nullptr;
    const std::unique_ptr<QCoreApplication> app =
        windowed ? windows->createApplication(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Wharfside"));

    settings::CSettingsStore settings;
    host::CSingleInstance instance(settings.path());
    if (!instance.acquire()) {
        if (!instance.errorString().isEmpty()) {
            std::fprintf(stderr, "ftp: %s\n", qPrintable(instance.errorString()));
            return 1;
        }
        // A headless server gets this console attached to it instead.
        if (windowed) {
            if (const std::optional<int> status = windows->runAttachedConsole(settings))
                return *status;
        }
        instance.notifyFirst();
        std::fprintf(stderr, "ftp: Wharfside is already running for %s\n",
                     qPrintable(settings.path()));
        return 0;
    }

    // Headless, a start that cannot serve must fail where systemd sees it; the console
    // keeps running so the operator can mend the settings from there.
    if (windowed) {
        const std::unique_ptr<console::IServerConsole> serverConsole =
            windows->createServerConsole();
        host::CPrompterMessages messages(serverConsole->prompter());
        return host::runServer(settings, instance, messages, host::StartFailure::GoOn,
                               serverConsole.get());
    }
    // A start that would have shown the console says why it serves headless instead, so
    // that nobody takes a quiet terminal for a hung program.
    QString headlessReason;
    if (!headless) {
        headlessReason = console::hasDisplay()
                             ? QStringLiteral("the console cannot be shown")
                             : QStringLiteral("no display to show the console on "
                                              "(DISPLAY and WAYLAND_DISPLAY are unset)");
    }
    host::CStderrMessages messages;
    return host::runServer(settings, instance, messages,
                           headless ? host::StartFailure::EndTheProgram : host::StartFailure::GoOn,
                           nullptr, headlessReason);
}
