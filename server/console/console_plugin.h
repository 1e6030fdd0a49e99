#pragma once

#include "console_library.h"

#include <QObject>

namespace wharfside::console {

// The entry of the windowed console library, which the program loads for a windowed
// start. Everything below the console it takes from the program itself, so there is
// one copy of each in the process.
class CConsolePlugin : public QObject, public IConsoleLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WHARFSIDE_CONSOLE_LIBRARY_IID)
    Q_INTERFACES(wharfside::console::IConsoleLibrary)
public:
    std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) override;
    std::optional<int> runAttachedConsole(settings::CSettingsStore& settings) override;
    std::unique_ptr<IServerConsole> createServerConsole() override;
};

} // namespace wharfside::console
