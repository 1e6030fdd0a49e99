/*
 * Runs one control session on its own thread. It optionally looks up the client's host name first,
 * then attaches a control socket to the accepted descriptor and runs the thread's event loop until
 * the session ends. Last, it removes the session's row from the directory.
 */
#include "user_thread.h"

#include "control_socket.h"
#include "socket_address.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wharfside::engine {

QString reverseLookup(const QString& address)
{
    sockaddr_storage sa{};
    socklen_t length = 0;
    if (!toSockaddr(address, 0, sa, length))
        return {};
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address that has no name fail, so hostName is left empty rather than
    // holding the numeric address.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), length, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return QString::fromLocal8Bit(host);
}

CUserThread::CUserThread(CServerContext& context, qintptr socketDescriptor,
                         const ConnectionInfo& connection, SessionHandlePtr handle, QObject* parent)
    : QThread(parent), m_ctx(context), m_socketDescriptor(socketDescriptor),
      m_connection(connection), m_handle(std::move(handle))
{
    // Sessions need little stack; a small one keeps hundreds of threads cheap.
    setStackSize(1024 * 1024);
}

CUserThread::~CUserThread()
{
    // Blocks until run() returns, so the context, connection and handle that run() uses stay alive
    // while it runs.
    wait();
}

void CUserThread::run()
{
    if (m_ctx.settings.read(settings::key::Lookup) != 0) {
        m_connection.hostName = reverseLookup(m_connection.peerAddress);
        m_ctx.sessions.setHostName(m_connection.connectionId, m_connection.hostName);
    }
    {
        CControlSocket session(m_ctx, m_connection, m_handle);
        if (session.attach(m_socketDescriptor))
            exec();
        else
            ::close(static_cast<int>(m_socketDescriptor));
    }
    // The session is gone: its row goes, and the host collects this thread.
    m_ctx.sessions.remove(m_connection.connectionId);
}

} // namespace wharfside::engine
