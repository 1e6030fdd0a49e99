#include "signal_watcher.h"

#include <QByteArray>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace wharfside::host {
namespace {

// The write end for the handler; -1 while no watcher lives. Lock-free, so the handler
// may read it.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int signo)
{
    const int savedErrno = errno; // the interrupted code may be looking at errno
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signo);
        // Non-blocking: when the pipe is full, enough stop requests are queued already.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct CSignalWatcher::Previous {
    struct sigaction term {};
    struct sigaction intr {};
    struct sigaction hup {};
};

CSignalWatcher::CSignalWatcher(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    int expected = -1;
    if (!g_writeFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::logic_error("only one CSignalWatcher may exist at a time");
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];

    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CSignalWatcher::drain);

    m_previous = std::make_unique<Previous>();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls go on: the stop is handled on the event loop, not by
    // failing whatever call happened to be running.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &m_previous->term);
    ::sigaction(SIGINT, &sa, &m_previous->intr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, &m_previous->hup);
}

CSignalWatcher::~CSignalWatcher()
{
    // Handlers first, so nothing writes to the socket pair once it is closed.
    ::sigaction(SIGTERM, &m_previous->term, nullptr);
    ::sigaction(SIGINT, &m_previous->intr, nullptr);
    ::sigaction(SIGHUP, &m_previous->hup, nullptr);
    g_writeFd.store(-1);
    m_notifier.reset();
    ::close(m_readFd);
    ::close(m_writeFd);
}

void CSignalWatcher::drain()
{
    QByteArray received;
    char buffer[16];
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: all read
        received.append(buffer, n);
    }
    // A slot may well delete the watcher on the way out.
    const QPointer<CSignalWatcher> self(this);
    for (const char byte : std::as_const(received)) {
        emit stopRequested(static_cast<unsigned char>(byte));
        if (!self)
            return;
    }
}

} // namespace wharfside::host
