#pragma once

#include "admin_channel_client.h"
#include "server_link.h"

#include <QString>

namespace wharfside::console {

// A headless server of the same settings store, reached through its admin channel:
// each window that follows it has a channel connection of its own, and the orders go
// through one more.
class CAttachedServerLink : public IServerLink {
    Q_OBJECT
public:
    explicit CAttachedServerLink(QString settingsFile, QObject* parent = nullptr);

    // Connects the orders' channel; false when no server runs for the settings file.
    bool connectToServer();
    const QString& problem() const { return m_problem; }

    bool isAttached() const override { return true; }
    void followConnections(monitor::CConnectionTableModel& model) override;
    void followConsole(monitor::CConsoleLog& log) override;
    monitor::CSpyLog* spy(quint16 connectionId, QObject* parent) override;
    monitor::ISessionControl& sessionControl() override { return m_control; }
    void reloadLogSwitches() override;

private:
    void lost(const QString& problem);

    QString m_settingsFile;
    monitor::CAdminChannelClient m_control;
    QString m_problem;
};

} // namespace wharfside::console
