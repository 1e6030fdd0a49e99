#pragma once

#include "session_operations.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QLocalSocket;

namespace wharfside::monitor {

// The command line's end of the admin channel (protocol: admin_channel_protocol.h).
// Blocking: each call waits for its answer, so it needs no event loop. Events that
// arrive while a reply is awaited are kept for nextEvent(), in order.
class CAdminChannelClient : public ISessionControl {
public:
    CAdminChannelClient();
    ~CAdminChannelClient() override;

    // Connects to the server that runs for the settings file. False when none runs
    // there (nobody listens), with the reason in problem().
    bool connectTo(const QString& settingsFile, int timeoutMs = 3000);

    // Sends one request and returns its reply; none when the channel broke or the
    // server did not answer in time (problem() says which). A reply with ok false is
    // returned like any other.
    std::optional<QJsonObject> request(const QJsonObject& request, int timeoutMs = 10000);
    // The next event; waits up to timeoutMs (-1: for ever). None when the server closed
    // the channel or nothing came in time (closed() tells them apart).
    std::optional<QJsonObject> nextEvent(int timeoutMs = -1);
    bool closed() const { return m_closed; }

    const QString& problem() const { return m_problem; }

    // The operations over the channel; ids the server did not answer for count as not
    // reached.
    std::vector<quint16> endSessions(const std::vector<quint16>& ids) override;
    std::vector<quint16> sendMessage(const std::vector<quint16>& ids, const QString& text) override;
    std::vector<quint16> broadcast(const QString& text) override;

private:
    // The next whole message, waiting up to timeoutMs; none on close or time-out.
    std::optional<QJsonObject> readMessage(int timeoutMs);
    std::vector<quint16> reachedOf(const std::optional<QJsonObject>& reply);

    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_buffer;
    std::deque<QJsonObject> m_events;
    QString m_problem;
    bool m_closed = false;
};

} // namespace wharfside::monitor
