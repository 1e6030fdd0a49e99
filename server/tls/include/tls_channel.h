#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct ssl_st;

namespace wharfside::tls {

class CTlsContext;

// The server side of TLS on a non-blocking socket it does not own: a protected data
// connection. Every call returns at once; a result that waits names the direction the
// socket must become ready in before the same call is made again.
class CTlsChannel {
public:
    enum class Wait { None, Read, Write };
    struct Result {
        ssize_t bytes = 0; // > 0: moved; 0: the peer closed; < 0: see `wait`, else failed
        Wait wait = Wait::None;
    };

    CTlsChannel(const CTlsContext& context, const QByteArray& sessionContext, int socket);
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // Runs the handshake on: bytes 1 once it is done, a wait, or a failure.
    Result handshake();
    // Whether the client resumed a session of the control connection's context.
    bool resumedSession() const;
    Result write(const char* data, size_t size);
    Result read(char* buffer, size_t size);
    // Received bytes read ahead from the socket and not yet returned by read().
    bool holdsReceived() const;
    // Sends a file's bytes from the kernel when it encrypts for this socket (kernel TLS).
    bool kernelSends() const;
    Result sendFile(int fd, off_t offset, size_t size);
    // Says goodbye without waiting for the answer.
    void close();
    const QString& failure() const { return m_failure; }

private:
    Result outcome(int returned);

    ssl_st* m_ssl;
    QString m_failure;
};

} // namespace wharfside::tls
