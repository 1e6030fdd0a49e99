#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;

namespace wharfside::tls {

// The server's TLS settings, shared by every session: TLS 1.2 and 1.3 only, the
// library's default cipher suites, no compression, no renegotiation, one certificate
// chain and its key. Thread-safe once made: sessions only create connections from it.
class CTlsContext {
public:
    // Loads the PEM certificate chain and key; nullptr with a message fit for the
    // operator when either is missing, unreadable or they do not belong together.
    static std::unique_ptr<CTlsContext> load(const QString& certificateFile, const QString& keyFile,
                                             QString* error);
    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    // A new server-side connection. `sessionContext` ties resumption to one control
    // connection: a TLS session made under another context is never resumed under it.
    ssl_st* newConnection(const QByteArray& sessionContext) const;
    // The SHA-256 fingerprint of the certificate, as colon-separated hex pairs.
    QString fingerprint() const { return m_fingerprint; }

    // Random bytes that name one control connection's TLS sessions.
    static QByteArray newSessionContext();

private:
    explicit CTlsContext(ssl_ctx_st* context);
    ssl_ctx_st* m_context;
    QString m_fingerprint;
};

// The last OpenSSL errors of this thread as one line, emptying the queue.
QString takeOpenSslErrors();

} // namespace wharfside::tls
