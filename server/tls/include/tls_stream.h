#pragma once

#include <QByteArray>
#include <QString>

struct ssl_st;

namespace wharfside::tls {

class CTlsContext;

// The server side of TLS over a connection whose bytes somebody else moves: the
// control connection, read and written by its Qt socket. Encrypted bytes go in through
// receive() and come out through takeOutgoing(); application bytes come out of
// receive() and go in through send(). Never blocks; lives on one thread.
class CTlsStream {
public:
    enum class State { Handshaking, Open, Closed, Failed };

    CTlsStream(const CTlsContext& context, const QByteArray& sessionContext);
    ~CTlsStream();
    CTlsStream(const CTlsStream&) = delete;
    CTlsStream& operator=(const CTlsStream&) = delete;

    // Takes bytes from the network and appends what they decrypt to into `plain`.
    State receive(const char* data, qsizetype size, QByteArray& plain);
    // Application bytes for the peer; held back while the handshake runs.
    void send(const QByteArray& plain);
    // What is to be written to the network now.
    QByteArray takeOutgoing();
    // Says goodbye to the peer (close_notify), to be taken with takeOutgoing().
    void close();

    State state() const { return m_state; }
    // Why the stream failed, for the operator's log.
    const QString& failure() const { return m_failure; }
    const QByteArray& sessionContext() const { return m_sessionContext; }
    QString protocolName() const;

private:
    void handshake();
    void flushHeld();
    void fail(const QString& why);

    ssl_st* m_ssl;
    QByteArray m_sessionContext;
    QByteArray m_held; // replies queued while the handshake runs
    State m_state = State::Handshaking;
    QString m_failure;
};

} // namespace wharfside::tls
