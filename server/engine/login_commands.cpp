#include "login_commands.h"

#include "accounts.h"
#include "ban_store.h"
#include "clock.h"
#include "control_socket.h"
#include "password_hash.h"
#include "records.h"
#include "space_accounting.h"

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// The user's message heads the 230 reply; the last line is the login confirmation.
QString loginReplyText(const QString& message, const QString& lastLine)
{
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += QLatin1String("\r\n");
    return text + lastLine;
}

} // namespace

void CLoginCommands::user(const QString& name)
{
    if (m_session.account().isLoggedIn()) {
        m_session.reply(530, QStringLiteral("User '%1' access denied.").arg(name));
        return;
    }
    m_session.account().giveName(name);
    if (const std::optional<Reply> refusal =
            m_session.security().refusesLogin(m_session.account().isAnonymous())) {
        // Forgotten at once: a PASS that follows is out of sequence, never a login.
        m_session.account().giveName({});
        m_session.reply(*refusal);
        return;
    }
    if (m_session.account().isAnonymous())
        m_session.reply(
            331, QStringLiteral("Guest login OK.  Send your complete e-mail address as password."));
    else
        m_session.reply(331, QStringLiteral("Password required for %1.").arg(name));
}

void CLoginCommands::pass(const QString& password)
{
    const CSessionAccount& account = m_session.account();
    if (account.nameGiven().isEmpty()) {
        m_session.reply(503, QStringLiteral("Bad sequence.  Do 'USER' first."));
        return;
    }
    // A session logs in once: repeating the login would take a second slot of the
    // account that the session's end never gives back.
    if (account.isLoggedIn()) {
        m_session.reply(503, QStringLiteral("Already logged in."));
        return;
    }
    if (!m_session.settleDomain())
        return;
    // Sessions opened before their address was banned are turned away as new ones are.
    if (m_session.context().addressGuard.isBanned(m_session.connection().peerAddress,
                                                  data::clock().now())) {
        m_session.reply(421, QString::fromLatin1(CAddressGuard::kBannedText));
        m_session.endSession();
        return;
    }
    if (account.isAnonymous())
        anonymousLogin(password);
    else
        namedLogin(password);
}

void CLoginCommands::announceLogin(const QString& displayName)
{
    CSessionAccount& account = m_session.account();
    account.setSiteRights(m_session.accounts().siteCommandsOf(account.groupId()));
    m_session.publishLogin(displayName);
    m_session.context().activityLog.write(account.userId(), m_session.connection().peerAddress,
                                          LogLogin, 0);
}

void CLoginCommands::anonymousLogin(const QString& password)
{
    CAccounts lookup = m_session.accounts();
    const ConnectionInfo& connection = m_session.connection();
    const std::unique_ptr<CDBUser> found = lookup.anonymousUser(connection.domainId);
    // A domain without its anonymous user refuses anonymous logins like a locked one.
    if (!found || found->m_Locked) {
        m_session.reply(530, QStringLiteral("Anonymous logins not permitted"));
        return;
    }
    CDBUser& user = *found;
    if (!m_session.context().userSlots.acquire(user.m_ID, user.m_MaxUsers)) {
        m_session.reply(530, QStringLiteral("Too many anonymous logins"));
        return;
    }
    const QString logText =
        connection.hostName.isEmpty() ? connection.peerAddress : connection.hostName;
    m_session.account().logInAnonymous(user, password, logText);
    m_session.account().limitTransfers(lookup.transferRates(user));
    m_session.paths().startAt(user.m_RootDirectory);
    // Published before the reply, so that other sessions see the login as soon as
    // this client does.
    announceLogin(QStringLiteral("Anon ") + logText);
    m_session.reply(
        230, loginReplyText(user.m_Message,
                            QStringLiteral("Anonymous login ok.  Access restrictions apply.")));
    m_session.paths().changeDirectory(user.m_StartDirectory, false);
    lookup.stampLastLogin(user);
}

void CLoginCommands::refuseWrongPassword()
{
    CServerContext& ctx = m_session.context();
    const QString& address = m_session.connection().peerAddress;
    const QDateTime now = data::clock().now();
    CAddressGuard::Policy policy{ctx.settings.read(settings::key::BanAfter),
                                 ctx.settings.read(settings::key::BanWindow),
                                 ctx.settings.read(settings::key::BanMinutes)};
    if (isExemptFromBans(address))
        policy.banMinutes = 0; // the delays still slow the guessing down
    const CAddressGuard::Failure failure = ctx.addressGuard.recordFailure(address, now, policy);
    const bool banned = failure.bannedUntil.isValid();
    if (banned) {
        // Kept in the table so that it outlasts a restart and reaches every server on
        // the database; held in memory already, so it applies here even if the write
        // fails.
        try {
            CBanStore(ctx.db()).put(address, failure.bannedUntil);
        } catch (const CDBException& e) {
            qWarning("The ban of %s was not stored: %s", qPrintable(address),
                     qPrintable(e.message()));
        }
        m_session.logAction(
            LogBan, 0,
            QStringLiteral("until %1")
                .arg(failure.bannedUntil.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    m_session.account().forgetName();
    // This session's thread waits; every other session goes on meanwhile.
    m_session.replyAfter(failure.delay, 530, QStringLiteral("Incorrect login"), banned);
}

bool CLoginCommands::isExemptFromBans(const QString& address)
{
    if (m_session.context().settings.read(settings::key::BanExemptAllowed) == 0)
        return false;
    try {
        return m_session.accounts().isAllowedByRule(m_session.connection().domainId, address);
    } catch (const CDBException&) {
        return false; // unknown: treated as any other address
    }
}

void CLoginCommands::namedLogin(const QString& password)
{
    CSessionAccount& account = m_session.account();
    const auto refuse = [&](const QString& text) {
        account.forgetName();
        m_session.reply(530, text);
    };
    if (password.size() >= 20) {
        refuseWrongPassword();
        return;
    }
    CAccounts lookup = m_session.accounts();
    const std::unique_ptr<CDBUser> found =
        lookup.userByLogin(account.nameGiven(), m_session.connection().domainId);
    // The hash is checked with no database call in progress, so a slow hash holds up
    // nobody else. An unknown login is checked too, against a stand-in hash, so that
    // it is refused no faster than a wrong password.
    const bool accepted =
        found ? passwords::verify(password, found->m_Password) : passwords::verifyUnknown(password);
    if (!accepted) {
        refuseWrongPassword();
        return;
    }
    CDBUser& user = *found;
    if (user.m_Locked) {
        refuse(QStringLiteral("Account locked. Cannot login."));
        return;
    }
    if (!m_session.context().userSlots.acquire(user.m_ID, user.m_MaxUsers)) {
        refuse(QStringLiteral("Too many users for this account or class."));
        return;
    }
    account.logInNamed(user,
                       space::atLogin(m_session.context().db(), user.m_ID, user.m_SpaceLimit));
    account.limitTransfers(lookup.transferRates(user));
    m_session.paths().startAt(user.m_RootDirectory);
    const QString name = account.nameGiven();
    announceLogin(name);
    m_session.reply(
        230, loginReplyText(user.m_Message, QStringLiteral("User '%1' logged in\r\n").arg(name)));
    m_session.paths().changeDirectory(user.m_StartDirectory, false);
    lookup.stampLastLogin(user);
}

} // namespace wharfside::engine
