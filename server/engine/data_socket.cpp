#include "data_socket.h"

#include "socket_address.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/stat.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace wharfside::engine {

namespace {

// One event handler moves at most this much before it lets the session's other events
// (an ABOR on the control connection, say) have their turn.
constexpr qint64 kBytesPerEvent = 8 * 1024 * 1024;

void ignoreWriteSignals()
{
    // A client that goes away mid-transfer must cost a 426, not the process. Every send
    // here says MSG_NOSIGNAL; this covers whatever else writes to a closed socket. An
    // upload past the process's file-size limit (a service's LimitFSIZE) likewise ends
    // as a full disk does, with 553, instead of ending every session.
    static std::once_flag once;
    std::call_once(once, [] {
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGXFSZ, SIG_IGN);
    });
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

std::unique_ptr<CDataSocket> CDataSocket::connectTo(const QString& localAddress,
                                                    const QString& address, quint16 port,
                                                    Events events, quint32 scopeId)
{
    ignoreWriteSignals();
    sockaddr_storage local{}, remote{};
    socklen_t localLength = 0, remoteLength = 0;
    if (!toSockaddr(address, port, remote, remoteLength, scopeId))
        return nullptr;
    UniqueFd fd(::socket(remote.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    if (!localAddress.isEmpty()) {
        if (!toSockaddr(localAddress, 0, local, localLength, scopeId) ||
            local.ss_family != remote.ss_family ||
            ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), localLength) != 0)
            return nullptr;
    }
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), remoteLength) != 0 &&
        errno != EINPROGRESS)
        return nullptr;
    return std::unique_ptr<CDataSocket>(new CDataSocket(std::move(fd), true, std::move(events)));
}

CDataSocket::CDataSocket(UniqueFd connected, Events events)
    : CDataSocket(std::move(connected), false, std::move(events))
{
}

CDataSocket::CDataSocket(UniqueFd fd, bool connecting, Events events)
    : m_socket(std::move(fd)), m_channel(std::make_unique<CPlainDataChannel>(m_socket.get())),
      m_events(std::move(events)), m_connecting(connecting)
{
    ignoreWriteSignals();
    m_readNotifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Write);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &CDataSocket::onReadable);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &CDataSocket::onWritable);
    updateNotifiers();
}

CDataSocket::~CDataSocket()
{
    shutdown();
}

void CDataSocket::shutdown()
{
    // The notifiers stop watching before the descriptor closes. They are only disabled,
    // not deleted: this may run inside one of their own signals.
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
    }
    if (m_rateWait)
        m_rateWait->stop();
    m_channel.reset();
    m_socket.reset();
    m_file = {};
    m_buffer.reset();
    m_text.clear();
}

// Either half may come first: the hand-over or the connection. The pumps run from the
// notifiers once both are there, so a hand-over never moves data from inside the
// command that made it.
void CDataSocket::updateNotifiers()
{
    if (!m_socket)
        return;
    bool read = false, write = false;
    if (m_connecting) {
        write = true; // the connection's outcome
    } else if (m_opening && m_mode != Mode::None) {
        // The handshake starts with the transfer: a client sends its hello once it has
        // the 150 reply.
        read = m_wait != CDataChannel::Direction::Write;
        write = !read;
    } else {
        switch (m_mode) {
        case Mode::None:
            read = !m_dataBeforeSetup; // notices a close; early data waits in the socket
            break;
        case Mode::Upload:
            read = !m_heldByRate;
            break;
        case Mode::Text:
        case Mode::Download:
            read = true; // notices a close
            write = !m_heldByRate;
            break;
        }
        // TLS may need the other direction to go on; a transfer held by its speed limit
        // waits for its timer either way.
        if (m_mode != Mode::None && m_wait && !m_heldByRate)
            (*m_wait == CDataChannel::Direction::Read ? read : write) = true;
    }
    m_readNotifier->setEnabled(read);
    m_writeNotifier->setEnabled(write);
}

void CDataSocket::limitRate(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0) {
        m_limiter.reset();
        return;
    }
    m_limiter.emplace(bytesPerSecond, CRateLimiter::Clock::now());
    if (!m_rateWait) {
        m_rateWait = std::make_unique<QTimer>();
        m_rateWait->setSingleShot(true);
        m_rateWait->setTimerType(Qt::PreciseTimer);
        connect(m_rateWait.get(), &QTimer::timeout, this, [this] {
            m_heldByRate = false;
            updateNotifiers();
        });
    }
}

qint64 CDataSocket::rateAllowance(qint64 wanted)
{
    if (!m_limiter)
        return wanted;
    const qint64 allowed = m_limiter->allowance(wanted, CRateLimiter::Clock::now());
    if (allowed == 0) {
        m_heldByRate = true;
        updateNotifiers();
        m_rateWait->start(m_limiter->wait());
    }
    return allowed;
}

void CDataSocket::spendAllowance(qint64 bytes)
{
    if (m_limiter && bytes > 0)
        m_limiter->spend(bytes);
}

void CDataSocket::protect(const tls::CTlsContext& context, const QByteArray& sessionContext,
                          bool requireResumption)
{
    m_channel = std::make_unique<CTlsDataChannel>(context, sessionContext, requireResumption,
                                                  m_socket.get());
    m_opening = true;
    updateNotifiers();
}

void CDataSocket::setWait(std::optional<CDataChannel::Direction> direction)
{
    if (m_wait == direction)
        return;
    m_wait = direction;
    updateNotifiers();
}

void CDataSocket::openChannel()
{
    const CDataChannel::Result r = m_channel->open();
    switch (r.outcome) {
    case CDataChannel::Outcome::Moved:
        m_opening = false;
        m_wait.reset();
        updateNotifiers();
        return;
    case CDataChannel::Outcome::Wait:
        m_wait = r.wait;
        updateNotifiers();
        return;
    case CDataChannel::Outcome::Closed:
    case CDataChannel::Outcome::Failed:
        break;
    }
    const auto* tlsChannel = dynamic_cast<const CTlsDataChannel*>(m_channel.get());
    abort(tlsChannel && tlsChannel->refusedResumption() ? kSessionNotResumed : kCantOpen);
}

void CDataSocket::sendText(QByteArray text)
{
    m_mode = Mode::Text;
    m_text = std::move(text);
    m_textSent = 0;
    updateNotifiers();
}

void CDataSocket::sendFile(HostFile file, qint64 offset, qint64 recordedSize)
{
    m_mode = Mode::Download;
    m_file = std::move(file);
    m_fileOffset = offset > 0 ? offset : 0;
    m_recordedSize = recordedSize;
    struct stat status {};
    m_fileEnd = ::fstat(m_file.fd.get(), &status) == 0 ? status.st_size : 0;
    m_bytesMoved = 0;
    m_lastPercent = 0;
    updateNotifiers();
    m_buffer = std::make_unique<char[]>(kBufferSize);
    m_bufferUsed = m_bufferSent = 0;
    if (!m_connecting && !m_opening)
        sendFirstBytes();
}

void CDataSocket::sendFirstBytes()
{
    // The first bytes go at once, so they travel while the session does its
    // bookkeeping for the download. Whatever ends the transfer (the end of the file,
    // an error) is left to the notifier, which meets it again.
    const qint64 allowed = rateAllowance(kBufferSize);
    if (allowed == 0 || readChunk(allowed) <= 0)
        return;
    const ssize_t sent =
        ::send(m_socket.get(), m_buffer.get(), static_cast<size_t>(m_bufferUsed), MSG_NOSIGNAL);
    if (sent > 0)
        m_bufferSent = sent;
}

void CDataSocket::receiveFile(HostFile file)
{
    m_mode = Mode::Upload;
    m_file = std::move(file);
    m_bytesMoved = 0;
    m_lastKilobyte = 0;
    m_buffer = std::make_unique<char[]>(kBufferSize);
    updateNotifiers();
}

void CDataSocket::onWritable()
{
    if (!m_socket)
        return; // ended by a handler that ran before this one
    if (m_connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            abort(kCantOpen);
            return;
        }
        m_connecting = false;
        updateNotifiers();
        return;
    }
    if (m_opening) {
        if (m_mode != Mode::None)
            openChannel();
        return;
    }
    const Flow flow = m_mode == Mode::Text       ? pumpText()
                      : m_mode == Mode::Download ? pumpDownload()
                      : m_mode == Mode::Upload   ? pumpUpload()
                                                 : Flow::Wait;
    if (flow == Flow::Done)
        finish();
}

void CDataSocket::onReadable()
{
    if (!m_socket)
        return;
    if (m_opening && m_mode != Mode::None) {
        openChannel();
        return;
    }
    switch (m_mode) {
    case Mode::Upload:
        if (pumpUpload() == Flow::Done)
            finish();
        return;
    case Mode::None: {
        char probe;
        const ssize_t n = ::recv(m_socket.get(), &probe, 1, MSG_PEEK);
        if (n > 0) {
            // An upload's first bytes, before STOR: they stay in the socket until the
            // upload is handed over.
            m_dataBeforeSetup = true;
            updateNotifiers();
        } else if (n == 0 || !wouldBlock(errno)) {
            shutdown();
            if (m_events.lost)
                m_events.lost();
        }
        return;
    }
    case Mode::Text:
    case Mode::Download:
        // The client closing its end ends a listing or a download as done.
        if (!discardIncoming()) {
            finish();
            return;
        }
        // A send that waited for the peer's records (TLS) goes on now.
        if (m_wait == CDataChannel::Direction::Read) {
            setWait(std::nullopt);
            onWritable();
        }
        return;
    }
}

bool CDataSocket::discardIncoming()
{
    char scrap[512];
    for (;;) {
        const CDataChannel::Result r = m_channel->receive(scrap, sizeof scrap);
        if (r.outcome == CDataChannel::Outcome::Moved)
            continue;
        return r.outcome == CDataChannel::Outcome::Wait;
    }
}

CDataSocket::Flow CDataSocket::pumpText()
{
    return sendPending(m_text.constData(), m_text.size(), m_textSent);
}

CDataSocket::Flow CDataSocket::sendPending(const char* data, qsizetype size, qsizetype& sent)
{
    while (sent < size) {
        const CDataChannel::Result r = m_channel->send(data + sent, size - sent);
        if (r.outcome == CDataChannel::Outcome::Moved) {
            sent += r.bytes;
            continue;
        }
        if (r.outcome == CDataChannel::Outcome::Wait)
            setWait(r.wait == CDataChannel::Direction::Read ? std::optional(r.wait) : std::nullopt);
        else
            abort(kAborted);
        return Flow::Wait;
    }
    setWait(std::nullopt);
    return Flow::Done;
}

void CDataSocket::countRead(qint64 bytes)
{
    m_bytesMoved += bytes;
    if (m_recordedSize <= 0)
        return; // no percentage of nothing
    const int percent = static_cast<int>(m_bytesMoved * 100 / m_recordedSize);
    if (percent != m_lastPercent && percent <= 100 && m_events.downloadPercent)
        m_events.downloadPercent(percent);
    m_lastPercent = percent;
}

// Downloads are copied through the buffer rather than handed to sendfile: on loopback,
// segments that point into the page cache reach the client markedly slower once many
// downloads run at once, and a single one swings between fast and slow runs, while
// copied segments keep an even pace for one extra copy of CPU work.
CDataSocket::Flow CDataSocket::pumpDownload()
{
    if (m_channel->sendsFiles())
        return pumpFileDirect();
    for (qint64 budget = kBytesPerEvent; budget > 0;) {
        if (m_bufferSent == m_bufferUsed) {
            const qint64 allowed = rateAllowance(kBufferSize);
            if (allowed == 0)
                return Flow::Wait; // until the limit lets more go
            const ssize_t n = readChunk(allowed);
            if (n == 0)
                return Flow::Done;
            if (n < 0) {
                abort(kAborted);
                return Flow::Wait;
            }
        }
        const qsizetype before = m_bufferSent;
        if (sendPending(m_buffer.get(), m_bufferUsed, m_bufferSent) == Flow::Wait)
            return Flow::Wait; // the socket is full, or the transfer was aborted
        budget -= m_bufferSent - before;
    }
    return Flow::Wait;
}

// Where the kernel encrypts for the socket (kernel TLS) the file's pages go to it
// without passing through this process at all.
CDataSocket::Flow CDataSocket::pumpFileDirect()
{
    for (qint64 budget = kBytesPerEvent; budget > 0;) {
        if (m_fileOffset >= m_fileEnd)
            return Flow::Done;
        const qint64 allowed = rateAllowance(std::min(m_fileEnd - m_fileOffset, budget));
        if (allowed == 0)
            return Flow::Wait; // until the limit lets more go
        const CDataChannel::Result r =
            m_channel->sendFile(m_file.fd.get(), m_fileOffset, static_cast<qsizetype>(allowed));
        if (r.outcome == CDataChannel::Outcome::Wait)
            return Flow::Wait;
        if (r.outcome != CDataChannel::Outcome::Moved) {
            abort(kAborted);
            return Flow::Wait;
        }
        spendAllowance(r.bytes);
        m_fileOffset += r.bytes;
        budget -= r.bytes;
        countRead(r.bytes);
    }
    return Flow::Wait;
}

ssize_t CDataSocket::readChunk(qint64 most)
{
    ssize_t n;
    do
        n = ::pread(m_file.fd.get(), m_buffer.get(), static_cast<size_t>(most), m_fileOffset);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        spendAllowance(n);
        m_fileOffset += n;
        m_bufferUsed = n;
        m_bufferSent = 0;
        countRead(n);
    }
    return n;
}

CDataSocket::Flow CDataSocket::pumpUpload()
{
    const Flow flow = copyUpload();
    // One report per event at most: the count has moved on by whole kilobytes many
    // times over by then, and the main window only shows the latest.
    const qint64 kilobyte = m_bytesMoved / 1024;
    if (kilobyte != m_lastKilobyte && m_socket) {
        m_lastKilobyte = kilobyte;
        if (m_events.uploadProgress)
            m_events.uploadProgress(m_bytesMoved);
    }
    if (flow == Flow::Done)
        m_file = {}; // closed before the completion looks at it
    return flow;
}

ssize_t CDataSocket::writeAll(const char* data, qsizetype size)
{
    ssize_t written;
    do
        written = ::write(m_file.fd.get(), data, static_cast<size_t>(size));
    while (written < 0 && errno == EINTR);
    return written == size ? written : -1; // a short write means the disk is full
}

// Uploads are copied through the buffer rather than spliced through a pipe: on
// loopback, moving the received segments' pages ran markedly slower than reading them
// out, which frees the socket's memory at once.
CDataSocket::Flow CDataSocket::copyUpload()
{
    for (qint64 budget = kBytesPerEvent; budget > 0;) {
        const qint64 allowed = rateAllowance(kBufferSize);
        if (allowed == 0)
            return Flow::Wait; // the rest waits in the socket, which slows the client
        const CDataChannel::Result r = m_channel->receive(m_buffer.get(), allowed);
        if (r.outcome == CDataChannel::Outcome::Closed)
            return Flow::Done;
        if (r.outcome == CDataChannel::Outcome::Wait) {
            setWait(r.wait == CDataChannel::Direction::Write ? std::optional(r.wait)
                                                             : std::nullopt);
            return Flow::Wait;
        }
        if (r.outcome == CDataChannel::Outcome::Failed) {
            abort(kAborted);
            return Flow::Wait;
        }
        // TLS hands over one record at a time: the records it holds already join them
        // in one write to the file.
        qsizetype filled = r.bytes;
        while (filled < allowed && m_channel->holdsReceived()) {
            const CDataChannel::Result more =
                m_channel->receive(m_buffer.get() + filled, allowed - filled);
            if (more.outcome != CDataChannel::Outcome::Moved)
                break; // the next round meets it again
            filled += more.bytes;
        }
        spendAllowance(filled);
        if (writeAll(m_buffer.get(), filled) < 0) {
            abort(kDiskFull);
            return Flow::Wait;
        }
        budget -= filled;
        m_bytesMoved += filled;
    }
    // Bytes the channel read ahead raise no signal of the socket: come back for them.
    if (m_channel->holdsReceived())
        QMetaObject::invokeMethod(this, &CDataSocket::onReadable, Qt::QueuedConnection);
    return Flow::Wait;
}

void CDataSocket::finish()
{
    if (m_channel)
        m_channel->finish();
    shutdown();
    if (m_events.complete)
        m_events.complete();
}

void CDataSocket::abort(const Reply& reply)
{
    shutdown();
    if (m_events.aborted)
        m_events.aborted(reply);
}

} // namespace wharfside::engine
