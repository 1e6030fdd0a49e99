#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace wharfside::data {

class CDatabase;
class CDBUser;

// The domain a connection reached.
struct DomainChoice {
    qint32 id = 0;
    QString name;
};

// What a domain tells a client when it connects.
struct DomainGreeting {
    QString name;
    QString motd;
};

// A domain's own TLS certificate chain and key files; both empty: the server's.
struct DomainCertificate {
    QString certificateFile;
    QString keyFile;
    bool isOwn() const { return !certificateFile.isEmpty() || !keyFile.isEmpty(); }
};

// The transfer speed limits a session runs under, in KiB/s; 0 is no limit.
struct TransferRates {
    qint32 downloadKiB = 0;
    qint32 uploadKiB = 0;
    bool operator==(const TransferRates&) const = default;
};

// Lookups and small changes of users, groups and domains: what login, SITE and the
// listener need, and what the console and the tools need next to them.
//
// A cheap value over the shared connection. Thread-safe: every call uses record
// objects of its own.
class CAccounts {
public:
    explicit CAccounts(CDatabase& db) : m_db(db) {}

    static QString unknownName() { return QStringLiteral("<Unknown>"); }

    // ---- users ---------------------------------------------------------------------
    // The account with that login in the domain, or nothing. The row stays
    // positioned, so stampLastLogin can write to it.
    std::unique_ptr<CDBUser> userByLogin(const QString& login, qint32 domainId) const;
    std::unique_ptr<CDBUser> anonymousUser(qint32 domainId) const;
    // The first account (lowest ID) with that login in any domain.
    std::unique_ptr<CDBUser> firstUserByLogin(const QString& login) const;
    bool loginExists(const QString& login, qint32 domainId) const;
    // ID of the domain's "anonymous" user, 0 when it has none.
    qint32 anonymousUserOf(qint32 domainId) const;
    // The user's domain, 0 when there is no such user.
    qint32 domainOfUser(qint32 userId) const;
    // The user's login, or "<Unknown>" when there is no such user.
    QString userLogin(qint32 userId) const;

    // The limits the user's sessions run under: each of the user's own where it is
    // set (non-zero), else the group's.
    TransferRates transferRates(const CDBUser& user) const;

    // Sets Last On of a row as userByLogin returned it to now.
    void stampLastLogin(CDBUser& user);
    // Locks or unlocks the first account with that login in any domain; false when
    // there is none.
    bool setLockedByLogin(const QString& login, bool locked);
    // Locks or unlocks the domain's anonymous account (nothing when it has none).
    void setAnonymousLocked(qint32 domainId, bool locked);

    // ---- groups --------------------------------------------------------------------
    // ID of the group with that name in the domain, 0 when there is none.
    qint32 groupByName(const QString& name, qint32 domainId) const;
    // ID of the first group (lowest ID) with that name in any domain, 0 when none.
    qint32 firstGroupByName(const QString& name) const;
    // ID of the domain's "system" group, 0 when it has none.
    qint32 systemGroupOf(qint32 domainId) const;
    // The group's domain, 0 when there is no such group.
    qint32 domainOfGroup(qint32 groupId) const;
    // The group's name, or "<Unknown>" when there is no such group.
    QString groupName(qint32 groupId) const;
    // The SITE commands (Site Commands IDs) the group's members may use.
    std::vector<qint32> siteCommandsOf(qint32 groupId) const;

    // ---- domains -------------------------------------------------------------------
    // The domain whose IP is the local address, else the domain named "Default".
    // Neither found leaves id 0, which matches no users.
    DomainChoice domainForAddress(const QString& localAddress) const;
    // Walks the domain's Block rules in Sequence order; the first rule whose pattern
    // matches the peer (IPv4 or IPv6, address_pattern.h) decides. No matching rule
    // admits the peer.
    bool isBlocked(qint32 domainId, const QString& peerAddress) const;
    // Whether the rule that decides for the peer (as isBlocked walks them) is an Allow
    // rule: the administrator named the address as welcome.
    bool isAllowedByRule(qint32 domainId, const QString& peerAddress) const;
    // The domain's name and message of the day, or nothing when it is gone.
    std::optional<DomainGreeting> greeting(qint32 domainId) const;
    // The certificate files the domain names; nothing when there is no such domain.
    std::optional<DomainCertificate> certificate(qint32 domainId) const;

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
