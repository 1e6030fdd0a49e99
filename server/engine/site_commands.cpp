// SITE: the sub-commands that change accounts and entries (IDLE, ANON, CHMOD, CHGRP,
// CHOWN, DENY, ALLOW). Those that reach other sessions are in site_sessions.cpp.
#include "site_commands.h"

#include "accounts.h"
#include "control_socket.h"
#include "records.h"
#include "site_arguments.h"
#include "virtual_file_system.h"

#include <iterator>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
constexpr qint64 kMinIdle = 30, kMaxIdle = 7200;
}

CSiteCommands::Handler CSiteCommands::handlerFor(int command)
{
    using C = CSiteCommands;
    // Indexed by site::Command.
    static const Handler handlers[] = {
        &C::idleShow, &C::idleSet, &C::anonSet, &C::anonShow, &C::chmod, &C::chgrp, &C::chown,
        &C::who,      &C::msg,     &C::umsg,    &C::kick,     &C::deny,  &C::allow,
    };
    static_assert(std::size(handlers) == static_cast<size_t>(site::Command::Unknown));
    return handlers[command];
}

void CSiteCommands::site(const QString& subcommand)
{
    const site::Match m = site::match(subcommand);
    if (m.command == site::Command::Unknown) {
        m_session.reply(500, QStringLiteral("Unknown command: 'SITE %1'").arg(subcommand));
        return;
    }
    // Login and rights come before anything is read of the argument.
    if (m.needsLogin && !m_session.account().isLoggedIn()) {
        m_session.reply(530, QStringLiteral("Not Logged in."));
        return;
    }
    if (m.right != 0 && !m_session.account().hasSiteRight(m.right)) {
        m_session.reply(500, QStringLiteral("Command not available"));
        return;
    }
    (this->*handlerFor(static_cast<int>(m.command)))(m.argument);
}

void CSiteCommands::idleShow(const QString&)
{
    m_session.reply(200, QStringLiteral("Current idle time limit is %1 seconds.  Maximum 7200.")
                             .arg(m_session.idleLimit()));
}

void CSiteCommands::idleSet(const QString& argument)
{
    const std::optional<qint64> seconds = site::idleSeconds(argument);
    if (!seconds) {
        m_session.reply(500, QStringLiteral("Unknown command: 'SITE IDLE %1'").arg(argument));
        return;
    }
    if (*seconds < kMinIdle || *seconds > kMaxIdle) {
        m_session.reply(501, QStringLiteral("Idle time must be between 30 and 7200 seconds."));
        return;
    }
    // This session only; the Timeout setting stays as it is.
    m_session.setIdleLimit(static_cast<int>(*seconds));
    m_session.reply(200, QStringLiteral("Idle time set to %1 seconds.").arg(*seconds));
}

void CSiteCommands::anonShow(const QString&)
{
    // What login obeys: the Locked flag of the domain's anonymous account. A domain
    // without one refuses anonymous logins.
    const std::unique_ptr<CDBUser> anonymous =
        m_session.accounts().anonymousUser(m_session.connection().domainId);
    if (!anonymous || anonymous->m_Locked)
        m_session.reply(200, QStringLiteral("Anonymous logins not allowed."));
    else
        m_session.reply(200, QStringLiteral("Anonymous logins allowed."));
}

void CSiteCommands::anonSet(const QString& argument)
{
    const bool deny = argument.compare(QLatin1String("DENY"), Qt::CaseInsensitive) == 0;
    const bool allow = argument.compare(QLatin1String("ALLOW"), Qt::CaseInsensitive) == 0;
    if (!deny && !allow) {
        m_session.reply(500, QStringLiteral("Unknown command: 'SITE ANON %1'").arg(argument));
        return;
    }
    m_session.accounts().setAnonymousLocked(m_session.connection().domainId, deny);
    m_session.reply(200, deny ? QStringLiteral("Anonymous logins not allowed.")
                              : QStringLiteral("Anonymous logins allowed."));
}

void CSiteCommands::chmod(const QString& argument)
{
    // The right alone suffices: the user's own permissions on the entry are not asked.
    const std::optional<site::ModeChange> mode = site::modeChange(argument);
    if (!mode) {
        m_session.reply(500, QStringLiteral("Invalid file mode.  Must be three octal digits."));
        return;
    }
    const qint32 id = m_session.paths().resolve(mode->path);
    if (id == 0 || !m_session.fileSystem().setPermissions(id, mode->bits)) {
        m_session.reply(550, QStringLiteral("No such file or path."));
        return;
    }
    m_session.logAction(LogChmod, id);
    m_session.reply(250, QStringLiteral("File security changed."));
}

void CSiteCommands::changeOwner(bool group, const QString& argument)
{
    const site::NameAndPath np = site::nameAndPath(argument);
    // Groups and users of any domain; the first one made wins.
    qint32 newId = 0;
    if (group) {
        newId = m_session.accounts().firstGroupByName(np.name);
        if (newId == 0) {
            m_session.reply(550, QStringLiteral("No such group."));
            return;
        }
    } else {
        const std::unique_ptr<CDBUser> user = m_session.accounts().firstUserByLogin(np.name);
        if (!user) {
            m_session.reply(550, QStringLiteral("No such user."));
            return;
        }
        newId = user->m_ID;
    }
    const qint32 id = m_session.paths().resolve(np.path);
    CVirtualFileSystem fs = m_session.fileSystem();
    if (id == 0 || !(group ? fs.setGroup(id, newId) : fs.setOwner(id, newId))) {
        m_session.reply(550, QStringLiteral("No such file or path."));
        return;
    }
    m_session.logAction(group ? LogChgrp : LogChown, id);
    m_session.reply(250, group ? QStringLiteral("File group changed.")
                               : QStringLiteral("File ownership changed."));
}

void CSiteCommands::setLocked(bool locked, const QString& login)
{
    // The whole argument is the login, in any domain; the first account found changes.
    if (!m_session.accounts().setLockedByLogin(login, locked)) {
        m_session.reply(530, QStringLiteral("User %1 not found.").arg(login));
        return;
    }
    m_session.reply(200, QStringLiteral("User access updated."));
}

} // namespace wharfside::engine
