#include "listen_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace wharfside::engine {

CListenSocket::CListenSocket(AcceptHandler onAccept, QObject* parent)
    : QTcpServer(parent), m_onAccept(std::move(onAccept))
{
}

bool CListenSocket::start(int port, QString* error)
{
    if (isListening())
        close();
    // The socket is made by hand so the operator's messages can name the system's own
    // error code for each step.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int code = errno;
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            code = 0;
        else
            code = errno;
    }
    if (fd < 0 || code != 0) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("Failed to create socket for net port %1.  Error %2")
                         .arg(port)
                         .arg(code);
        return false;
    }
    // A queue of five drops connections in a burst (fifty clients logging in at once
    // saw greetings go missing), so the queue is as long as the system allows.
    if (::listen(fd, SOMAXCONN) != 0) {
        code = errno;
        ::close(fd);
        if (error)
            *error =
                QStringLiteral("Unable to listen on net port %1.  Error %2.").arg(port).arg(code);
        return false;
    }
    if (!setSocketDescriptor(fd)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("Unable to listen on net port %1.  Error %2.").arg(port).arg(0);
        return false;
    }
    return true;
}

void CListenSocket::incomingConnection(qintptr descriptor)
{
    m_onAccept(descriptor);
}

} // namespace wharfside::engine
