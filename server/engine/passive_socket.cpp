#include "passive_socket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace wharfside::engine {

std::unique_ptr<CPassiveSocket> CPassiveSocket::listenOn(const QString& localAddress,
                                                         AcceptHandler onAccept,
                                                         FailureHandler onFailure)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, localAddress.toLatin1().constData(), &sa.sin_addr) != 1)
        return nullptr;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd.get(), 1) != 0)
        return nullptr;
    socklen_t length = sizeof sa;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return nullptr;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return std::unique_ptr<CPassiveSocket>(
        new CPassiveSocket(std::move(fd), QString::fromLatin1(text), ntohs(sa.sin_port),
                           std::move(onAccept), std::move(onFailure)));
}

CPassiveSocket::CPassiveSocket(UniqueFd fd, QString address, quint16 port, AcceptHandler onAccept,
                               FailureHandler onFailure)
    : m_fd(std::move(fd)), m_address(std::move(address)), m_port(port),
      m_onAccept(std::move(onAccept)), m_onFailure(std::move(onFailure))
{
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CPassiveSocket::onAcceptable);
}

CPassiveSocket::~CPassiveSocket()
{
    stop();
}

void CPassiveSocket::stop()
{
    // Disabled, not deleted: this may run inside the notifier's own signal.
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_fd.reset();
}

void CPassiveSocket::onAcceptable()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    UniqueFd connection(::accept4(m_fd.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection) {
        // The waiting connection stays queued, and the listener stays readable: going
        // on would take the session's thread round this event without end.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            stop();
            if (m_onFailure)
                m_onFailure();
        }
        return; // otherwise gone before we took it; the next one gets its own event
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    m_onAccept(std::move(connection), QString::fromLatin1(text));
}

} // namespace wharfside::engine
