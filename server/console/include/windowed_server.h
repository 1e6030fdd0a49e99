#pragma once

#include "background_refresh_windows.h"
#include "console_library.h"
#include "message_box_prompter.h"

#include <memory>

namespace wharfside::console {

class CMainFrame;

// The console of the server in this process: its message boxes from the start, the
// main window once the server is set up, and the scheduled refresh's Refresh Status
// windows over it.
class CWindowedServer : public IServerConsole {
public:
    CWindowedServer();
    ~CWindowedServer() override;

    data::IPrompter& prompter() override { return m_prompter; }
    data::IPrompter& refreshPrompter() override { return m_refreshWindows.prompter(); }
    void open(ConsoleServer server) override;
    void followRefresh(tools::CRefreshProgress& progress, std::function<void()> cancel) override;
    void allSessionsEnded() override;
    void bringToFront() override;
    void close() override;

private:
    CMessageBoxPrompter m_prompter;
    // Outlives the window: a scheduled run under way asks through it until the server,
    // which goes after the window, has waited for the run.
    CBackgroundRefreshWindows m_refreshWindows;
    std::unique_ptr<CMainFrame> m_window;
};

} // namespace wharfside::console
