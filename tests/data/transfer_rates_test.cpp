// The speed limits of users and groups: which one a session gets, and the columns
// added to a database made before they existed.
#include "accounts.h"
#include "backend_fixture.h"
#include "records.h"
#include "schema_upgrade.h"

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

class TransferRatesTest : public BackendTest {
protected:
    // Returns the new group's key. Several cases add groups all named g and tell them apart by
    // key.
    qint32 addGroup(qint32 download, qint32 upload)
    {
        CDBGroup g(db());
        g.addNew();
        g.m_Name = QStringLiteral("g");
        g.m_DownloadRate = download;
        g.m_UploadRate = upload;
        g.update();
        return g.m_ID;
    }
    // The user is read back through CAccounts by login, as the program loads it. Each case uses a
    // different login, so the first match is this user.
    std::unique_ptr<CDBUser> addUser(const QString& login, qint32 group, qint32 download,
                                     qint32 upload)
    {
        CDBUser u(db());
        u.addNew();
        u.m_Login = login;
        u.m_Group = group;
        u.m_DownloadRate = download;
        u.m_UploadRate = upload;
        u.update();
        return CAccounts(db()).firstUserByLogin(login);
    }
    // Each check on a connection of its own: kept statements never span a change of the
    // tables they read.
    bool hasRateColumns()
    {
        const auto fresh = m_database->connect();
        // Both updates match no row because of where 1=0. A missing column makes a statement fail
        // with CDBException, while present columns change nothing.
        try {
            fresh->execute(QStringLiteral("update [Users] set [Download Rate]=0, [Upload Rate]=0 "
                                          "where 1=0"));
            fresh->execute(QStringLiteral("update [Groups] set [Download Rate]=0, "
                                          "[Upload Rate]=0 where 1=0"));
            return true;
        } catch (const CDBException&) {
            return false;
        }
    }
};

// Each pair is download then upload in KiB, with 0 meaning no limit. The user's non-zero value
// wins for each direction; for example, user {100, 0} with group {512, 64} gives {100, 64}.
TEST_P(TransferRatesTest, TheUsersOwnLimitWinsAndTheGroupsFillsWhatIsZero)
{
    struct Case {
        TransferRates user, group, expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, {0, 0}},          {{0, 0}, {512, 64}, {512, 64}},
        {{100, 0}, {512, 64}, {100, 64}},  {{0, 30}, {512, 64}, {512, 30}},
        {{100, 30}, {512, 64}, {100, 30}}, {{100, 30}, {0, 0}, {100, 30}},
    };
    // n makes the logins u1, u2 and so on, and numbers the case in failure messages.
    int n = 0;
    for (const Case& c : cases) {
        const qint32 group = addGroup(c.group.downloadKiB, c.group.uploadKiB);
        const auto user =
            addUser(QStringLiteral("u%1").arg(++n), group, c.user.downloadKiB, c.user.uploadKiB);
        ASSERT_TRUE(user);
        const TransferRates got = CAccounts(db()).transferRates(*user);
        EXPECT_EQ(got.downloadKiB, c.expected.downloadKiB) << "case " << n;
        EXPECT_EQ(got.uploadKiB, c.expected.uploadKiB) << "case " << n;
    }
    // A user whose group is gone keeps only its own limits.
    const auto orphan = addUser(QStringLiteral("orphan"), 99999, 0, 7);
    // Group 99999 was never added, so {0, 7} comes only from the user's own row.
    EXPECT_EQ(CAccounts(db()).transferRates(*orphan), (TransferRates{0, 7}));
}

TEST_P(TransferRatesTest, UpgradeAddsTheColumnsToAnOlderDatabaseOnce)
{
    addUser(QStringLiteral("before"), 0, 0, 0);
    {
        // The columns are dropped on a connection of its own, which closes at the end of the
        // block.
        const auto older = m_database->connect();
        for (const char* table : {"Users", "Groups"})
            for (const char* column : {"Download Rate", "Upload Rate"})
                older->execute(QStringLiteral("alter table [%1] drop column [%2]")
                                   .arg(QLatin1String(table), QLatin1String(column)));
    }
    ASSERT_FALSE(hasRateColumns());

    upgradeSchema(*m_database->connect());
    EXPECT_TRUE(hasRateColumns());
    upgradeSchema(*m_database->connect()); // finds them there and changes nothing

    // The rows made before read as unlimited, and the new columns take values.
    const auto upgraded = m_database->connect();
    // A fresh connection made after the upgrade, so whatever it keeps is prepared against the new
    // columns.
    CAccounts accounts(*upgraded);
    const auto before = accounts.firstUserByLogin(QStringLiteral("before"));
    ASSERT_TRUE(before);
    EXPECT_EQ(accounts.transferRates(*before), (TransferRates{0, 0}));
    // The group sets only the upload limit and the user only the download limit, so {40, 9} takes
    // one value from each row.
    CDBGroup g(*upgraded);
    g.addNew();
    g.m_UploadRate = 9;
    g.update();
    CDBUser u(*upgraded);
    u.addNew();
    u.m_Login = QStringLiteral("after");
    u.m_Group = g.m_ID;
    u.m_DownloadRate = 40;
    u.update();
    const auto after = accounts.firstUserByLogin(QStringLiteral("after"));
    ASSERT_TRUE(after);
    EXPECT_EQ(accounts.transferRates(*after), (TransferRates{40, 9}));
}

WHARFSIDE_ON_EVERY_BACKEND(TransferRatesTest);

} // namespace
} // namespace wharfside::testing
