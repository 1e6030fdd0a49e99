#pragma once

#include "unique_fd.h"

#include <QObject>
#include <QString>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace wharfside::engine {

// The listener that PASV and EPSV open: bound to the address the client reached (IPv4 or
// IPv6), on a port of the configured range or else one the system chooses, with a
// backlog of one. It hands every connection it accepts to its
// session, which keeps the one from the right address and drops the others. When a
// connection cannot be taken for lack of descriptors or memory, the listener stops and
// tells its session, which answers as for any data connection that failed.
class CPassiveSocket : public QObject {
    Q_OBJECT
public:
    using AcceptHandler = std::function<void(UniqueFd connection, const QString& peerAddress)>;
    using FailureHandler = std::function<void()>;

    // The ports a passive listener may take: PassivePortMin to PassivePortMax, 0 for
    // either end leaving that end open (1024, 65535); both 0: the system's choice.
    struct PortRange {
        int min = 0;
        int max = 0;
        bool isAny() const { return min <= 0 && max <= 0; }
        int low() const { return min > 0 ? std::min(min, 65535) : 1024; }
        int high() const { return max > 0 ? std::min(max, 65535) : 65535; }
    };

    // Empty when the socket cannot be created, bound (no port of the range is free) or
    // put to listen. scopeId: the interface of a link-local IPv6 localAddress.
    static std::unique_ptr<CPassiveSocket> listenOn(const QString& localAddress, PortRange range,
                                                    AcceptHandler onAccept,
                                                    FailureHandler onFailure, quint32 scopeId = 0);
    ~CPassiveSocket() override;

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Stops accepting at once; the owner discards the object afterwards.
    void stop();

private:
    CPassiveSocket(UniqueFd fd, QString address, quint16 port, AcceptHandler onAccept,
                   FailureHandler onFailure);
    void onAcceptable();
    static bool bindInRange(int fd, sockaddr_storage& sa, socklen_t length, PortRange range);

    UniqueFd m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_address;
    quint16 m_port = 0;
    AcceptHandler m_onAccept;
    FailureHandler m_onFailure;
};

} // namespace wharfside::engine
