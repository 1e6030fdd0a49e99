#pragma once

#include "connection_info.h"
#include "server_context.h"
#include "session_handle.h"

#include <QThread>

namespace wharfside::engine {

// One control connection's thread: it looks up the client's host name if asked to,
// builds the session, hands it the socket and runs the session's event loop. When the
// loop ends the session is destroyed on this thread and the main window is told.
class CUserThread : public QThread {
    Q_OBJECT
public:
    // The connection is registered in the session directory already, under the handle.
    CUserThread(CServerContext& context, qintptr socketDescriptor, const ConnectionInfo& connection,
                SessionHandlePtr handle, QObject* parent = nullptr);
    ~CUserThread() override;

    quint16 connectionId() const { return m_connection.connectionId; }

protected:
    void run() override;

private:
    CServerContext& m_ctx;
    qintptr m_socketDescriptor;
    ConnectionInfo m_connection;
    SessionHandlePtr m_handle;
};

// The host name of an IPv4 or IPv6 address by reverse lookup; empty when there is none.
QString reverseLookup(const QString& address);

} // namespace wharfside::engine
