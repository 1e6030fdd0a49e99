// SITE: the sub-command table with its login and rights checks, and the sub-commands
// that change accounts and entries (IDLE, ANON, CHMOD, CHGRP, CHOWN, DENY, ALLOW).
// Those that reach other sessions are in site_sessions.cpp.
#include "control_socket.h"
#include "records.h"
#include "site_arguments.h"

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
constexpr qint64 kMinIdle = 30, kMaxIdle = 7200;
}

void CControlSocket::cmdSite(const QString& subcommand)
{
    const site::Match m = site::match(subcommand);
    if (m.command == site::Command::Unknown) {
        reply(QStringLiteral("500 Unknown command: 'SITE %1'\r\n").arg(subcommand));
        return;
    }
    // Login and rights come before anything is read of the argument.
    if (m.needsLogin && !m_loggedIn) {
        reply(QStringLiteral("530 Not Logged in.\r\n"));
        return;
    }
    if (m.right != 0 && !m_siteRights[static_cast<size_t>(m.right)]) {
        reply(QStringLiteral("500 Command not available\r\n"));
        return;
    }
    switch (m.command) {
    case site::Command::IdleShow:
        reply(QStringLiteral("200 Current idle time limit is %1 seconds.  Maximum 7200.\r\n")
                  .arg(m_idleLimit));
        return;
    case site::Command::IdleSet:
        return siteIdleSet(m.argument);
    case site::Command::AnonSet:
        return siteAnonSet(m.argument);
    case site::Command::AnonShow:
        return siteAnonShow();
    case site::Command::Chmod:
        return siteChmod(m.argument);
    case site::Command::Chgrp:
        return siteChangeOwner(true, m.argument);
    case site::Command::Chown:
        return siteChangeOwner(false, m.argument);
    case site::Command::Who:
        return siteWho();
    case site::Command::Msg:
        return siteMsg(m.argument);
    case site::Command::Umsg:
        return siteUmsg(m.argument);
    case site::Command::Kick:
        return siteKick(m.argument);
    case site::Command::Deny:
        return siteSetLocked(true, m.argument);
    case site::Command::Allow:
        return siteSetLocked(false, m.argument);
    case site::Command::Unknown:
        break;
    }
}

void CControlSocket::siteIdleSet(const QString& argument)
{
    const std::optional<qint64> seconds = site::idleSeconds(argument);
    if (!seconds) {
        reply(QStringLiteral("500 Unknown command: 'SITE IDLE %1'\r\n").arg(argument));
        return;
    }
    if (*seconds < kMinIdle || *seconds > kMaxIdle) {
        reply(QStringLiteral("501 Idle time must be between 30 and 7200 seconds.\r\n"));
        return;
    }
    // This session only; the Timeout setting stays as it is.
    m_idleLimit = static_cast<int>(*seconds);
    reply(QStringLiteral("200 Idle time set to %1 seconds.\r\n").arg(m_idleLimit));
}

void CControlSocket::siteAnonShow()
{
    // What login obeys: the Locked flag of the domain's anonymous account. A domain
    // without one refuses anonymous logins.
    CDBUser anonymous(m_ctx.db());
    anonymous.setFilter(QStringLiteral("login='anonymous' and domain=?"), {m_conn.domainId});
    anonymous.open();
    if (anonymous.isEOF() || anonymous.m_Locked)
        reply(QStringLiteral("200 Anonymous logins not allowed.\r\n"));
    else
        reply(QStringLiteral("200 Anonymous logins allowed.\r\n"));
}

void CControlSocket::siteAnonSet(const QString& argument)
{
    const bool deny = argument.compare(QLatin1String("DENY"), Qt::CaseInsensitive) == 0;
    const bool allow = argument.compare(QLatin1String("ALLOW"), Qt::CaseInsensitive) == 0;
    if (!deny && !allow) {
        reply(QStringLiteral("500 Unknown command: 'SITE ANON %1'\r\n").arg(argument));
        return;
    }
    m_ctx.db().execute(
        QStringLiteral("update users set locked=? where login='anonymous' and domain=?"),
        {deny, m_conn.domainId});
    reply(deny ? QStringLiteral("200 Anonymous logins not allowed.\r\n")
               : QStringLiteral("200 Anonymous logins allowed.\r\n"));
}

void CControlSocket::siteChmod(const QString& argument)
{
    // The right alone suffices: the user's own permissions on the entry are not asked.
    const std::optional<site::ModeChange> mode = site::modeChange(argument);
    if (!mode) {
        reply(QStringLiteral("500 Invalid file mode.  Must be three octal digits.\r\n"));
        return;
    }
    CDBFile entry(m_ctx.db());
    const qint32 id = resolvePath(mode->path);
    if (id == 0 || !entry.openById(id)) {
        reply(QStringLiteral("550 No such file or path.\r\n"));
        return;
    }
    const auto& b = mode->bits;
    entry.edit();
    entry.m_UserRead = b[0], entry.m_UserWrite = b[1], entry.m_UserExecute = b[2];
    entry.m_GroupRead = b[3], entry.m_GroupWrite = b[4], entry.m_GroupExecute = b[5];
    entry.m_OtherRead = b[6], entry.m_OtherWrite = b[7], entry.m_OtherExecute = b[8];
    entry.update();
    logAction(LogChmod, entry.m_ID);
    reply(QStringLiteral("250 File security changed.\r\n"));
}

void CControlSocket::siteChangeOwner(bool group, const QString& argument)
{
    const site::NameAndPath np = site::nameAndPath(argument);
    // Groups and users of any domain.
    qint32 newId = 0;
    if (group) {
        CDBGroup g(m_ctx.db());
        g.setFilter(QStringLiteral("name=?"), {np.name});
        g.setSort(QStringLiteral("id"));
        g.open();
        if (g.isEOF()) {
            reply(QStringLiteral("550 No such group.\r\n"));
            return;
        }
        newId = g.m_ID;
    } else {
        CDBUser u(m_ctx.db());
        u.setFilter(QStringLiteral("login=?"), {np.name});
        u.setSort(QStringLiteral("id"));
        u.open();
        if (u.isEOF()) {
            reply(QStringLiteral("550 No such user.\r\n"));
            return;
        }
        newId = u.m_ID;
    }
    CDBFile entry(m_ctx.db());
    const qint32 id = resolvePath(np.path);
    if (id == 0 || !entry.openById(id)) {
        reply(QStringLiteral("550 No such file or path.\r\n"));
        return;
    }
    entry.edit();
    (group ? entry.m_GroupID : entry.m_UserID) = newId;
    entry.update();
    logAction(group ? LogChgrp : LogChown, entry.m_ID);
    reply(group ? QStringLiteral("250 File group changed.\r\n")
                : QStringLiteral("250 File ownership changed.\r\n"));
}

void CControlSocket::siteSetLocked(bool locked, const QString& login)
{
    // The whole argument is the login, in any domain; the first account found changes.
    CDBUser user(m_ctx.db());
    user.setFilter(QStringLiteral("login=?"), {login});
    user.setSort(QStringLiteral("id"));
    user.open();
    if (user.isEOF()) {
        reply(QStringLiteral("530 User %1 not found.\r\n").arg(login));
        return;
    }
    user.edit();
    user.m_Locked = locked;
    user.update();
    reply(QStringLiteral("200 User access updated.\r\n"));
}

} // namespace wharfside::engine
