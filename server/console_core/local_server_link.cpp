/*
 * Connects the monitoring windows straight to the in-process session directory. The connection
 * model follows the directory itself. Console text reaches the log through a directory watch that
 * the log owns. A spy log owns the spy watch that feeds it, so destroying either log also ends its
 * feed.
 */
#include "local_server_link.h"

#include "connection_table_model.h"
#include "directory_watch.h"
#include "spy_log.h"
#include "spy_watch.h"
#include "text_log.h"

namespace wharfside::console {

CLocalServerLink::CLocalServerLink(engine::CSessionDirectory& sessions,
                                   std::function<void()> reloadLogSwitches, QObject* parent)
    : IServerLink(parent), m_sessions(sessions), m_control(sessions),
      m_reload(std::move(reloadLogSwitches))
{
}

void CLocalServerLink::followConnections(monitor::CConnectionTableModel& model)
{
    model.follow(m_sessions);
}

void CLocalServerLink::followConsole(monitor::CConsoleLog& log)
{
    // With the log as its Qt parent, the watch is deleted together with the log.
    auto* watch = new monitor::CDirectoryWatch(m_sessions, monitor::CDirectoryWatch::Console, &log);
    connect(watch, &monitor::CDirectoryWatch::consoleText, &log, &monitor::CConsoleLog::addMessage);
}

monitor::CSpyLog* CLocalServerLink::spy(quint16 connectionId, QObject* parent)
{
    // A connection id with no entry in the directory gives no log at all.
    const std::optional<engine::CSessionDirectory::Entry> entry = m_sessions.entry(connectionId);
    if (!entry)
        return nullptr;
    auto* log = new monitor::CSpyLog(monitor::connectionDisplayName(*entry), parent);
    // The watch goes with the log and lets go of the session as it goes.
    auto* watch = new monitor::CSpyWatch(
        m_sessions, [log](engine::CSpyFeed::Batch batch) { log->apply(batch); }, log);
    // When attaching fails, deleting the log also deletes the watch it parents, so the caller gets
    // null and nothing is left behind.
    if (!watch->attach(connectionId)) {
        delete log;
        return nullptr;
    }
    return log;
}

} // namespace wharfside::console
