#include "passive_socket.h"

#include "socket_address.h"

#include <QRandomGenerator>
#include <QSocketNotifier>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace wharfside::engine {

std::unique_ptr<CPassiveSocket> CPassiveSocket::listenOn(const QString& localAddress,
                                                         PortRange range, AcceptHandler onAccept,
                                                         FailureHandler onFailure, quint32 scopeId)
{
    sockaddr_storage sa{};
    socklen_t length = 0;
    if (!toSockaddr(localAddress, 0, sa, length, scopeId))
        return nullptr;
    UniqueFd fd(::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    if (!bindInRange(fd.get(), sa, length, range) || ::listen(fd.get(), 1) != 0)
        return nullptr;
    QString address;
    int port = 0;
    if (!socketAddress(fd.get(), false, &address, &port))
        return nullptr;
    return std::unique_ptr<CPassiveSocket>(
        new CPassiveSocket(std::move(fd), address, static_cast<quint16>(port), std::move(onAccept),
                           std::move(onFailure)));
}

bool CPassiveSocket::bindInRange(int fd, sockaddr_storage& sa, socklen_t length, PortRange range)
{
    const auto bindTo = [&](quint16 port) {
        if (sa.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(sa).sin6_port = htons(port);
        else
            reinterpret_cast<sockaddr_in&>(sa).sin_port = htons(port);
        return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), length) == 0;
    };
    if (range.isAny())
        return bindTo(0);
    // A port of a small range is soon taken again; the connections it accepted before
    // (waiting out their close) must not keep it.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Each port of the range once at most, from a random one on, so that sessions
    // spread over the range instead of all racing for its first ports. A range with
    // none free ends after one pass: the client gets 425, never a wait.
    const int first = range.low();
    const int count = range.high() - first + 1;
    if (count <= 0)
        return false; // a range upside down has no port at all
    const int start = QRandomGenerator::global()->bounded(count);
    for (int i = 0; i < count; ++i) {
        if (bindTo(static_cast<quint16>(first + (start + i) % count)))
            return true;
        if (errno != EADDRINUSE)
            return false;
    }
    return false;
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
    sockaddr_storage peer{};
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
    QString address;
    if (!addressText(peer, &address, nullptr))
        return;
    m_onAccept(std::move(connection), address);
}

} // namespace wharfside::engine
