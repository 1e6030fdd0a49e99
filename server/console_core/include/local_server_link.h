/*
 * Serves the monitoring windows from the session directory of the server in this process. Session
 * orders go to a session control built on that same directory. Reloading the log switches calls
 * the function handed to the constructor.
 */
#pragma once

#include "server_link.h"
#include "session_operations.h"

#include <functional>

namespace wharfside::engine {
class CSessionDirectory;
}

namespace wharfside::console {

// The server of this process: its session directory directly.
class CLocalServerLink : public IServerLink {
    Q_OBJECT
public:
    CLocalServerLink(engine::CSessionDirectory& sessions, std::function<void()> reloadLogSwitches,
                     QObject* parent = nullptr);

    // False: the server runs in this very process, so the console does more than watch it.
    bool isAttached() const override { return false; }
    void followConnections(monitor::CConnectionTableModel& model) override;
    void followConsole(monitor::CConsoleLog& log) override;
    monitor::CSpyLog* spy(quint16 connectionId, QObject* parent) override;
    monitor::ISessionControl& sessionControl() override { return m_control; }
    void reloadLogSwitches() override { m_reload(); }

private:
    engine::CSessionDirectory& m_sessions;
    monitor::CLocalSessionControl m_control;
    std::function<void()> m_reload;
};

} // namespace wharfside::console
