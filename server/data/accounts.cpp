/*
 * Answers account questions from the database: users and groups by login, name or id, transfer
 * rates, lock flags, the domain for a local address, address rules, and a domain's greeting and
 * certificate. Lookups go through firstRow, which opens a record on a filter and yields it or
 * null; id-returning methods then give 0 and name-returning ones unknownName() when nothing
 * matches.
 */
#include "accounts.h"

#include "address_pattern.h"
#include "record_access.h"
#include "records.h"

namespace wharfside::data {

namespace {

// Opens a Record filtered with the bound params and an optional sort, and returns it on its first
// row, or null when there is none.
template <typename Record>
std::unique_ptr<Record> firstRow(CDatabase& db, const QString& filter, std::vector<SqlValue> params,
                                 const QString& sort = {})
{
    auto row = std::make_unique<Record>(db);
    row->setFilter(filter, std::move(params));
    row->setSort(sort);
    row->open();
    if (row->isEOF())
        return nullptr;
    return row;
}

} // namespace

std::unique_ptr<CDBUser> CAccounts::userByLogin(const QString& login, qint32 domainId) const
{
    return firstRow<CDBUser>(m_db, QStringLiteral("login=? and domain=?"), {login, domainId});
}

std::unique_ptr<CDBUser> CAccounts::anonymousUser(qint32 domainId) const
{
    return firstRow<CDBUser>(m_db, QStringLiteral("login='anonymous' and domain=?"), {domainId});
}

TransferRates CAccounts::transferRates(const CDBUser& user) const
{
    // User rates above zero win; each rate of zero or less is taken from the user's group.
    // Example: user download 0 and upload 50 with group 100/20 gives 100 and 50; without a group
    // row the 0 stays.
    TransferRates rates{user.m_DownloadRate, user.m_UploadRate};
    if (rates.downloadKiB > 0 && rates.uploadKiB > 0)
        return rates;
    if (const auto group = firstRow<CDBGroup>(m_db, QStringLiteral("id=?"), {user.m_Group})) {
        if (rates.downloadKiB <= 0)
            rates.downloadKiB = group->m_DownloadRate;
        if (rates.uploadKiB <= 0)
            rates.uploadKiB = group->m_UploadRate;
    }
    return rates;
}

std::unique_ptr<CDBUser> CAccounts::firstUserByLogin(const QString& login) const
{
    // Searches every domain; sorting by id makes the lowest id the one found.
    return firstRow<CDBUser>(m_db, QStringLiteral("login=?"), {login}, QStringLiteral("id"));
}

bool CAccounts::loginExists(const QString& login, qint32 domainId) const
{
    return userByLogin(login, domainId) != nullptr;
}

qint32 CAccounts::anonymousUserOf(qint32 domainId) const
{
    const auto user = anonymousUser(domainId);
    return user ? user->m_ID : 0;
}

qint32 CAccounts::domainOfUser(qint32 userId) const
{
    const auto user = firstRow<CDBUser>(m_db, QStringLiteral("id=?"), {userId});
    return user ? user->m_Domain : 0;
}

QString CAccounts::userLogin(qint32 userId) const
{
    const auto user = firstRow<CDBUser>(m_db, QStringLiteral("id=?"), {userId});
    return user ? user->m_Login : unknownName();
}

// Edits the caller's record in place, writing the current time to the second as its last logon.
void CAccounts::stampLastLogin(CDBUser& user)
{
    user.edit();
    user.m_LastOn = currentTimeToTheSecond();
    user.update();
}

bool CAccounts::setLockedByLogin(const QString& login, bool locked)
{
    // Only the first user by id with this login, across all domains, is locked or unlocked; false
    // when none exists.
    const auto user = firstUserByLogin(login);
    if (!user)
        return false;
    user->edit();
    user->m_Locked = locked;
    user->update();
    return true;
}

void CAccounts::setAnonymousLocked(qint32 domainId, bool locked)
{
    // One statement for the domain's anonymous rows; it changes nothing when the domain has none.
    m_db.execute(QStringLiteral("update users set locked=? where login='anonymous' and domain=?"),
                 {locked, domainId});
}

qint32 CAccounts::groupByName(const QString& name, qint32 domainId) const
{
    const auto group =
        firstRow<CDBGroup>(m_db, QStringLiteral("domain=? and name=?"), {domainId, name});
    return group ? group->m_ID : 0;
}

qint32 CAccounts::firstGroupByName(const QString& name) const
{
    const auto group =
        firstRow<CDBGroup>(m_db, QStringLiteral("name=?"), {name}, QStringLiteral("id"));
    return group ? group->m_ID : 0;
}

qint32 CAccounts::systemGroupOf(qint32 domainId) const
{
    const auto group =
        firstRow<CDBGroup>(m_db, QStringLiteral("name='system' and domain=?"), {domainId});
    return group ? group->m_ID : 0;
}

qint32 CAccounts::domainOfGroup(qint32 groupId) const
{
    const auto group = firstRow<CDBGroup>(m_db, QStringLiteral("id=?"), {groupId});
    return group ? group->m_Domain : 0;
}

QString CAccounts::groupName(qint32 groupId) const
{
    const auto group = firstRow<CDBGroup>(m_db, QStringLiteral("id=?"), {groupId});
    return group ? group->m_Name : unknownName();
}

std::vector<qint32> CAccounts::siteCommandsOf(qint32 groupId) const
{
    std::vector<qint32> commands;
    CDBSiteList rights(m_db);
    rights.setFilter(QStringLiteral("`group id`=?"), {groupId});
    rights.open();
    // Site ids in stored order, repeats kept.
    for (; !rights.isEOF(); rights.moveNext())
        commands.push_back(rights.m_SiteID);
    return commands;
}

DomainChoice CAccounts::domainForAddress(const QString& localAddress) const
{
    CDBHome home(m_db);
    home.setFilter(QStringLiteral("ip=?"), {localAddress});
    home.open();
    // Without a domain bound to the local address, the domain named Default is used; with neither,
    // an empty DomainChoice comes back.
    if (home.isEOF()) {
        home.setFilter(QStringLiteral("name='Default'"));
        home.requery();
    }
    if (home.isEOF())
        return {};
    return {home.m_ID, home.m_Name};
}

namespace {

// The Allow column of the first of the domain's rules that matches the peer; nothing
// when none does.
std::optional<bool> decidingRuleAllows(CDatabase& db, qint32 domainId, const QString& peerAddress)
{
    CDBBlock rules(db);
    rules.setFilter(QStringLiteral("domain=?"), {domainId});
    rules.setSort(QStringLiteral("sequence"));
    rules.open();
    for (; !rules.isEOF(); rules.moveNext()) {
        const AddressPattern pattern = AddressPattern::fromColumns(
            {rules.m_IP1Lo, rules.m_IP1Hi, rules.m_IP2Lo, rules.m_IP2Hi, rules.m_IP3Lo,
             rules.m_IP3Hi, rules.m_IP4Lo, rules.m_IP4Hi});
        if (pattern.matches(peerAddress))
            return rules.m_Allow;
    }
    return std::nullopt;
}

} // namespace

bool CAccounts::isBlocked(qint32 domainId, const QString& peerAddress) const
{
    // No matching rule means not blocked; a matching deny rule means blocked.
    return !decidingRuleAllows(m_db, domainId, peerAddress).value_or(true);
}

bool CAccounts::isAllowedByRule(qint32 domainId, const QString& peerAddress) const
{
    // Here no matching rule means not allowed, so only an explicit allow rule returns true.
    return decidingRuleAllows(m_db, domainId, peerAddress).value_or(false);
}

std::optional<DomainGreeting> CAccounts::greeting(qint32 domainId) const
{
    const auto home = firstRow<CDBHome>(m_db, QStringLiteral("id=?"), {domainId});
    if (!home)
        return std::nullopt;
    return DomainGreeting{home->m_Name, home->m_MOTD};
}

std::optional<DomainCertificate> CAccounts::certificate(qint32 domainId) const
{
    const auto home = firstRow<CDBHome>(m_db, QStringLiteral("id=?"), {domainId});
    if (!home)
        return std::nullopt;
    // Certificate and key text are trimmed of surrounding whitespace.
    return DomainCertificate{home->m_TLSCertificate.trimmed(), home->m_TLSKey.trimmed()};
}

} // namespace wharfside::data
