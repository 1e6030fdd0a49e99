/*
 * Builds the server's TLS context from a PEM certificate chain and key, turning each way they can
 * fail into one sentence for the operator. It also creates server-side SSL connections bound to a
 * session id context. load() first checks both paths with QFileInfo, so common mistakes get plain
 * messages. It then creates an SSL_CTX with TLS 1.2 as the minimum and a server session cache that
 * keeps sessions for a day. Finally it loads the certificate and key and checks that they match.
 * The SSL_CTX is owned by a CTlsContext from the moment it is made, so every early return frees
 * it.
 */
#include "tls_context.h"

#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace wharfside::tls {

namespace {

// Long enough for a control connection that idles for hours between transfers: its
// data connections resume the session it made at its start.
constexpr long kSessionLifetimeSeconds = 24 * 60 * 60;

// Returns the first plain problem, or empty when there is none: an empty path, then a missing
// file, then one that is not a regular readable file; a directory, for instance, gives "cannot be
// read".
QString unusableFile(const QString& what, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("no TLS %1 file is configured").arg(what);
    if (!info.exists())
        return QStringLiteral("the TLS %1 file %2 does not exist").arg(what, path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("the TLS %1 file %2 cannot be read").arg(what, path);
    return {};
}

// SHA-256 gives 32 bytes, so the result is 32 upper-case hex pairs joined by 31 colons, 95
// characters in all; it is empty when there is no certificate or the digest fails.
QString certificateFingerprint(const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex(':').toUpper();
}

} // namespace

QString takeOpenSslErrors()
{
    QStringList texts;
    // ERR_get_error returns 0 once the queue is empty, which ends the loop; each code becomes a
    // text of at most 255 characters.
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        texts << QString::fromLatin1(text);
    }
    return texts.join(QLatin1String("; "));
}

std::unique_ptr<CTlsContext> CTlsContext::load(const QString& certificateFile,
                                               const QString& keyFile, QString* error)
{
    // Both files are checked before OpenSSL sees them; when both have a problem, the certificate's
    // is the one reported.
    for (const QString& problem : {unusableFile(QStringLiteral("certificate"), certificateFile),
                                   unusableFile(QStringLiteral("key"), keyFile)}) {
        if (!problem.isEmpty()) {
            *error = problem;
            return nullptr;
        }
    }
    // Clears errors left on this thread by earlier calls, so the messages below carry only this
    // load's errors.
    ERR_clear_error();
    // The context is wrapped before the null check, so its destructor frees m_context on every
    // return path.
    std::unique_ptr<CTlsContext> context(new CTlsContext(SSL_CTX_new(TLS_server_method())));
    SSL_CTX* ctx = context->m_context;
    if (!ctx) {
        *error = QStringLiteral("TLS is not available: %1").arg(takeOpenSslErrors());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(ctx, kSessionLifetimeSeconds);
    const QByteArray certificatePath = QFile::encodeName(certificateFile);
    const QByteArray keyPath = QFile::encodeName(keyFile);
    if (SSL_CTX_use_certificate_chain_file(ctx, certificatePath.constData()) != 1) {
        *error = QStringLiteral("the TLS certificate file %1 holds no usable PEM certificate (%2)")
                     .arg(certificateFile, takeOpenSslErrors());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyPath.constData(), SSL_FILETYPE_PEM) != 1) {
        // The message names the file, never what it holds.
        takeOpenSslErrors();
        *error = QStringLiteral("the TLS key file %1 holds no usable PEM private key, or it "
                                "does not belong to the certificate %2")
                     .arg(keyFile, certificateFile);
        return nullptr;
    }
    // The error queue is still emptied here, so its entries do not appear in a later message from
    // this thread.
    if (SSL_CTX_check_private_key(ctx) != 1) {
        takeOpenSslErrors();
        *error = QStringLiteral("the TLS key file %1 does not belong to the certificate %2")
                     .arg(keyFile, certificateFile);
        return nullptr;
    }
    // The fingerprint is taken from the certificate the context now serves, the first one in the
    // chain file.
    context->m_fingerprint = certificateFingerprint(SSL_CTX_get0_certificate(ctx));
    return context;
}

CTlsContext::CTlsContext(SSL_CTX* context) : m_context(context) {}

CTlsContext::~CTlsContext()
{
    SSL_CTX_free(m_context);
}

SSL* CTlsContext::newConnection(const QByteArray& sessionContext) const
{
    SSL* ssl = SSL_new(m_context);
    // Each connection gets the control connection's random bytes as its session id context, so it
    // resumes only sessions stored under the same bytes. A failed SSL_new returns nullptr, and the
    // caller reads the error queue.
    if (ssl)
        SSL_set_session_id_context(
            ssl, reinterpret_cast<const unsigned char*>(sessionContext.constData()),
            static_cast<unsigned int>(sessionContext.size()));
    return ssl;
}

QByteArray CTlsContext::newSessionContext()
{
    // SSL_MAX_SID_CTX_LENGTH bytes, the most a session id context can hold, filled from OpenSSL's
    // random generator.
    QByteArray bytes(SSL_MAX_SID_CTX_LENGTH, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return bytes;
}

} // namespace wharfside::tls
