#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <functional>

namespace wharfside::data {

class CDataObjects;

// Action codes of the activity log, as stored in Log.ActionID.
enum LogAction : int {
    LogUpload = 1,
    LogDownload = 2,
    LogLogin = 3,
    LogLogout = 4,
    LogChmod = 5,
    LogChgrp = 6,
    LogChown = 7,
    LogKick = 8,
    LogConsole = 9,
    LogUmsg = 10,
    LogRename = 11,
    LogDelete = 12,
    // Written whatever the switches say: a ban is rare, and it is what explains to the
    // operator why a client is turned away.
    LogBan = 13,
};

// Writes one Log row per action, for the kinds the operator switched on. Sessions call
// write() from their own threads; the switch table is read without a lock (it changes
// one flag at a time, on the main thread).
class CActivityLog {
public:
    static constexpr int kActions = 12;

    explicit CActivityLog(CDataObjects* data = nullptr) : m_data(data) {}
    void setData(CDataObjects* data) { m_data = data; }

    // The setting name that switches each action on ("LogUPLOAD" for 1, ...).
    static QString switchName(int action);

    // Reloads the twelve switches through a reader of integer settings of the
    // "Settings" section (default 0: off).
    void loadSwitches(const std::function<int(const QString& name)>& readInt);
    void setSwitch(int action, bool on);
    bool isOn(int action) const;

    // Writes a row when the action's switch is on; otherwise returns at once, taking
    // no lock and touching no database. Database errors propagate to the caller.
    void write(qint32 userId, const QString& ip, int action, qint32 fileId,
               const QString& more = {});

private:
    CDataObjects* m_data;
    std::array<std::atomic<bool>, kActions + 1> m_switches{};
};

} // namespace wharfside::data
