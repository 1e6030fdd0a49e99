#pragma once

#include <QObject>

namespace wharfside::monitor {
class CConnectionTableModel;
class CConsoleLog;
class CSpyLog;
class ISessionControl;
} // namespace wharfside::monitor

namespace wharfside::console {

// The server whose sessions the console's monitoring windows show: the one running in
// this process, or a headless one reached through its admin channel. Windows ask it to
// keep their models in step and hand it their orders; what they show and what the
// orders mean is the same either way. Main thread only.
class IServerLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the server runs in another process (the console only watches it).
    virtual bool isAttached() const = 0;

    // Fills the model with the connection table and keeps it in step while the model
    // lives.
    virtual void followConnections(monitor::CConnectionTableModel& model) = 0;
    // Passes every console message to the log while the log lives.
    virtual void followConsole(monitor::CConsoleLog& log) = 0;
    // A log that follows one connection's traffic, owned by `parent`; destroying it
    // lets go of the connection. Null when there is no such connection (any more).
    virtual monitor::CSpyLog* spy(quint16 connectionId, QObject* parent) = 0;

    virtual monitor::ISessionControl& sessionControl() = 0;
    // The server reads its activity-log switches again.
    virtual void reloadLogSwitches() = 0;

signals:
    // The server can no longer be reached: what the windows show stops changing.
    void serverGone();
};

} // namespace wharfside::console
