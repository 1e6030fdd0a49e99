#pragma once

#include "console_server.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wharfside::data {
class IPrompter;
}
namespace wharfside::tools {
class CRefreshProgress;
}

namespace wharfside::console {

// The console of the server running in this process, as the start-up drives it. It
// exists before the server, so that a start-up failure reaches the operator in a
// message box; its window opens once the server is set up and goes before the server.
// GUI thread only, unless said otherwise.
class IServerConsole {
public:
    virtual ~IServerConsole() = default;

    // Message boxes, over the window once it is open.
    virtual data::IPrompter& prompter() = 0;
    // For the scheduled refresh, on its own thread: asks through the message boxes on
    // the GUI thread and waits for the answer.
    virtual data::IPrompter& refreshPrompter() = 0;
    // Opens the main window on the server, and the splash window over it. The
    // application quits once the window has closed.
    virtual void open(ConsoleServer server) = 0;
    // On the scheduled refresh's thread as each directory's refresh begins: a Refresh
    // Status window over the main window, whose Cancel calls `cancel` on the GUI thread.
    virtual void followRefresh(tools::CRefreshProgress& progress, std::function<void()> cancel) = 0;
    // The server has no session left after an exit, or was stopped from outside (a
    // signal): the window closes now.
    virtual void allSessionsEnded() = 0;
    // A second start asked this instance to show itself.
    virtual void bringToFront() = 0;
    // Closes the window for good, before the server goes. No Refresh Status window
    // opens any more, and a question of the scheduled refresh that waits for the GUI
    // thread is answered Cancel, so the server can wait for that run.
    virtual void close() = 0;
};

// The windowed console: the one part of the program that uses Qt Widgets and Qt Gui,
// built as a library of its own that only a windowed start loads, so that a headless
// server and the command line never map those libraries.
class IConsoleLibrary {
public:
    virtual ~IConsoleLibrary() = default;

    // The application object of a windowed start. The program, not the last window,
    // decides when it ends: a message box shown before the main window exists must not
    // end it.
    virtual std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) = 0;
    // A windowed start that finds the settings store held by a running server asks that
    // server, through its admin channel, to show itself. A server with a window of its
    // own brings it to the front and the start ends (status 0). A headless one cannot:
    // the console then opens attached to it and runs until its window closes, leaving
    // the server running. None when the server's channel cannot be reached (the caller
    // falls back on the single-instance notice). Needs the application object.
    virtual std::optional<int> runAttachedConsole(settings::CSettingsStore& settings) = 0;
    // The console of a server about to start in this process.
    virtual std::unique_ptr<IServerConsole> createServerConsole() = 0;
};

// Whether there is a desktop to show the console on: $DISPLAY or $WAYLAND_DISPLAY, or
// a platform chosen through QT_QPA_PLATFORM (offscreen in tests and screenshots).
bool hasDisplay();

// The console library's file: in the folder that lies where the build and the
// installation put it, relative to the running program.
QString consoleLibraryPath();

// Loads the console library once; later calls return the same. Null when it cannot be
// loaded, with the reason in `error`. Works before any application object exists.
IConsoleLibrary* loadConsoleLibrary(QString* error);

} // namespace wharfside::console

#define WHARFSIDE_CONSOLE_LIBRARY_IID "com.corvane.Wharfside.ConsoleLibrary/1"
Q_DECLARE_INTERFACE(wharfside::console::IConsoleLibrary, WHARFSIDE_CONSOLE_LIBRARY_IID)
