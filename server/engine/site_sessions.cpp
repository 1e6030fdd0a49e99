// The SITE sub-commands that reach beyond the session: WHO lists every live session,
// MSG writes to the operator's console, UMSG and KICK act on another session. Other
// sessions are only read through the session directory's copy of their fields and only told
// things through their own thread's event queue.
#include "control_socket.h"
#include "site_arguments.h"

#include <limits>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

QString whoLine(const SessionInfo& s)
{
    const QString id = QString::number(s.connectionId).rightJustified(5);
    const QString ip = s.logText.leftJustified(20);
    if (s.anonymous)
        return QStringLiteral("    %1 %2 Anonymous (%3)\r\n").arg(id, ip, s.anonymousPassword);
    return QStringLiteral("    %1 %2 %3\r\n").arg(id, ip, s.loginName.leftJustified(20));
}

// Connection ids are 16-bit; anything outside names no session.
std::optional<quint16> asConnectionId(qint64 value)
{
    if (value < 0 || value > std::numeric_limits<quint16>::max())
        return std::nullopt;
    return static_cast<quint16>(value);
}

} // namespace

void CControlSocket::siteWho()
{
    // Messages for this client wait until the list is complete.
    const QString held = takePendingMessages();
    reply(QStringLiteral("200-Users currently connected:\r\n"));
    reply(QStringLiteral("    ID    IP                   User Login\r\n"));
    reply(QStringLiteral("    ----- -------------------- --------------------\r\n"));
    // The lines are gathered under the directory's lock and sent after it is released.
    QString lines;
    int count = 0;
    m_ctx.sessions.forEach([&](const CSessionDirectory::Entry& e) {
        ++count;
        lines += whoLine(e.info);
    });
    if (!lines.isEmpty())
        queueText(lines);
    reply(QStringLiteral("    ----- --------------- --------------------\r\n"));
    restorePendingMessages(held);
    reply(QStringLiteral("200 End of user list.  %1 users connected.\r\n").arg(count));
}

void CControlSocket::siteMsg(const QString& message)
{
    const QString sender = m_anonymous ? QStringLiteral("Anon(%1)").arg(m_logText) : m_loginName;
    // With no console watching the text is dropped; the client is told the same.
    m_ctx.sessions.consoleText(sender + QStringLiteral(": ") + message);
    logAction(LogConsole, 0, message);
    reply(QStringLiteral("200 Console message sent.\r\n"));
}

void CControlSocket::siteUmsg(const QString& argument)
{
    const std::optional<site::UserMessage> message = site::userMessage(argument);
    if (!message) {
        reply(QStringLiteral("500 'UMSG' Syntax error.\r\n"));
        return;
    }
    // The target's own thread appends the text; its client sees it after its next reply.
    SessionInfo target;
    const std::optional<quint16> id = asConnectionId(message->connectionId);
    if (!id || !m_ctx.sessions.postText(*id, message->text, &target)) {
        reply(QStringLiteral("550 No such connection.\r\n"));
        return;
    }
    logAction(LogUmsg, target.userId, message->text);
    reply(QStringLiteral("200 User message sent.\r\n"));
}

void CControlSocket::siteKick(const QString& argument)
{
    const std::optional<quint16> id = asConnectionId(site::connectionId(argument));
    // The directory finds the session under its lock and lets go before acting on it.
    const bool found = id && m_ctx.sessions.withSession(
                                 *id, [this](const SessionInfo& target, CSessionHandle& handle) {
                                     logAction(LogKick, target.userId);
                                     handle.post(SessionEventType::EndSession);
                                 });
    reply(found ? QStringLiteral("200 User kicked.\r\n")
                : QStringLiteral("550 Unable to kick user.\r\n"));
}

} // namespace wharfside::engine
