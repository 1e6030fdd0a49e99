#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class QLocalSocket;

namespace wharfside::console {

// One admin-channel connection that a window follows the server through. The request
// that starts the following is answered at once by the server's main thread, so open()
// waits for that answer (briefly: the server never waits on a session to give it);
// everything after it arrives through the event loop as events.
class CChannelStream : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnswerTimeoutMs = 5000;

    explicit CChannelStream(QObject* parent = nullptr);
    ~CChannelStream() override;

    // Connects to the server of the settings file and sends the request. Its reply when
    // the server granted it; none when it could not be reached, did not answer in time
    // or refused (problem() says which).
    std::optional<QJsonObject> open(const QString& settingsFile, const QJsonObject& request);
    const QString& problem() const { return m_problem; }

signals:
    // An event the server sent (replies to nothing asked are not passed on).
    void received(const QJsonObject& event);
    // The server closed the channel, or sent what cannot be read.
    void closed();

private:
    // The next whole line in the buffer, decoded; none when there is none yet.
    std::optional<QJsonObject> nextMessage();
    void readEvents();
    void fail(const QString& problem);

    QLocalSocket* m_socket = nullptr;
    QByteArray m_buffer;
    QString m_problem;
    bool m_closed = false;
};

} // namespace wharfside::console
