/*
 * Keeps an on/off switch for each kind of logged action and writes log rows through the shared
 * writer that m_data supplies. loadSwitches reads each switch by its switchName; write drops
 * actions that are off.
 */
#include "activity_log.h"

#include "data_objects.h"
#include "record_access.h"

#include <mutex>

namespace wharfside::data {

QString CActivityLog::switchName(int action)
{
    // Indexed by action number; slot 0 is unused, so valid actions run from 1 to kActions.
    static const char* const names[kActions + 1] = {
        "",         "LogUPLOAD", "LogDOWNLOAD", "LogLOGIN", "LogLOGOUT", "LogCHMOD", "LogCHGRP",
        "LogCHOWN", "LogKICK",   "LogCONSOLE",  "LogUMSG",  "LogRENAME", "LogDELETE"};
    if (action < 1 || action > kActions)
        return {};
    return QString::fromLatin1(names[action]);
}

void CActivityLog::loadSwitches(const std::function<int(const QString& name)>& readInt)
{
    m_switches[0] = false;
    for (int action = 1; action <= kActions; ++action)
        m_switches[static_cast<size_t>(action)] = readInt(switchName(action)) != 0;
}

void CActivityLog::setSwitch(int action, bool on)
{
    if (action >= 1 && action <= kActions)
        m_switches[static_cast<size_t>(action)] = on;
}

bool CActivityLog::isOn(int action) const
{
    if (action == LogBan)
        return true;
    return action >= 1 && action <= kActions && m_switches[static_cast<size_t>(action)];
}

void CActivityLog::write(qint32 userId, const QString& ip, int action, qint32 fileId,
                         const QString& more)
{
    if (!isOn(action) || !m_data)
        return;
    // The writer record is shared, so the lock is held from addNew to update; a failed update is
    // cancelled before rethrowing so the writer is not left mid-add.
    std::lock_guard lock(m_data->logLock());
    CDBLog& rs = m_data->logWriter();
    rs.addNew();
    rs.m_ActionID = action;
    rs.m_UserID = userId;
    rs.m_TimeStamp = currentTimeToTheSecond();
    rs.m_OtherUserID = 0;
    rs.m_FileID = fileId;
    rs.m_More = more.left(255);
    rs.m_IP = ip;
    try {
        rs.update();
    } catch (...) {
        rs.cancelUpdate();
        throw;
    }
}

} // namespace wharfside::data
