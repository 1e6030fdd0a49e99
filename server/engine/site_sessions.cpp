// The SITE sub-commands that reach beyond the session: WHO lists every live session,
// MSG writes to the operator's console, UMSG and KICK act on another session. Other
// sessions are only read through the session directory's copy of their fields and only told
// things through their own thread's event queue.
#include "site_commands.h"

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

void CSiteCommands::who(const QString&)
{
    // The lines are gathered under the directory's lock and sent after it is released.
    QString lines = QStringLiteral("    ID    IP                   User Login\r\n"
                                   "    ----- -------------------- --------------------\r\n");
    int count = 0;
    m_session.context().sessions.forEach([&](const CSessionDirectory::Entry& e) {
        ++count;
        lines += whoLine(e.info);
    });
    lines += QStringLiteral("    ----- --------------- --------------------\r\n");
    m_session.replyWithBody(200, QStringLiteral("Users currently connected:"), lines,
                            QStringLiteral("End of user list.  %1 users connected.").arg(count));
}

void CSiteCommands::msg(const QString& message)
{
    const CSessionAccount& account = m_session.account();
    const QString sender = account.isAnonymous() ? QStringLiteral("Anon(%1)").arg(account.logText())
                                                 : account.loginName();
    // With no console watching the text is dropped; the client is told the same.
    m_session.context().sessions.consoleText(sender + QStringLiteral(": ") + message);
    m_session.logAction(LogConsole, 0, message);
    m_session.reply(200, QStringLiteral("Console message sent."));
}

void CSiteCommands::umsg(const QString& argument)
{
    const std::optional<site::UserMessage> message = site::userMessage(argument);
    if (!message) {
        m_session.reply(500, QStringLiteral("'UMSG' Syntax error."));
        return;
    }
    // The target's own thread appends the text; its client sees it after its next reply.
    SessionInfo target;
    const std::optional<quint16> id = asConnectionId(message->connectionId);
    if (!id || !m_session.context().sessions.postText(*id, message->text, &target)) {
        m_session.reply(550, QStringLiteral("No such connection."));
        return;
    }
    m_session.logAction(LogUmsg, target.userId, message->text);
    m_session.reply(200, QStringLiteral("User message sent."));
}

void CSiteCommands::kick(const QString& argument)
{
    const std::optional<quint16> id = asConnectionId(site::connectionId(argument));
    // The directory finds the session under its lock and lets go before acting on it.
    const bool found = id && m_session.context().sessions.withSession(
                                 *id, [this](const SessionInfo& target, CSessionHandle& handle) {
                                     m_session.logAction(LogKick, target.userId);
                                     handle.post(SessionEventType::EndSession);
                                 });
    if (found)
        m_session.reply(200, QStringLiteral("User kicked."));
    else
        m_session.reply(550, QStringLiteral("Unable to kick user."));
}

} // namespace wharfside::engine
