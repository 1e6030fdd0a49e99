#pragma once

#include "data_objects.h"
#include "prompter.h"
#include "server_host.h"
#include "settings_store.h"
#include "single_instance.h"

#include <memory>

namespace wharfside::console {
class IServerConsole;
}

namespace wharfside::host {

// Operator messages of a server without a window: standard error, which the journal
// keeps when systemd runs the service.
class CStderrMessages : public IOperatorMessages {
public:
    void show(const QString& text) override;
};

// Operator messages of the windowed program: modal message boxes.
class CPrompterMessages : public IOperatorMessages {
public:
    explicit CPrompterMessages(data::IPrompter& prompter) : m_prompter(prompter) {}
    void show(const QString& text) override { m_prompter.showMessage(text); }

private:
    data::IPrompter& m_prompter;
};

// What it means for the program when the database cannot be opened or the server
// cannot listen. With a console the operator reads the message and the program runs
// on, so the fault can be put right from there. Headless nobody reads it: the start
// fails, so that the service manager reports the failure and tries again, and the
// store's single-instance lock goes with the process.
enum class StartFailure { GoOn, EndTheProgram };

// Opens the shared connection from the Database, DBLogin and DBPassword settings and
// makes sure the domain "Default" exists. On any database error the operator sees
// "Missing or invalid database" and the result is empty.
std::unique_ptr<data::CDataObjects> openDatabase(const settings::CSettingsStore& settings,
                                                 IOperatorMessages& messages);

// Runs the server of an instance that holds the settings store's lock until it is
// asked to stop (SIGTERM or SIGINT), and returns the program's exit status: 0 after
// an orderly stop, 1 when a failed start-up step ended it under
// StartFailure::EndTheProgram. Needs a QCoreApplication.
//
// With `console` (and then a QApplication) the console's main window shows the
// server, the scheduled refresh's progress and questions go through the console, and
// the program ends when the window has closed.
//
// `headlessReason`, for a start that asked for the console but runs without one, says
// why, in the line that tells the port: "ftp: REASON: serving headless on port N".
int runServer(settings::CSettingsStore& settings, CSingleInstance& instance,
              IOperatorMessages& messages, StartFailure onFailure,
              console::IServerConsole* console = nullptr, const QString& headlessReason = {});

} // namespace wharfside::host
