/*
 * Sets and reports the per-session account state. USER's giveName comes before logInNamed, which
 * copies the given name into the login name. Both login paths share takeOver, which resets the
 * transfer counters. Each path then sets its own space and log fields. Site rights sit in a fixed
 * array indexed by site ID.
 */
#include "session_account.h"

#include "records.h"

namespace wharfside::engine {

bool CSessionAccount::hasSiteRight(int siteId) const
{
    // Only IDs 1 to 11 can hold a right; 0, negatives and 12 or more give false.
    return siteId >= 1 && siteId < static_cast<int>(m_siteRights.size()) &&
           m_siteRights[static_cast<size_t>(siteId)];
}

SessionInfo CSessionAccount::readable(qint32 domainId, const QString& peerAddress) const
{
    SessionInfo info;
    info.userId = m_userId;
    info.domainId = domainId;
    info.loggedIn = m_loggedIn;
    info.anonymous = m_anonymous;
    info.loginName = m_loginName;
    info.logText = m_logText;
    info.anonymousPassword = m_anonymousPassword;
    info.peerAddress = peerAddress;
    return info;
}

void CSessionAccount::giveName(const QString& name)
{
    m_nameGiven = name;
    // An exact, case-sensitive match: "Anonymous" logs in as a named user.
    m_anonymous = name == QLatin1String("anonymous");
}

void CSessionAccount::takeOver(const data::CDBUser& user)
{
    m_loggedIn = true;
    m_userId = user.m_ID;
    m_groupId = user.m_Group;
    m_ratio = user.m_Ratio;
    m_mayDeleteOwn = user.m_DeleteOwnFiles;
    m_mayOverwriteOwn = user.m_OverwriteOwnFiles;
    m_mayRenameOwn = user.m_RenameOwnFiles;
    m_bytesDownloaded = m_bytesUploaded = 0;
}

void CSessionAccount::logInAnonymous(const data::CDBUser& user, const QString& password,
                                     const QString& logText)
{
    takeOver(user);
    // An anonymous login zeroes both space fields and takes no spaceUsed figure.
    m_spaceLimit = 0;
    m_spaceUsed = 0;
    m_loginName = QStringLiteral("Anonymous");
    m_anonymousPassword = password;
    m_logText = logText;
}

void CSessionAccount::logInNamed(const data::CDBUser& user, double spaceUsed)
{
    takeOver(user);
    m_loginName = m_nameGiven;
    m_spaceLimit = user.m_SpaceLimit;
    m_spaceUsed = spaceUsed;
    m_logText.clear();
}

void CSessionAccount::setSiteRights(const std::vector<qint32>& siteIds)
{
    // Cleared first, so rights from an earlier call do not linger. IDs outside 1 to 11 are
    // silently dropped.
    m_siteRights.fill(false);
    for (const qint32 id : siteIds)
        if (id >= 1 && id < static_cast<qint32>(m_siteRights.size()))
            m_siteRights[static_cast<size_t>(id)] = true;
}

void CSessionAccount::countUpload(qint64 bytes, double spaceUsedNow)
{
    m_bytesUploaded += bytes;
    // The space in use is replaced by the caller's figure, not added to.
    m_spaceUsed = spaceUsedNow;
}

} // namespace wharfside::engine
