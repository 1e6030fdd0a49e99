#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace wharfside::data {

class CDatabase;
class CDBBlock;
class CDBGroup;
class CDBHome;
class CDBUser;

// A user as the lists of one domain show it.
struct DomainUser {
    qint32 id = 0;
    QString login;
    QString groupName;
};

// The rows of domains, groups, users, their SITE rights and the domains' address
// rules as administration reads and changes them: rows by key or name, the lists the
// sheets show, and the changes that span tables. Rows come back positioned, so the
// caller may edit and update them; a change of several rows is made on the
// connection of a unit of work (CUnitOfWork) so it is all or nothing.
//
// A cheap value over a connection; every call uses record objects of its own.
class CAccountStore {
public:
    explicit CAccountStore(CDatabase& db) : m_db(db) {}

    // ---- domains -------------------------------------------------------------------
    // The domain's row, or null when there is none.
    std::unique_ptr<CDBHome> domain(qint32 domainId) const;
    std::unique_ptr<CDBHome> domainNamed(const QString& name) const;
    // The ID of the domain with that name, 0 when there is none.
    qint32 domainIdNamed(const QString& name) const;
    // Every domain, in the order they were added; `visit` sees each row in turn.
    void forEachDomain(const std::function<void(const CDBHome&)>& visit) const;
    // The domain and every row recorded for it: users, entries, groups, SITE rights.
    void deleteDomainWithRows(qint32 domainId);

    // ---- groups --------------------------------------------------------------------
    std::unique_ptr<CDBGroup> group(qint32 groupId) const;
    std::unique_ptr<CDBGroup> groupNamed(qint32 domainId, const QString& name) const;
    // The domain's groups, by name.
    void forEachGroupOf(qint32 domainId, const std::function<void(const CDBGroup&)>& visit) const;
    // The SITE commands the group's members may use.
    std::set<qint32> rightsOf(qint32 groupId) const;
    // Replaces the group's SITE rights.
    void replaceRights(qint32 groupId, qint32 domainId, const std::set<qint32>& rights);
    // Moves the group's users (and, with `entriesToo`, its entries) to another group,
    // then deletes the group.
    void deleteGroupMovingMembers(qint32 groupId, qint32 toGroupId, bool entriesToo);

    // ---- users ---------------------------------------------------------------------
    std::unique_ptr<CDBUser> user(qint32 userId) const;
    std::unique_ptr<CDBUser> userNamed(qint32 domainId, const QString& login) const;
    // The ID of the user with that login in the domain, 0 when there is none.
    qint32 userIdNamed(qint32 domainId, const QString& login) const;
    // The domain's users, by login.
    std::vector<DomainUser> usersOf(qint32 domainId) const;
    // The group's members, by login; `visit` sees each row in turn.
    void forEachUserOfGroup(qint32 groupId, const std::function<void(const CDBUser&)>& visit) const;
    // The user and every entry row it owns, wherever it stands.
    void deleteUserWithEntries(qint32 userId);

    // ---- address rules -------------------------------------------------------------
    // The domain's rules in their order.
    void forEachRuleOf(qint32 domainId, const std::function<void(const CDBBlock&)>& visit) const;
    void deleteRulesOf(qint32 domainId);

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
