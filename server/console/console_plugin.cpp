/*
 * Implements the console library interface by forwarding application creation and attached-console
 * runs to the free functions of the same names, and by handing out a new windowed server console
 * on each request.
 */
#include "console_plugin.h"

#include "attached_console.h"
#include "console_application.h"
#include "windowed_server.h"

namespace wharfside::console {

std::unique_ptr<QCoreApplication> CConsolePlugin::createApplication(int& argc, char** argv)
{
    return console::createApplication(argc, argv);
}

std::optional<int> CConsolePlugin::runAttachedConsole(settings::CSettingsStore& settings)
{
    return console::runAttachedConsole(settings);
}

std::unique_ptr<IServerConsole> CConsolePlugin::createServerConsole()
{
    return std::make_unique<CWindowedServer>();
}

} // namespace wharfside::console
