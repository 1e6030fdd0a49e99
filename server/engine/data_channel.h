#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/types.h>

namespace wharfside::tls {
class CTlsChannel;
class CTlsContext;
} // namespace wharfside::tls

namespace wharfside::engine {

// How the bytes of one data connection cross its socket: in the clear, or through
// TLS. The transfer's copy loops see only this; neither kind ever blocks.
class CDataChannel {
public:
    enum class Outcome { Moved, Wait, Closed, Failed };
    // What a Wait waits for: the socket becoming readable or writable.
    enum class Direction { Read, Write };
    struct Result {
        Outcome outcome;
        qsizetype bytes = 0; // with Moved
        Direction wait = Direction::Read;
    };

    virtual ~CDataChannel() = default;

    // Readies the channel before the transfer's first byte: Moved once it is, Wait,
    // or Failed.
    virtual Result open() { return {Outcome::Moved}; }
    virtual Result send(const char* data, qsizetype size) = 0;
    virtual Result receive(char* buffer, qsizetype size) = 0;
    // Received bytes the channel holds that the socket no longer shows.
    virtual bool holdsReceived() const { return false; }
    // Whether sendFile works here; the copy through a buffer serves otherwise.
    virtual bool sendsFiles() const { return false; }
    virtual Result sendFile(int fd, off_t offset, qsizetype size);
    // Ends a completed transfer in the way its peer expects; the socket closes after.
    virtual void finish() {}
};

// The bytes as they are.
class CPlainDataChannel : public CDataChannel {
public:
    explicit CPlainDataChannel(int socket) : m_socket(socket) {}
    Result send(const char* data, qsizetype size) override;
    Result receive(char* buffer, qsizetype size) override;

private:
    int m_socket;
};

// TLS, with the client resuming its control connection's session: a client that
// cannot present that session gets no data, so a stolen passive port yields nothing.
class CTlsDataChannel : public CDataChannel {
public:
    CTlsDataChannel(const tls::CTlsContext& context, const QByteArray& sessionContext,
                    bool requireResumption, int socket);
    ~CTlsDataChannel() override;

    Result open() override;
    Result send(const char* data, qsizetype size) override;
    Result receive(char* buffer, qsizetype size) override;
    bool holdsReceived() const override;
    bool sendsFiles() const override;
    Result sendFile(int fd, off_t offset, qsizetype size) override;
    void finish() override;
    // The handshake ended without the control connection's session.
    bool refusedResumption() const { return m_refusedResumption; }

private:
    std::unique_ptr<tls::CTlsChannel> m_tls;
    bool m_requireResumption;
    bool m_refusedResumption = false;
};

} // namespace wharfside::engine
