// USER and PASS: named and anonymous logins, the per-account session slots, and the
// bookkeeping of a successful login.
#include "accounts.h"
#include "control_socket.h"
#include "password_hash.h"
#include "records.h"
#include "reply_format.h"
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

void CControlSocket::cmdUser(const QString& name)
{
    if (m_loggedIn) {
        reply(QStringLiteral("530 User '%1' access denied.\r\n").arg(name));
        return;
    }
    m_userNameGiven = name;
    if (name == QLatin1String("anonymous")) {
        m_anonymous = true;
        reply(QStringLiteral(
            "331 Guest login OK.  Send your complete e-mail address as password.\r\n"));
    } else {
        m_anonymous = false;
        reply(QStringLiteral("331 Password required for %1.\r\n").arg(name));
    }
}

void CControlSocket::cmdPass(const QString& password)
{
    if (m_userNameGiven.isEmpty()) {
        reply(QStringLiteral("503 Bad sequence.  Do 'USER' first.\r\n"));
        return;
    }
    // A session logs in once: repeating the login would take a second slot of the
    // account that the session's end never gives back.
    if (m_loggedIn) {
        reply(QStringLiteral("503 Already logged in.\r\n"));
        return;
    }
    if (m_anonymous)
        anonymousLogin(password);
    else
        namedLogin(password);
}

void CControlSocket::loadSiteRights()
{
    m_siteRights.fill(false);
    for (const qint32 command : accounts().siteCommandsOf(m_groupId))
        if (command >= 1 && command <= 11)
            m_siteRights[static_cast<size_t>(command)] = true;
}

void CControlSocket::takeOverAccount(const CDBUser& user)
{
    m_userId = user.m_ID;
    m_groupId = user.m_Group;
    m_place = CVirtualPlace(user.m_RootDirectory);
    m_ratio = user.m_Ratio;
    m_mayDeleteOwn = user.m_DeleteOwnFiles;
    m_mayOverwriteOwn = user.m_OverwriteOwnFiles;
    m_mayRenameOwn = user.m_RenameOwnFiles;
    m_bytesDownloaded = m_bytesUploaded = 0;
}

void CControlSocket::announceLogin(const QString& displayName)
{
    loadSiteRights();
    publishLogin(displayName);
    m_ctx.activityLog.write(m_userId, m_conn.peerAddress, LogLogin, 0);
}

void CControlSocket::anonymousLogin(const QString& password)
{
    CAccounts lookup = accounts();
    const std::unique_ptr<CDBUser> found = lookup.anonymousUser(m_conn.domainId);
    // A domain without its anonymous user refuses anonymous logins like a locked one.
    if (!found || found->m_Locked) {
        reply(QStringLiteral("530 Anonymous logins not permitted\r\n"));
        return;
    }
    CDBUser& user = *found;
    if (!m_ctx.userSlots.acquire(user.m_ID, user.m_MaxUsers)) {
        reply(QStringLiteral("530 Too many anonymous logins\r\n"));
        return;
    }
    m_loggedIn = true;
    takeOverAccount(user);
    m_spaceLimit = 0;
    m_spaceUsed = 0;
    m_loginName = QStringLiteral("Anonymous");
    m_anonymousPassword = password;
    m_logText = m_conn.hostName.isEmpty() ? m_conn.peerAddress : m_conn.hostName;
    // Published before the reply, so that other sessions see the login as soon as
    // this client does.
    announceLogin(QStringLiteral("Anon ") + m_logText);
    reply(multiLineReply(
        230, loginReplyText(user.m_Message,
                            QStringLiteral("Anonymous login ok.  Access restrictions apply."))));
    changeDirectory(user.m_StartDirectory, false);
    lookup.stampLastLogin(user);
}

void CControlSocket::namedLogin(const QString& password)
{
    const auto refuse = [this](const char* text) {
        m_userNameGiven.clear();
        reply(QString::fromLatin1(text));
    };
    if (password.size() >= 20) {
        refuse("530 Incorrect login\r\n");
        return;
    }
    CAccounts lookup = accounts();
    const std::unique_ptr<CDBUser> found = lookup.userByLogin(m_userNameGiven, m_conn.domainId);
    // The hash is checked with no database call in progress, so a slow hash holds up
    // nobody else.
    if (!found || !passwords::verify(password, found->m_Password)) {
        refuse("530 Incorrect login\r\n");
        return;
    }
    CDBUser& user = *found;
    if (user.m_Locked) {
        refuse("530 Account locked. Cannot login.\r\n");
        return;
    }
    if (!m_ctx.userSlots.acquire(user.m_ID, user.m_MaxUsers)) {
        refuse("530 Too many users for this account or class.\r\n");
        return;
    }
    m_loggedIn = true;
    takeOverAccount(user);
    m_loginName = m_userNameGiven;
    m_spaceLimit = user.m_SpaceLimit;
    m_spaceUsed = space::atLogin(m_ctx.db(), m_userId, m_spaceLimit);
    m_logText.clear();
    announceLogin(m_userNameGiven);
    reply(multiLineReply(
        230, loginReplyText(user.m_Message,
                            QStringLiteral("User '%1' logged in\r\n").arg(m_userNameGiven))));
    changeDirectory(user.m_StartDirectory, false);
    lookup.stampLastLogin(user);
}

} // namespace wharfside::engine
