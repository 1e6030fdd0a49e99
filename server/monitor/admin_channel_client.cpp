/*
 * Client end of the admin channel: it connects to the server's local socket for a settings file,
 * writes each request as one JSON line and reads newline-ended JSON lines back. The server mixes
 * events in with replies, so request() reads until a message carrying "reply" and queues every
 * event met on the way, and nextEvent() hands out those queued events before reading again.
 * m_problem holds the reason for the latest failure, and m_closed marks a channel that is not read
 * from any more. connectTo has to succeed before requests can go out.
 */
#include "admin_channel_client.h"

#include "admin_channel_protocol.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QLocalSocket>

namespace wharfside::monitor {

namespace ch = channel;

namespace {

// The server answers a line at a time; anything this long is not from it.
constexpr qsizetype kMaxMessageBytes = 16 * 1024 * 1024;

} // namespace

CAdminChannelClient::CAdminChannelClient() = default;
CAdminChannelClient::~CAdminChannelClient() = default;

// Candidates are tried in order: not found or refused means nothing listens there and the next is
// tried, while any other error stops at once and names that path.
bool CAdminChannelClient::connectTo(const QString& settingsFile, int timeoutMs)
{
    for (const QString& path : ch::socketPaths(settingsFile)) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (socket->waitForConnected(timeoutMs)) {
            // The new socket replaces any earlier one and clears m_closed, so a client can connect
            // again after its channel ended.
            m_socket = std::move(socket);
            m_closed = false;
            return true;
        }
        if (socket->error() != QLocalSocket::ServerNotFoundError &&
            socket->error() != QLocalSocket::ConnectionRefusedError) {
            m_problem = QStringLiteral("cannot reach the server at %1: %2")
                            .arg(path, socket->errorString());
            return false;
        }
    }
    m_problem = QStringLiteral("no Wharfside server is running for %1").arg(settingsFile);
    return false;
}

std::optional<QJsonObject> CAdminChannelClient::readMessage(int timeoutMs)
{
    // A negative timeout waits without end.
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever
                                                : QDeadlineTimer(timeoutMs));
    while (true) {
        // A whole line already buffered is served before the socket is touched, so several
        // messages from one read come out one per call.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_buffer.left(end + 1);
            m_buffer.remove(0, end + 1);
            if (const std::optional<QJsonObject> message = ch::decode(line))
                return message;
            m_problem = QStringLiteral("the server sent something this program cannot read");
            // A line that is not a JSON object ends the channel for good, even though the socket
            // may still be open.
            m_closed = true;
            return std::nullopt;
        }
        if (m_closed || !m_socket)
            return std::nullopt;
        // Checked only when no newline is buffered, so the limit bounds one unfinished line.
        if (m_buffer.size() > kMaxMessageBytes) {
            m_problem = QStringLiteral("the server sent an overlong message");
            m_closed = true;
            return std::nullopt;
        }
        if (m_socket->bytesAvailable() == 0) {
            const int wait = deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
            const bool connected = m_socket->state() == QLocalSocket::ConnectedState;
            // A socket that is no longer connected ends at once; otherwise the wait runs to the
            // deadline, and the second bytesAvailable check keeps data that arrived even though
            // the wait reported false.
            if (!connected ||
                (!m_socket->waitForReadyRead(wait) && m_socket->bytesAvailable() == 0)) {
                if (m_socket->state() != QLocalSocket::ConnectedState) {
                    m_closed = true;
                    m_problem = QStringLiteral("the server closed the channel");
                } else {
                    // A timeout leaves m_closed false, so a later call can still pick up the late
                    // answer.
                    m_problem = QStringLiteral("the server did not answer in time");
                }
                return std::nullopt;
            }
        }
        m_buffer += m_socket->readAll();
    }
}

std::optional<QJsonObject> CAdminChannelClient::request(const QJsonObject& request, int timeoutMs)
{
    m_problem.clear();
    if (!m_socket || m_closed) {
        m_problem = QStringLiteral("not connected to the server");
        return std::nullopt;
    }
    m_socket->write(ch::encode(request));
    // A false result with nothing left to write still counts as sent.
    if (!m_socket->waitForBytesWritten(timeoutMs) && m_socket->bytesToWrite() > 0) {
        m_problem = QStringLiteral("the server does not take requests");
        return std::nullopt;
    }
    // The deadline for the answer starts after the write, so one request can take up to about
    // twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        std::optional<QJsonObject> message =
            readMessage(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (!message)
            return std::nullopt;
        if (message->contains(QStringLiteral("reply")))
            return message;
        // Events keep their arrival order for nextEvent.
        m_events.push_back(std::move(*message));
    }
}

std::optional<QJsonObject> CAdminChannelClient::nextEvent(int timeoutMs)
{
    if (!m_events.empty()) {
        QJsonObject event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }
    return readMessage(timeoutMs);
}

std::vector<quint16> CAdminChannelClient::reachedOf(const std::optional<QJsonObject>& reply)
{
    std::vector<quint16> reached;
    // A failed request gives an empty list, which reads the same as reaching nobody; m_problem
    // tells the two apart.
    if (!reply)
        return reached;
    for (const QJsonValue& id : reply->value(QStringLiteral("reached")).toArray())
        reached.push_back(static_cast<quint16>(id.toInt()));
    return reached;
}

std::vector<quint16> CAdminChannelClient::endSessions(const std::vector<quint16>& ids)
{
    return reachedOf(request({{QStringLiteral("op"), QStringLiteral("kick")},
                              {QStringLiteral("ids"), ch::idsToJson(ids)}}));
}

std::vector<quint16> CAdminChannelClient::sendMessage(const std::vector<quint16>& ids,
                                                      const QString& text)
{
    return reachedOf(request({{QStringLiteral("op"), QStringLiteral("msg")},
                              {QStringLiteral("ids"), ch::idsToJson(ids)},
                              {QStringLiteral("text"), text}}));
}

std::vector<quint16> CAdminChannelClient::broadcast(const QString& text)
{
    return reachedOf(request(
        {{QStringLiteral("op"), QStringLiteral("broadcast")}, {QStringLiteral("text"), text}}));
}

} // namespace wharfside::monitor
