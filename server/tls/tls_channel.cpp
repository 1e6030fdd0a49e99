#include "tls_channel.h"

#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <climits>

namespace wharfside::tls {

CTlsChannel::CTlsChannel(const CTlsContext& context, const QByteArray& sessionContext, int socket)
    : m_ssl(context.newConnection(sessionContext))
{
    if (!m_ssl) {
        m_failure = takeOpenSslErrors();
        return;
    }
    // The kernel encrypts where it can; a client that closes without saying goodbye
    // ends its upload as a plain one does.
    SSL_set_options(m_ssl, SSL_OP_ENABLE_KTLS | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The data connection lives for one transfer; its client resumes the control
    // connection's session, never this one's.
    SSL_set_num_tickets(m_ssl, 0);
    // Whole socket buffers per read rather than a header and a record in two.
    SSL_set_read_ahead(m_ssl, 1);
    SSL_set_fd(m_ssl, socket); // the socket stays open when the channel goes
    SSL_set_accept_state(m_ssl);
}

CTlsChannel::~CTlsChannel()
{
    SSL_free(m_ssl);
}

CTlsChannel::Result CTlsChannel::outcome(int returned)
{
    if (returned > 0)
        return {returned, Wait::None};
    switch (SSL_get_error(m_ssl, returned)) {
    case SSL_ERROR_WANT_READ:
        return {-1, Wait::Read};
    case SSL_ERROR_WANT_WRITE:
        return {-1, Wait::Write};
    case SSL_ERROR_ZERO_RETURN:
        return {0, Wait::None};
    default:
        m_failure = takeOpenSslErrors();
        if (m_failure.isEmpty())
            m_failure = QString::fromLocal8Bit(strerror(errno));
        return {-1, Wait::None};
    }
}

CTlsChannel::Result CTlsChannel::handshake()
{
    if (!m_ssl)
        return {-1, Wait::None};
    ERR_clear_error();
    return outcome(SSL_do_handshake(m_ssl));
}

bool CTlsChannel::resumedSession() const
{
    return m_ssl && SSL_session_reused(m_ssl) == 1;
}

CTlsChannel::Result CTlsChannel::write(const char* data, size_t size)
{
    ERR_clear_error();
    return outcome(SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, INT_MAX))));
}

CTlsChannel::Result CTlsChannel::read(char* buffer, size_t size)
{
    ERR_clear_error();
    return outcome(SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, INT_MAX))));
}

bool CTlsChannel::holdsReceived() const
{
    return m_ssl && SSL_has_pending(m_ssl) == 1;
}

bool CTlsChannel::kernelSends() const
{
    return m_ssl && BIO_get_ktls_send(SSL_get_wbio(m_ssl));
}

CTlsChannel::Result CTlsChannel::sendFile(int fd, off_t offset, size_t size)
{
    ERR_clear_error();
    const ossl_ssize_t n = SSL_sendfile(m_ssl, fd, offset, size, 0);
    if (n > 0)
        return {static_cast<ssize_t>(n), Wait::None};
    return outcome(static_cast<int>(n));
}

void CTlsChannel::close()
{
    if (!m_ssl || !SSL_is_init_finished(m_ssl))
        return;
    ERR_clear_error();
    SSL_shutdown(m_ssl);
}

} // namespace wharfside::tls
