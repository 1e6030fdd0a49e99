/*
 * Moves one data connection's bytes either straight through send and recv on a non-blocking socket
 * or through a CTlsChannel, and reports each call as one Result. The plain channel retries calls
 * interrupted by a signal and turns EAGAIN into a Wait for the matching direction. The TLS channel
 * forwards each call and translates the answer with fromTls. Its open runs the handshake and can
 * reject a client that did not resume the control connection's session.
 */
#include "data_channel.h"

#include "tls_channel.h"

#include <sys/socket.h>

#include <cerrno>

namespace wharfside::engine {

using tls::CTlsChannel;

namespace {

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// A positive count is Moved and zero is Closed. Any other count turns on the wait: Read or Write
// becomes a Wait in that direction, and None becomes Failed.
CDataChannel::Result fromTls(const CTlsChannel::Result& r)
{
    if (r.bytes > 0)
        return {CDataChannel::Outcome::Moved, r.bytes};
    if (r.bytes == 0)
        return {CDataChannel::Outcome::Closed};
    switch (r.wait) {
    case CTlsChannel::Wait::Read:
        return {CDataChannel::Outcome::Wait, 0, CDataChannel::Direction::Read};
    case CTlsChannel::Wait::Write:
        return {CDataChannel::Outcome::Wait, 0, CDataChannel::Direction::Write};
    case CTlsChannel::Wait::None:
        break;
    }
    return {CDataChannel::Outcome::Failed};
}

} // namespace

// Channels that cannot hand files to the kernel fail here. CDataSocket checks sendsFiles before
// taking this path.
CDataChannel::Result CDataChannel::sendFile(int, off_t, qsizetype)
{
    return {Outcome::Failed};
}

CDataChannel::Result CPlainDataChannel::send(const char* data, qsizetype size)
{
    for (;;) {
        // MSG_NOSIGNAL makes a peer that went away return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(m_socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n >= 0)
            return {Outcome::Moved, n};
        if (errno == EINTR)
            continue;
        if (wouldBlock(errno))
            return {Outcome::Wait, 0, Direction::Write};
        return {Outcome::Failed};
    }
}

CDataChannel::Result CPlainDataChannel::receive(char* buffer, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, static_cast<size_t>(size), 0);
        if (n > 0)
            return {Outcome::Moved, n};
        // A zero from recv means the peer closed its end in order.
        if (n == 0)
            return {Outcome::Closed};
        if (errno == EINTR)
            continue;
        if (wouldBlock(errno))
            return {Outcome::Wait, 0, Direction::Read};
        return {Outcome::Failed};
    }
}

CTlsDataChannel::CTlsDataChannel(const tls::CTlsContext& context, const QByteArray& sessionContext,
                                 bool requireResumption, int socket)
    : m_tls(std::make_unique<CTlsChannel>(context, sessionContext, socket)),
      m_requireResumption(requireResumption)
{
}

CTlsDataChannel::~CTlsDataChannel() = default;

CDataChannel::Result CTlsDataChannel::open()
{
    const Result r = fromTls(m_tls->handshake());
    // A handshake that ends with the connection closed never readied the channel, so it counts as
    // a failure.
    if (r.outcome == Outcome::Closed)
        return {Outcome::Failed};
    // Resumption is judged only once the handshake has completed. The flag lets CDataSocket answer
    // with kSessionNotResumed instead of kCantOpen.
    if (r.outcome == Outcome::Moved && m_requireResumption && !m_tls->resumedSession()) {
        m_refusedResumption = true;
        return {Outcome::Failed};
    }
    return r;
}

CDataChannel::Result CTlsDataChannel::send(const char* data, qsizetype size)
{
    return fromTls(m_tls->write(data, static_cast<size_t>(size)));
}

CDataChannel::Result CTlsDataChannel::receive(char* buffer, qsizetype size)
{
    return fromTls(m_tls->read(buffer, static_cast<size_t>(size)));
}

bool CTlsDataChannel::holdsReceived() const
{
    return m_tls->holdsReceived();
}

bool CTlsDataChannel::sendsFiles() const
{
    return m_tls->kernelSends();
}

CDataChannel::Result CTlsDataChannel::sendFile(int fd, off_t offset, qsizetype size)
{
    return fromTls(m_tls->sendFile(fd, offset, static_cast<size_t>(size)));
}

void CTlsDataChannel::finish()
{
    m_tls->close();
}

} // namespace wharfside::engine
