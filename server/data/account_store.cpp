/*
 * Looks up and edits domains, groups, users, group rights and address rules for the console,
 * through record classes and plain statements on m_db. Single-row lookups go through first, which
 * yields an open record on the first match or null. The forEach methods hand one record object,
 * moved row by row, to the visitor. The delete and replace methods run several statements in a
 * fixed order, with no transaction in this code.
 */
#include "account_store.h"

#include "record_access.h"

namespace wharfside::data {

namespace {

// The record opened on the filter; null when it found no row.
template <typename Row>
std::unique_ptr<Row> first(CDatabase& db, const QString& filter, std::vector<SqlValue> params)
{
    // The record is returned still open so the caller can read or edit that row; further matching
    // rows are not reported.
    auto row = std::make_unique<Row>(db);
    row->setFilter(filter, std::move(params));
    row->open();
    if (row->isEOF())
        return nullptr;
    return row;
}

} // namespace

// ---- domains -----------------------------------------------------------------------

std::unique_ptr<CDBHome> CAccountStore::domain(qint32 domainId) const
{
    return first<CDBHome>(m_db, QStringLiteral("id=?"), {domainId});
}

std::unique_ptr<CDBHome> CAccountStore::domainNamed(const QString& name) const
{
    return first<CDBHome>(m_db, QStringLiteral("name=?"), {name});
}

qint32 CAccountStore::domainIdNamed(const QString& name) const
{
    const auto home = domainNamed(name);
    // Returns 0 when no domain has that name.
    return home ? home->m_ID : 0;
}

void CAccountStore::forEachDomain(const std::function<void(const CDBHome&)>& visit) const
{
    CDBHome home(m_db);
    home.setSort(QStringLiteral("id"));
    // visit gets the same CDBHome each time, filled with the current row, so data it keeps must be
    // copied out.
    home.forEachRow([&] { visit(home); });
}

void CAccountStore::deleteDomainWithRows(qint32 domainId)
{
    // No transaction wraps these five deletes; the home row goes first, then the domain's users,
    // files, groups and site list rows.
    m_db.execute(QStringLiteral("delete from home where id=?"), {domainId});
    m_db.execute(QStringLiteral("delete from users where domain=?"), {domainId});
    m_db.execute(QStringLiteral("delete from files where domain=?"), {domainId});
    m_db.execute(QStringLiteral("delete from groups where domain=?"), {domainId});
    m_db.execute(QStringLiteral("delete from `site list` where `domain id`=?"), {domainId});
}

// ---- groups ------------------------------------------------------------------------

std::unique_ptr<CDBGroup> CAccountStore::group(qint32 groupId) const
{
    return first<CDBGroup>(m_db, QStringLiteral("id=?"), {groupId});
}

std::unique_ptr<CDBGroup> CAccountStore::groupNamed(qint32 domainId, const QString& name) const
{
    return first<CDBGroup>(m_db, QStringLiteral("domain=? and name=?"), {domainId, name});
}

void CAccountStore::forEachGroupOf(qint32 domainId,
                                   const std::function<void(const CDBGroup&)>& visit) const
{
    CDBGroup groups(m_db);
    groups.setFilter(QStringLiteral("domain=?"), {domainId});
    groups.setSort(QStringLiteral("name"));
    groups.forEachRow([&] { visit(groups); });
}

std::set<qint32> CAccountStore::rightsOf(qint32 groupId) const
{
    // A set, so repeated rows for one command collapse into one id.
    std::set<qint32> marks;
    CDBSiteList rights(m_db);
    rights.setFilter(QStringLiteral("`group id`=?"), {groupId});
    rights.forEachRow([&] { marks.insert(rights.m_SiteID); });
    return marks;
}

void CAccountStore::replaceRights(qint32 groupId, qint32 domainId, const std::set<qint32>& rights)
{
    // Old rights go before the new set is added, so an empty set leaves the group with none;
    // std::set gives each site id once, in ascending order.
    m_db.execute(QStringLiteral("delete * from `site list` where `group id`=?"), {groupId});
    CDBSiteList row(m_db);
    for (const qint32 id : rights) {
        row.addNew();
        row.m_GroupID = groupId;
        row.m_DomainID = domainId;
        row.m_SiteID = id;
        row.update();
    }
}

void CAccountStore::deleteGroupMovingMembers(qint32 groupId, qint32 toGroupId, bool entriesToo)
{
    // Users are moved before the group row is deleted, so none is left in the removed group; files
    // keep the old group id unless entriesToo is set.
    if (entriesToo)
        m_db.execute(QStringLiteral("UPDATE files SET groupid=? WHERE groupid=?"),
                     {toGroupId, groupId});
    m_db.execute(QStringLiteral("UPDATE users SET `group`=? WHERE `group`=?"),
                 {toGroupId, groupId});
    m_db.execute(QStringLiteral("delete from groups where id=?"), {groupId});
}

// ---- users -------------------------------------------------------------------------

std::unique_ptr<CDBUser> CAccountStore::user(qint32 userId) const
{
    return first<CDBUser>(m_db, QStringLiteral("id=?"), {userId});
}

std::unique_ptr<CDBUser> CAccountStore::userNamed(qint32 domainId, const QString& login) const
{
    return first<CDBUser>(m_db, QStringLiteral("domain=? and login=?"), {domainId, login});
}

qint32 CAccountStore::userIdNamed(qint32 domainId, const QString& login) const
{
    const auto user = userNamed(domainId, login);
    return user ? user->m_ID : 0;
}

std::vector<DomainUser> CAccountStore::usersOf(qint32 domainId) const
{
    std::vector<DomainUser> rows;
    CDBUserGroup users(m_db);
    users.setFilter(QStringLiteral("domain=?"), {domainId});
    users.setSort(QStringLiteral("login"));
    // Copies id, login and name into DomainUser values, so the list outlives the record.
    users.forEachRow([&] { rows.push_back({users.m_ID, users.m_Login, users.m_Name}); });
    return rows;
}

void CAccountStore::forEachUserOfGroup(qint32 groupId,
                                       const std::function<void(const CDBUser&)>& visit) const
{
    CDBUser users(m_db);
    users.setFilter(QStringLiteral("`group`=?"), {groupId});
    users.setSort(QStringLiteral("login"));
    users.forEachRow([&] { visit(users); });
}

void CAccountStore::deleteUserWithEntries(qint32 userId)
{
    m_db.execute(QStringLiteral("delete from files where userid=?"), {userId});
    m_db.execute(QStringLiteral("delete from users where id=?"), {userId});
}

// ---- address rules -----------------------------------------------------------------

void CAccountStore::forEachRuleOf(qint32 domainId,
                                  const std::function<void(const CDBBlock&)>& visit) const
{
    CDBBlock rows(m_db);
    rows.setFilter(QStringLiteral("domain=?"), {domainId});
    // Sorted by sequence, the same order in which CAccounts tests rules, the first match deciding.
    rows.setSort(QStringLiteral("sequence"));
    rows.forEachRow([&] { visit(rows); });
}

void CAccountStore::deleteRulesOf(qint32 domainId)
{
    m_db.execute(QStringLiteral("delete from block where domain=?"), {domainId});
}

} // namespace wharfside::data
