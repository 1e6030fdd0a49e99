/*
 * Runs AUTH, PBSZ, PROT and CCC against the session and answers the login and transfer code's
 * question whether TLS is needed. policy() reads the TLS setting on every check and gives Off when
 * the session's context has no tls. AUTH is taken only once and only before login. PBSZ sets
 * m_bufferSizeSet, which PROT requires. PROT sets m_protectData, which refusesDataConnection
 * weighs together with the TLSProtectData setting and the login policy.
 */
#include "security_commands.h"

#include "control_socket.h"

namespace wharfside::engine {

namespace {

// Case-insensitive, so "auth tls" matches "TLS" as well.
bool equalsAscii(const QString& text, QLatin1String word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

CSecurityCommands::Policy CSecurityCommands::policy() const
{
    const int value = m_session.context().settings.read(settings::key::TLS);
    if (value <= 0 || !m_session.context().tls)
        return Policy::Off;
    // Setting values above 3 count as RequiredForAll; 1 and 2 map directly to Allowed and
    // RequiredForNamed.
    return value >= 3 ? Policy::RequiredForAll : static_cast<Policy>(value);
}

void CSecurityCommands::auth(const QString& mechanism)
{
    // SSL and TLS-C are the older names clients still send for the same thing.
    if (!equalsAscii(mechanism, QLatin1String("TLS")) &&
        !equalsAscii(mechanism, QLatin1String("TLS-C")) &&
        !equalsAscii(mechanism, QLatin1String("SSL"))) {
        m_session.reply(504, QStringLiteral("AUTH %1 not supported.").arg(mechanism));
        return;
    }
    if (policy() == Policy::Off) {
        m_session.reply(431, QStringLiteral("TLS is not available on this server."));
        return;
    }
    if (m_session.isProtected()) {
        m_session.reply(503, QStringLiteral("The control connection is protected already."));
        return;
    }
    // A session that logged in in the clear has shown its password already.
    if (m_session.account().isLoggedIn()) {
        m_session.reply(503, QStringLiteral("AUTH must come before the login."));
        return;
    }
    // The 234 is sent before startTls, so the client reads it unencrypted and then begins its
    // handshake.
    m_session.replyAtOnce(
        234, QStringLiteral("AUTH %1 OK.  Start the TLS handshake.").arg(mechanism.toUpper()));
    m_session.startTls();
}

void CSecurityCommands::pbsz(const QString& size)
{
    if (!m_session.isProtected()) {
        m_session.reply(503, QStringLiteral("PBSZ needs a protected control connection."));
        return;
    }
    bool ok = false;
    // Only the form of the argument is checked; the number itself is discarded.
    size.toULongLong(&ok);
    if (!ok) {
        m_session.reply(501, QStringLiteral("PBSZ takes a number."));
        return;
    }
    // TLS needs no buffer size: whatever the client proposes, the answer is 0.
    m_bufferSizeSet = true;
    m_session.reply(200, QStringLiteral("PBSZ=0"));
}

void CSecurityCommands::prot(const QString& level)
{
    if (!m_session.isProtected()) {
        m_session.reply(503, QStringLiteral("PROT needs a protected control connection."));
        return;
    }
    if (!m_bufferSizeSet) {
        m_session.reply(503, QStringLiteral("PROT needs PBSZ first."));
        return;
    }
    if (equalsAscii(level, QLatin1String("P")) || equalsAscii(level, QLatin1String("C"))) {
        // P turns data protection on, C turns it off.
        m_protectData = equalsAscii(level, QLatin1String("P"));
        m_session.reply(200, QStringLiteral("Protection level set to %1.").arg(level.toUpper()));
    } else if (equalsAscii(level, QLatin1String("S")) || equalsAscii(level, QLatin1String("E"))) {
        // S and E are known levels, answered with 536 rather than the 504 of an unknown one.
        m_session.reply(536, QStringLiteral("PROT %1 is not supported with TLS.").arg(level));
    } else {
        m_session.reply(504, QStringLiteral("PROT %1 is unknown.").arg(level));
    }
}

void CSecurityCommands::ccc()
{
    // Back to the clear would expose every later command to whoever listens.
    m_session.reply(534, QStringLiteral("CCC refused: the control connection stays protected."));
}

std::optional<Reply> CSecurityCommands::refusesLogin(bool anonymous) const
{
    // A connection that is already protected is never refused here, whatever the policy.
    if (m_session.isProtected())
        return std::nullopt;
    const Policy p = policy();
    // Under RequiredForNamed an anonymous login may still proceed in the clear.
    if (p == Policy::RequiredForAll || (p == Policy::RequiredForNamed && !anonymous))
        return Reply{530, QStringLiteral("This server requires AUTH TLS before USER.")};
    return std::nullopt;
}

std::optional<Reply> CSecurityCommands::refusesDataConnection() const
{
    if (m_protectData)
        return std::nullopt;
    // A clear data connection is refused only when TLSProtectData is set and the login itself
    // needed TLS. Under Allowed, a clear transfer goes through even with TLSProtectData set.
    if (!m_session.context().settings.read(settings::key::TLSProtectData))
        return std::nullopt;
    const Policy p = policy();
    const bool loginNeedsTls = p == Policy::RequiredForAll || (p == Policy::RequiredForNamed &&
                                                               !m_session.account().isAnonymous());
    if (loginNeedsTls)
        return kClearDataRefused;
    return std::nullopt;
}

} // namespace wharfside::engine
