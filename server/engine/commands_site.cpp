// SITE: the sub-command table with its login and rights checks, and the sub-commands
// that change accounts and entries (IDLE, ANON, CHMOD, CHGRP, CHOWN, DENY, ALLOW).
// Those that reach other sessions are in site_sessions.cpp.
#include "accounts.h"
#include "control_socket.h"
#include "records.h"
#include "site_arguments.h"
#include "virtual_file_system.h"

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
    const std::unique_ptr<CDBUser> anonymous = accounts().anonymousUser(m_conn.domainId);
    if (!anonymous || anonymous->m_Locked)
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
    accounts().setAnonymousLocked(m_conn.domainId, deny);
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
    const qint32 id = resolvePath(mode->path);
    if (id == 0 || !fileSystem().setPermissions(id, mode->bits)) {
        reply(QStringLiteral("550 No such file or path.\r\n"));
        return;
    }
    logAction(LogChmod, id);
    reply(QStringLiteral("250 File security changed.\r\n"));
}

void CControlSocket::siteChangeOwner(bool group, const QString& argument)
{
    const site::NameAndPath np = site::nameAndPath(argument);
    // Groups and users of any domain; the first one made wins.
    qint32 newId = 0;
    if (group) {
        newId = accounts().firstGroupByName(np.name);
        if (newId == 0) {
            reply(QStringLiteral("550 No such group.\r\n"));
            return;
        }
    } else {
        const std::unique_ptr<CDBUser> user = accounts().firstUserByLogin(np.name);
        if (!user) {
            reply(QStringLiteral("550 No such user.\r\n"));
            return;
        }
        newId = user->m_ID;
    }
    const qint32 id = resolvePath(np.path);
    CVirtualFileSystem fs = fileSystem();
    if (id == 0 || !(group ? fs.setGroup(id, newId) : fs.setOwner(id, newId))) {
        reply(QStringLiteral("550 No such file or path.\r\n"));
        return;
    }
    logAction(group ? LogChgrp : LogChown, id);
    reply(group ? QStringLiteral("250 File group changed.\r\n")
                : QStringLiteral("250 File ownership changed.\r\n"));
}

void CControlSocket::siteSetLocked(bool locked, const QString& login)
{
    // The whole argument is the login, in any domain; the first account found changes.
    if (!accounts().setLockedByLogin(login, locked)) {
        reply(QStringLiteral("530 User %1 not found.\r\n").arg(login));
        return;
    }
    reply(QStringLiteral("200 User access updated.\r\n"));
}

} // namespace wharfside::engine
