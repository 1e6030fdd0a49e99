#pragma once

#include <QTcpServer>

#include <functional>

namespace wharfside::engine {

// The one listening socket, on the main thread: every local IPv4 address, the port of
// the Port setting. Accepted connections are handed over as bare descriptors, so no
// socket object is ever shared between threads.
class CListenSocket : public QTcpServer {
    Q_OBJECT
public:
    using AcceptHandler = std::function<void(qintptr descriptor)>;
    explicit CListenSocket(AcceptHandler onAccept, QObject* parent = nullptr);

    // Closes a socket that is open, then listens on the port. On failure returns false
    // and sets `error` to the operator's message.
    bool start(int port, QString* error);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    AcceptHandler m_onAccept;
};

} // namespace wharfside::engine
