/*
 * Runs a server TLS connection entirely through two memory BIOs, so the caller moves the
 * ciphertext and the SSL object never touches a socket. receive() feeds the incoming bytes to the
 * read BIO and advances the handshake while it runs. Once the stream is Open, receive() drains
 * every decrypted byte. send() encrypts plain text, or queues it in m_held until the handshake
 * ends. takeOutgoing() empties the write BIO and belongs after receive(), send() and close(),
 * since each may leave bytes for the peer. Failed and Closed are final.
 */
#include "tls_stream.h"

#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace wharfside::tls {

CTlsStream::CTlsStream(const CTlsContext& context, const QByteArray& sessionContext)
    : m_ssl(context.newConnection(sessionContext)), m_sessionContext(sessionContext)
{
    // With no SSL object the stream starts Failed, so receive(), send() and close() do nothing and
    // takeOutgoing() returns empty.
    if (!m_ssl) {
        fail(takeOpenSslErrors());
        return;
    }
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    // An empty input buffer means "more to come", not the end of the connection.
    BIO_set_mem_eof_return(in, -1);
    // The SSL object takes both BIOs, and SSL_free in the destructor releases them with it.
    SSL_set_bio(m_ssl, in, out);
    SSL_set_accept_state(m_ssl);
}

CTlsStream::~CTlsStream()
{
    SSL_free(m_ssl);
}

// Held replies are dropped, since none of them can be sent once the stream has failed.
void CTlsStream::fail(const QString& why)
{
    m_state = State::Failed;
    m_failure = why;
    m_held.clear();
}

CTlsStream::State CTlsStream::receive(const char* data, qsizetype size, QByteArray& plain)
{
    if (m_state == State::Failed || m_state == State::Closed)
        return m_state;
    BIO_write(SSL_get_rbio(m_ssl), data, static_cast<int>(size));
    // The handshake may finish on these bytes and leave application records behind them, which the
    // loop below reads in this same call.
    if (m_state == State::Handshaking)
        handshake();
    while (m_state == State::Open) {
        char buffer[16 * 1024];
        ERR_clear_error();
        const int n = SSL_read(m_ssl, buffer, sizeof buffer);
        if (n > 0) {
            plain.append(buffer, n);
            continue;
        }
        const int error = SSL_get_error(m_ssl, n);
        // WANT_READ means no complete record is buffered; the rest comes with a later receive().
        if (error == SSL_ERROR_WANT_READ)
            break;
        // ZERO_RETURN is the peer's close_notify; any other error fails the stream.
        if (error == SSL_ERROR_ZERO_RETURN)
            m_state = State::Closed;
        else
            fail(takeOpenSslErrors());
    }
    return m_state;
}

void CTlsStream::handshake()
{
    ERR_clear_error();
    const int r = SSL_do_handshake(m_ssl);
    if (r == 1) {
        m_state = State::Open;
        flushHeld();
        return;
    }
    const int error = SSL_get_error(m_ssl, r);
    // Both wants leave the stream Handshaking, with any handshake output waiting in the write BIO
    // for takeOutgoing().
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        const QString reason = takeOpenSslErrors();
        fail(reason.isEmpty() ? QStringLiteral("the client left during the handshake") : reason);
    }
}

void CTlsStream::send(const QByteArray& plain)
{
    if (m_state == State::Handshaking) {
        m_held.append(plain);
        return;
    }
    if (m_state != State::Open || plain.isEmpty())
        return;
    // The output is a memory buffer: a write takes everything at once.
    ERR_clear_error();
    if (SSL_write(m_ssl, plain.constData(), static_cast<int>(plain.size())) <= 0)
        fail(takeOpenSslErrors());
}

void CTlsStream::flushHeld()
{
    // m_held is emptied before sending, and the state is already Open, so send() encrypts the held
    // bytes instead of queueing them again.
    send(std::exchange(m_held, {}));
}

QByteArray CTlsStream::takeOutgoing()
{
    if (!m_ssl)
        return {};
    BIO* out = SSL_get_wbio(m_ssl);
    // BIO_ctrl_pending gives the number of waiting bytes, so a single read empties the write BIO.
    QByteArray bytes(static_cast<qsizetype>(BIO_ctrl_pending(out)), Qt::Uninitialized);
    if (!bytes.isEmpty())
        BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

void CTlsStream::close()
{
    // Only an Open stream sends close_notify, and it turns Closed at once without waiting for the
    // peer's reply.
    if (m_state == State::Open) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        m_state = State::Closed;
    }
}

QString CTlsStream::protocolName() const
{
    return m_ssl ? QString::fromLatin1(SSL_get_version(m_ssl)) : QString();
}

} // namespace wharfside::tls
