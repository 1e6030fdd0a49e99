/*
 * Connects one local socket to the server's admin channel, sends a single request and blocks in
 * open() until a line carrying "reply" comes back, then hands over to the event loop, where
 * readEvents() emits received() for each line carrying "event". Both phases share m_buffer, which
 * holds raw bytes until nextMessage() cuts a newline-ended line off its front. Once connected,
 * every failure goes through fail(), which latches m_closed, records the problem, aborts the
 * socket and emits closed() at most once.
 */
#include "channel_stream.h"

#include "admin_channel_protocol.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace wharfside::console {

namespace ch = monitor::channel;

namespace {
// No line of the server's comes near this; a longer one means it is not the server.
constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
} // namespace

CChannelStream::CChannelStream(QObject* parent) : QObject(parent) {}

CChannelStream::~CChannelStream()
{
    if (m_socket)
        m_socket->disconnect(this); // no closed() from a stream being destroyed
}

std::optional<QJsonObject> CChannelStream::open(const QString& settingsFile,
                                                const QJsonObject& request)
{
    // One deadline covers trying every socket path, the wait for the reply and the reads between
    // them. If the first path takes 2000 ms to fail, the remaining paths and the reply share the
    // 3000 ms left.
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    for (const QString& path : ch::socketPaths(settingsFile)) {
        auto* socket = new QLocalSocket(this);
        socket->connectToServer(path);
        if (socket->waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            m_socket = socket;
            break;
        }
        // A socket that did not connect is deleted before the next path is tried, so m_socket ends
        // up either connected or null.
        delete socket;
    }
    if (!m_socket) {
        // Set directly rather than through fail(), so no closed() is emitted when nothing was ever
        // connected.
        m_problem = QStringLiteral("The server is not running.");
        return std::nullopt;
    }
    m_socket->write(ch::encode(request));
    std::optional<QJsonObject> reply;
    while (!reply && !m_closed) {
        while (std::optional<QJsonObject> message = nextMessage()) {
            // Lines without "reply" that arrive before it are read and dropped here; events are
            // passed on only once readEvents() is connected.
            if (message->contains(QStringLiteral("reply"))) {
                reply = std::move(message);
                break;
            }
        }
        if (reply || m_closed)
            break;
        if (deadline.hasExpired() ||
            !m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // The socket's state tells a timeout (still connected) apart from the server hanging
            // up.
            fail(m_socket->state() == QLocalSocket::ConnectedState
                     ? QStringLiteral("The server did not answer in time.")
                     : QStringLiteral("The server closed the connection."));
            return std::nullopt;
        }
        m_buffer += m_socket->readAll();
    }
    // Without a reply here, nextMessage() has already called fail() and recorded the problem.
    if (!reply)
        return std::nullopt;
    if (!reply->value(QStringLiteral("ok")).toBool()) {
        fail(reply->value(QStringLiteral("error")).toString());
        return std::nullopt;
    }
    // Connected only after the blocking loop, so readEvents() cannot run inside it and take lines
    // from m_buffer that the loop is still reading.
    connect(m_socket, &QLocalSocket::readyRead, this, &CChannelStream::readEvents);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        // Unread bytes are handed on first, so events the server sent just before hanging up still
        // reach received().
        readEvents();
        fail(QStringLiteral("The server closed the connection."));
    });
    // Events may have come in with the reply.
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CChannelStream::readEvents, Qt::QueuedConnection);
    return reply;
}

std::optional<QJsonObject> CChannelStream::nextMessage()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0) {
        // Without a newline, a buffer already past kMaxLineBytes (16 MiB) is failed instead of
        // growing further; a shorter partial line waits for more bytes.
        if (m_buffer.size() > kMaxLineBytes)
            fail(QStringLiteral("The server sent an overlong line."));
        return std::nullopt;
    }
    // The line keeps its newline when it is handed to decode().
    const QByteArray line = m_buffer.left(end + 1);
    m_buffer.remove(0, end + 1);
    std::optional<QJsonObject> message = ch::decode(line);
    if (!message)
        fail(QStringLiteral("The server sent what this console cannot read."));
    return message;
}

void CChannelStream::readEvents()
{
    if (m_closed)
        return;
    m_buffer += m_socket->readAll();
    while (std::optional<QJsonObject> message = nextMessage()) {
        if (message->contains(QStringLiteral("event")))
            emit received(*message);
        // Stops at once if the stream closed while received() was being emitted.
        if (m_closed)
            return;
    }
}

void CChannelStream::fail(const QString& problem)
{
    if (m_closed)
        return;
    // Set before abort(), which can trigger the disconnected handler, so that handler's
    // readEvents() and fail() return early and closed() is emitted only once.
    m_closed = true;
    m_problem = problem;
    if (m_socket)
        m_socket->abort();
    emit closed();
}

} // namespace wharfside::console
