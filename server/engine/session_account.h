#pragma once

#include "accounts.h"
#include "session_directory.h"
#include "virtual_file_system.h"

#include <QString>

#include <array>
#include <vector>

namespace wharfside::data {
class CDBUser;
}

namespace wharfside::engine {

// The three rights of the permission bits.
enum class Right { Read, Write, Execute };

// Whom a session is logged in as and what that allows: set by USER and PASS, read by
// every other command. Thread-confined to the session.
class CSessionAccount {
public:
    bool isLoggedIn() const { return m_loggedIn; }
    bool isAnonymous() const { return m_anonymous; }
    const QString& nameGiven() const { return m_nameGiven; }
    const QString& loginName() const { return m_loginName; }
    qint32 userId() const { return m_userId; }
    qint32 groupId() const { return m_groupId; }
    bool mayDeleteOwn() const { return m_mayDeleteOwn; }
    bool mayRenameOwn() const { return m_mayRenameOwn; }
    bool mayOverwriteOwn() const { return m_mayOverwriteOwn; }
    bool hasSiteRight(int siteId) const;
    quint8 ratio() const { return m_ratio; }
    qint64 bytesDownloaded() const { return m_bytesDownloaded; }
    qint64 bytesUploaded() const { return m_bytesUploaded; }
    double spaceUsed() const { return m_spaceUsed; }
    qint64 spaceLimit() const { return m_spaceLimit; }
    // The speed limits of this session's transfers in bytes per second; 0 is none.
    qint64 downloadBytesPerSecond() const { return qint64{m_rates.downloadKiB} * 1024; }
    qint64 uploadBytesPerSecond() const { return qint64{m_rates.uploadKiB} * 1024; }
    // What the user's client gave in place of a password, and where it came from.
    const QString& anonymousPassword() const { return m_anonymousPassword; }
    const QString& logText() const { return m_logText; }

    // The access rule on one row with permission columns (a Files or Directory row):
    // the rights add up, so a set Other bit grants everybody, the owner included.
    template <typename Row> bool may(Right right, const Row& row) const
    {
        const Bits b = bits(right, row);
        if (m_anonymous)
            return b.other;
        return (m_userId == row.m_UserID && b.user) || (m_groupId == row.m_GroupID && b.group) ||
               b.other;
    }
    // Who the entries this session creates belong to, with the bits they start with.
    data::EntryOwner newEntryOwner(qint32 domainId, const data::PermissionBits& bits) const
    {
        return {m_userId, m_groupId, domainId, bits};
    }
    // What other sessions may read of this one.
    SessionInfo readable(qint32 domainId, const QString& peerAddress) const;

    // USER: the name to log in as; a failed PASS forgets it.
    void giveName(const QString& name);
    void forgetName() { m_nameGiven.clear(); }
    // PASS: takes over the account's identity, rights and limits.
    void logInAnonymous(const data::CDBUser& user, const QString& password, const QString& logText);
    void logInNamed(const data::CDBUser& user, double spaceUsed);
    void setSiteRights(const std::vector<qint32>& siteIds);
    void limitTransfers(const data::TransferRates& rates) { m_rates = rates; }
    // Transfers: downloads count when they start, uploads once they are recorded.
    void countDownload(qint64 bytes) { m_bytesDownloaded += bytes; }
    void countUpload(qint64 bytes, double spaceUsedNow);

private:
    struct Bits {
        bool user, group, other;
    };
    template <typename Row> static Bits bits(Right right, const Row& row)
    {
        switch (right) {
        case Right::Read:
            return {row.m_UserRead, row.m_GroupRead, row.m_OtherRead};
        case Right::Write:
            return {row.m_UserWrite, row.m_GroupWrite, row.m_OtherWrite};
        default:
            return {row.m_UserExecute, row.m_GroupExecute, row.m_OtherExecute};
        }
    }
    void takeOver(const data::CDBUser& user);

    bool m_loggedIn = false;
    bool m_anonymous = false;
    QString m_nameGiven;
    QString m_loginName = QStringLiteral("Unknown");
    QString m_logText;
    QString m_anonymousPassword;
    qint32 m_userId = 0;
    qint32 m_groupId = 0;
    bool m_mayRenameOwn = false, m_mayDeleteOwn = false, m_mayOverwriteOwn = false;
    quint8 m_ratio = 0;
    double m_spaceUsed = 0;
    qint64 m_spaceLimit = 0;
    qint64 m_bytesDownloaded = 0, m_bytesUploaded = 0;
    data::TransferRates m_rates;
    std::array<bool, 12> m_siteRights{}; // index 1..11
};

} // namespace wharfside::engine
