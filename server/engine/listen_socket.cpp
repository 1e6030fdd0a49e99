#include "listen_socket.h"

#include <QSocketNotifier>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wharfside::engine {

namespace {

// At most this many connections are taken in one turn of the event loop, so that a
// burst of clients does not hold up the sessions' ends and the timer.
constexpr int kAcceptsPerEvent = 64;

// Errors that belong to the one connection that was waiting (Linux hands a pending
// connection's network error to accept): the next one may do fine.
bool connectionsOwnError(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM: // a firewall rule refused it
        return true;
    default:
        return false;
    }
}

} // namespace

CListenSocket::CListenSocket(AcceptHandler onAccept, QObject* parent)
    : QObject(parent), m_onAccept(std::move(onAccept))
{
    m_resume.setSingleShot(true);
    m_resume.setInterval(kAcceptPauseMs);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

CListenSocket::~CListenSocket()
{
    close();
}

void CListenSocket::close()
{
    m_resume.stop();
    m_notifier.reset();
    m_fd.reset();
    m_port = 0;
    m_paused = false;
}

bool CListenSocket::start(int port, QString* error, Family family, int* errorCode)
{
    close();
    // The socket is made by hand so the operator's messages can name the system's own
    // error code for each step.
    const int domain = family == Family::IPv6 ? AF_INET6 : AF_INET;
    data::UniqueFd fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int code = errno;
    if (fd) {
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (family == Family::IPv6) {
            // IPv6 only, whatever the system's default: IPv4 clients have a listener of
            // their own, and this one must not take its port from it.
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_addr = in6addr_any;
            sa.sin6_port = htons(static_cast<uint16_t>(port));
            code = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_ANY);
            sa.sin_port = htons(static_cast<uint16_t>(port));
            code = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
        }
    }
    if (!fd || code != 0) {
        if (error)
            *error = QStringLiteral("Failed to create socket for net port %1.  Error %2")
                         .arg(port)
                         .arg(code);
        if (errorCode)
            *errorCode = code;
        return false;
    }
    // A queue of five drops connections in a burst (fifty clients logging in at once
    // saw greetings go missing), so the queue is as long as the system allows.
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        if (errorCode)
            *errorCode = errno;
        if (error)
            *error =
                QStringLiteral("Unable to listen on net port %1.  Error %2.").arg(port).arg(errno);
        return false;
    }
    m_fd = std::move(fd);
    m_port = static_cast<quint16>(port);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CListenSocket::acceptWaiting);
    return true;
}

void CListenSocket::acceptWaiting()
{
    for (int taken = 0; taken < kAcceptsPerEvent && m_fd;) {
        // Blocking, as a session's socket expects to be handed; it sets its own mode.
        const int fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            if (m_paused) {
                qWarning("Accepting connections again");
                m_paused = false;
            }
            ++taken;
            m_onAccept(fd); // may close this socket (a shutdown), which ends the loop
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (!connectionsOwnError(errno)) {
            pause(errno);
            return;
        }
    }
}

void CListenSocket::pause(int error)
{
    // Out of descriptors (EMFILE, ENFILE), buffers or memory: the listener stays
    // readable, and taking the event again at once would only spin.
    if (!m_paused) {
        qWarning("Cannot accept connections (%s); trying again every %d ms", std::strerror(error),
                 kAcceptPauseMs);
        m_paused = true;
    }
    m_notifier->setEnabled(false);
    m_resume.start();
}

} // namespace wharfside::engine
