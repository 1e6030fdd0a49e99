#pragma once

#include "file_descriptor.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wharfside::engine {

// A listening socket on the main thread: every local IPv4 address, or every local IPv6
// address, on the port of the Port setting (the server keeps one of each). Accepted connections are
// handed over as bare descriptors, so no socket object is ever shared between threads. When
// accepting fails for lack of descriptors or memory the socket stops accepting for a short pause
// and then goes on: the clients wait in the queue meanwhile, and the loop never spins on a listener
// that stays readable.
class CListenSocket : public QObject {
    Q_OBJECT
public:
    using AcceptHandler = std::function<void(qintptr descriptor)>;
    explicit CListenSocket(AcceptHandler onAccept, QObject* parent = nullptr);
    ~CListenSocket() override;

    enum class Family { IPv4, IPv6 };

    // Closes a socket that is open, then listens on the port. On failure returns false
    // and sets `error` to the operator's message and `errorCode` to the system's errno.
    bool start(int port, QString* error, Family family = Family::IPv4, int* errorCode = nullptr);
    void close();
    bool isListening() const { return m_fd.valid(); }
    quint16 serverPort() const { return m_port; }

    static constexpr int kAcceptPauseMs = 250;

private:
    void acceptWaiting();
    void pause(int error);

    AcceptHandler m_onAccept;
    data::UniqueFd m_fd;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_resume;
    bool m_paused = false; // since the last connection taken: the operator was told
};

} // namespace wharfside::engine
