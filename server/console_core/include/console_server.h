#pragma once

#include "activity_log.h"
#include "session_directory.h"
#include "settings_store.h"
#include "systemd_service.h"

#include <functional>

namespace wharfside::console {

// What the console needs of the server running in the same process.
struct ConsoleServer {
    settings::CSettingsStore& settings;
    engine::CSessionDirectory& sessions;
    data::CActivityLog& activityLog;
    // Closes the listener and ends every session; allSessionsEnded() follows once the
    // connection table is empty.
    std::function<void()> endAllSessions;
    // Where the Service page works (the machine itself unless a test says otherwise).
    CSystemdService::Options service;
    // Counts the next scheduled refresh from now: the Auto-Refresh window was accepted.
    std::function<void()> rescheduleAutoRefresh;
};

} // namespace wharfside::console
