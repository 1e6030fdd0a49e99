#pragma once

#include "unique_fd.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wharfside::engine {

// The listener that PASV opens: bound to the address the client reached, on a port the
// system chooses, with a backlog of one. It hands every connection it accepts to its
// session, which keeps the one from the right address and drops the others. When a
// connection cannot be taken for lack of descriptors or memory, the listener stops and
// tells its session, which answers as for any data connection that failed.
class CPassiveSocket : public QObject {
    Q_OBJECT
public:
    using AcceptHandler = std::function<void(UniqueFd connection, const QString& peerAddress)>;
    using FailureHandler = std::function<void()>;

    // Empty when the socket cannot be created, bound or put to listen.
    static std::unique_ptr<CPassiveSocket>
    listenOn(const QString& localAddress, AcceptHandler onAccept, FailureHandler onFailure);
    ~CPassiveSocket() override;

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Stops accepting at once; the owner discards the object afterwards.
    void stop();

private:
    CPassiveSocket(UniqueFd fd, QString address, quint16 port, AcceptHandler onAccept,
                   FailureHandler onFailure);
    void onAcceptable();

    UniqueFd m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_address;
    quint16 m_port = 0;
    AcceptHandler m_onAccept;
    FailureHandler m_onFailure;
};

} // namespace wharfside::engine
