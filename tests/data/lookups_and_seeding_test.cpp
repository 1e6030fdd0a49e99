// Lookups, the activity log, space accounting, the report views and domain seeding.
#include "accounts.h"
#include "activity_log.h"
#include "backend_fixture.h"
#include "clock.h"
#include "domain_seeding.h"
#include "records.h"
#include "space_accounting.h"
#include "virtual_file_system.h"

#include <QFile>

#include <future>
#include <thread>

using namespace wharfside::data;
namespace seeding = wharfside::admin::seeding;

namespace wharfside::testing {
namespace {

// A fixture run against every backend through TEST_P and the instantiation at the end of the file.
class DataLayer : public BackendTest {
protected:
    // A size of 0 makes a directory row and any other size a file row, so this helper cannot make
    // an empty file.
    qint32 addFile(qint32 parent, const QString& name, qint64 size = 0, qint32 owner = 0)
    {
        CDBFile f(db());
        f.addNew();
        f.m_Parent = parent;
        f.m_Name = name;
        f.m_Directory = size == 0;
        f.m_Size = size;
        f.m_UserID = owner;
        f.update();
        return f.m_ID;
    }
    qint32 addUser(const QString& login, qint32 domain, qint32 group = 0)
    {
        CDBUser u(db());
        u.addNew();
        u.m_Login = login;
        u.m_Domain = domain;
        u.m_Group = group;
        u.update();
        return u.m_ID;
    }
    int count(const char* table)
    {
        // The table name is spliced into the SQL text, so only constant names are passed.
        return db().queryValue(QStringLiteral("select count(*) from ") + table)->toInt();
    }
};

TEST_P(DataLayer, VirtualPathWalksToTheRoot)
{
    const qint32 root = addFile(0, "");
    const qint32 a = addFile(root, "a");
    const qint32 b = addFile(a, "b");
    // Parent 99999 has no row, and the walk stops there as it would at a root, giving "/lost".
    const qint32 orphan = addFile(99999, "lost");
    const CVirtualFileSystem fs(db());
    EXPECT_EQ(fs.virtualPath(root), "/");
    EXPECT_EQ(fs.virtualPath(a), "/a");
    EXPECT_EQ(fs.virtualPath(b), "/a/b");
    EXPECT_EQ(fs.virtualPath(orphan), "/lost");
}

TEST_P(DataLayer, NameLookupsFallBackToUnknown)
{
    CDBGroup g(db());
    g.addNew();
    // Apostrophes in the group name and login check that lookups pass values instead of splicing
    // quotes into SQL.
    g.m_Name = "staff's";
    g.m_Domain = 5;
    g.update();
    const qint32 u = addUser("o'neil", 5, g.m_ID);
    const CAccounts accounts(db());
    EXPECT_EQ(accounts.groupName(g.m_ID), "staff's");
    EXPECT_EQ(accounts.userLogin(u), "o'neil");
    EXPECT_EQ(accounts.domainOfGroup(g.m_ID), 5);
    EXPECT_EQ(accounts.domainOfUser(u), 5);
    EXPECT_TRUE(accounts.loginExists("o'neil", 5));
    EXPECT_FALSE(accounts.loginExists("o'neil", 6));
    // Unknown IDs give "<Unknown>" for names and 0 for domains.
    EXPECT_EQ(accounts.groupName(g.m_ID + 100), "<Unknown>");
    EXPECT_EQ(accounts.userLogin(u + 100), "<Unknown>");
    EXPECT_EQ(accounts.domainOfGroup(g.m_ID + 100), 0);
    EXPECT_EQ(accounts.domainOfUser(u + 100), 0);
    // Domain 5 was never seeded, so it has no system group and no anonymous user, and both lookups
    // give 0.
    EXPECT_EQ(accounts.systemGroupOf(5), 0);
    EXPECT_EQ(accounts.anonymousUserOf(5), 0);
}

TEST_P(DataLayer, LookupsInAnyDomainTakeTheFirstMade)
{
    // The same login exists in domain 7 (made first) and domain 3. The "first" lookups return
    // domain 7's rows, while the domain-specific lookups return the row asked for.
    const qint32 first = addUser("sam", 7);
    const qint32 second = addUser("sam", 3);
    for (const qint32 domain : {7, 3}) {
        CDBGroup g(db());
        g.addNew();
        g.m_Name = "crew";
        g.m_Domain = domain;
        g.update();
    }
    const CAccounts accounts(db());
    EXPECT_EQ(accounts.firstUserByLogin("sam")->m_ID, first);
    EXPECT_EQ(accounts.userByLogin("sam", 3)->m_ID, second);
    EXPECT_EQ(accounts.domainOfGroup(accounts.firstGroupByName("crew")), 7);
    EXPECT_EQ(accounts.domainOfGroup(accounts.groupByName("crew", 3)), 3);
    // An unknown name gives group 0 and an empty user pointer.
    EXPECT_EQ(accounts.firstGroupByName("nobody"), 0);
    EXPECT_FALSE(accounts.firstUserByLogin("nobody"));

    CAccounts changes(db());
    // Locking by login affects only the first-made "sam", as the two reads below show for domains
    // 7 and 3.
    EXPECT_TRUE(changes.setLockedByLogin("sam", true));
    EXPECT_FALSE(changes.setLockedByLogin("nobody", true));
    EXPECT_TRUE(accounts.userByLogin("sam", 7)->m_Locked);
    EXPECT_FALSE(accounts.userByLogin("sam", 3)->m_Locked);
}

TEST_P(DataLayer, SeedingCreatesTheDefaultDomainOnce)
{
    seeding::ensureDefaultDomain(db());
    CDBHome home(db());
    home.setFilter("name=?", {QString("Default")});
    home.open();
    ASSERT_FALSE(home.isEOF());
    const qint32 d = home.m_ID;

    const CAccounts accounts(db());
    const qint32 system = accounts.systemGroupOf(d);
    const qint32 anonymous = accounts.anonymousUserOf(d);
    ASSERT_NE(system, 0);
    ASSERT_NE(anonymous, 0);
    CDBUser u(db());
    u.setFilter("id=?", {anonymous});
    u.open();
    EXPECT_EQ(u.m_Group, system);
    // The seeded anonymous account: system group, 255 users, start at "/", no password.
    EXPECT_EQ(u.m_MaxUsers, 255);
    EXPECT_EQ(u.m_StartDirectory, "/");
    EXPECT_EQ(u.m_Name, "Anonymous User");
    EXPECT_TRUE(u.m_Password.isEmpty());
    // The public account may not delete, rename or replace anybody's files.
    EXPECT_FALSE(u.m_DeleteOwnFiles || u.m_RenameOwnFiles || u.m_OverwriteOwnFiles);

    // The account's root row has no parent, name or host path, is owned by the anonymous user and
    // the system group, and is readable and executable by others but not writable.
    CDBFile root(db());
    ASSERT_TRUE(root.openById(u.m_RootDirectory));
    EXPECT_EQ(root.m_Parent, 0);
    EXPECT_TRUE(root.m_Name.isEmpty() && root.m_Path.isEmpty());
    EXPECT_TRUE(root.m_Directory);
    EXPECT_EQ(root.m_Title, "Root Directory");
    EXPECT_EQ(root.m_UserID, anonymous);
    EXPECT_EQ(root.m_GroupID, system);
    EXPECT_EQ(root.m_Domain, d);
    EXPECT_TRUE(root.m_UserRead && root.m_UserWrite && root.m_UserExecute);
    EXPECT_TRUE(root.m_OtherRead && root.m_OtherExecute);
    EXPECT_FALSE(root.m_OtherWrite);

    // Counts are taken, then both seeding calls run again. Equal counts show that neither adds
    // rows for a domain that is already seeded.
    const int homes = count("home"), groups = count("groups"), users = count("users"),
              files = count("files");
    seeding::ensureDefaultDomain(db());
    seeding::seedDomain(db(), d);
    EXPECT_EQ(count("home"), homes);
    EXPECT_EQ(count("groups"), groups);
    EXPECT_EQ(count("users"), users);
    EXPECT_EQ(count("files"), files);
}

TEST_P(DataLayer, ADomainAddedLaterSeedsThePublicAccountWithoutFileRights)
{
    CDBHome home(db());
    home.setFilter("name=?", {QString("Later")});
    home.open();
    home.addNew();
    home.m_Name = "Later";
    home.update();
    // The requery reruns the name=Later filter, and isEOF being false shows the new row was
    // stored.
    home.requery();
    ASSERT_FALSE(home.isEOF());
    seeding::seedDomain(db(), home.m_ID);
    const std::unique_ptr<CDBUser> anonymous = CAccounts(db()).userByLogin("anonymous", home.m_ID);
    ASSERT_TRUE(anonymous);
    EXPECT_FALSE(anonymous->m_DeleteOwnFiles || anonymous->m_RenameOwnFiles ||
                 anonymous->m_OverwriteOwnFiles);
}

TEST_P(DataLayer, RootRowForANewUserIsClosedToOthers)
{
    // The false argument gives the new row no rights for others, and the 5 becomes its owner.
    const qint32 id = seeding::createRootDirectoryRow(db(), 3, 4, 5, false);
    CDBFile root(db());
    ASSERT_TRUE(root.openById(id));
    EXPECT_FALSE(root.m_OtherRead || root.m_OtherExecute || root.m_OtherWrite);
    EXPECT_EQ(root.m_UserID, 5);
}

TEST_P(DataLayer, LogWriterHonoursItsSwitches)
{
    CActivityLog log(&objects());
    // Every switch is off, because the loader returns 0 for each name.
    log.loadSwitches([](const QString&) { return 0; });
    {
        // Nothing may wait for the lock while a switch is off: hold it elsewhere.
        std::promise<void> held, release;
        // The holder thread keeps the log lock until release. If a write with its switch off tried
        // to take the lock, the loop below would block and the test would hang.
        std::thread holder([&] {
            std::lock_guard lock(objects().logLock());
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        for (int action = 1; action <= CActivityLog::kActions; ++action)
            log.write(1, "127.0.0.1", action, 0, "x");
        release.set_value();
        holder.join();
    }
    EXPECT_EQ(count("log"), 0);

    // Switch names are looked up in upper case, and only the kick and console switches are on.
    log.loadSwitches([](const QString& name) { return name == "LogKICK" || name == "LogCONSOLE"; });
    EXPECT_TRUE(log.isOn(LogKick));
    EXPECT_FALSE(log.isOn(LogUpload));
    log.write(4, "10.1.2.3", LogKick, 9);
    log.write(4, "10.1.2.3", LogConsole, 0, "it's a message");
    // The upload switch is off, so these three writes store 2 rows.
    log.write(4, "10.1.2.3", LogUpload, 1);
    EXPECT_EQ(count("log"), 2);

    CDBLog rows(db());
    rows.setSort("id");
    rows.open();
    ASSERT_FALSE(rows.isEOF());
    EXPECT_EQ(rows.m_ActionID, LogKick);
    EXPECT_EQ(rows.m_UserID, 4);
    EXPECT_EQ(rows.m_FileID, 9);
    EXPECT_EQ(rows.m_IP, "10.1.2.3");
    // OtherUserID stays 0 because the write gave none.
    EXPECT_EQ(rows.m_OtherUserID, 0);
    rows.moveNext();
    EXPECT_EQ(rows.m_More, "it's a message");
}

TEST_P(DataLayer, TimeStampsComeFromTheClockInForce)
{
    // The manual clock reads 9:30:15.700, and the override puts it in force for this scope.
    CManualClock fixed(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 700)));
    CClockOverride override(fixed);
    CActivityLog log(&objects());
    log.loadSwitches([](const QString&) { return 1; });
    log.write(0, "127.0.0.1", LogLogin, 0);
    const qint32 id = addFile(0, "");

    // The 700 ms are dropped: both log timestamps and file creation times are stored in whole
    // seconds.
    const QDateTime expected(QDate(2026, 3, 1), QTime(9, 30, 15));
    CDBLog row(db());
    row.open();
    ASSERT_FALSE(row.isEOF());
    EXPECT_EQ(row.m_TimeStamp, expected);
    CDBFile file(db());
    ASSERT_TRUE(file.openById(id));
    EXPECT_EQ(file.m_Created, expected);
}

TEST_P(DataLayer, LogReportReturnsRowsWithoutFileOrUser)
{
    const qint32 u = addUser("kicker", 2);
    const qint32 root = addFile(0, "");
    const qint32 f = addFile(root, "song.mp3", 5);
    CActivityLog log(&objects());
    log.loadSwitches([](const QString&) { return 1; });
    // The four writes have a file ID of 0, a file ID with no row, a user of 0, and a real file.
    log.write(u, "127.0.0.1", LogKick, 0);
    log.write(u, "127.0.0.1", LogKick, 424242);
    log.write(0, "127.0.0.1", LogLogout, 0);
    log.write(u, "127.0.0.1", LogDownload, f);

    CDBReportLog report(db());
    report.setSort("id");
    report.open();
    QStringList seen;
    for (; !report.isEOF(); report.moveNext())
        seen << QStringLiteral("%1:%2:%3:%4")
                    .arg(report.m_ActionListName, report.m_FilesName, report.m_Users1Login)
                    .arg(report.m_Domain);
    // Every log row appears. A missing file shows an empty name, and a missing user shows an empty
    // login and domain 0.
    EXPECT_EQ(seen.join(u'|').toStdString(),
              "Kick User::kicker:2|Kick User::kicker:2|Log Out:::0|Download:song.mp3:kicker:2");

    report.setFilter("domain=?", {2});
    report.setSort("domain,users_1.login,id");
    report.requery();
    // Filtering on domain 2 leaves the three rows of kicker and drops the user-0 row, whose domain
    // is 0.
    EXPECT_EQ(report.resultSize(), 3);
}

TEST_P(DataLayer, UserReportCountsFilesAndShowsUsersWithout)
{
    const qint32 owner = addUser("owner", 1);
    addUser("empty", 1);
    const qint32 root = addFile(0, "", 0, owner);
    addFile(root, "a", 1000, owner);
    addFile(root, "b", 2500, owner);
    CDBUserReport r(db());
    r.setFilter("domain=?", {1});
    r.setSort("domain,login");
    r.open();
    ASSERT_FALSE(r.isEOF());
    // "empty" sorts first by login and appears with zero totals rather than being left out.
    EXPECT_EQ(r.m_Login, "empty");
    EXPECT_EQ(r.m_SumOfSize, 0);
    EXPECT_EQ(r.m_CountOfSize, 0);
    r.moveNext();
    EXPECT_EQ(r.m_Login, "owner");
    EXPECT_EQ(r.m_SumOfSize, 3500);
    // The root row counts too: three rows (0 + 1000 + 2500 bytes) make a sum of 3500.
    EXPECT_EQ(r.m_CountOfSize, 3);
}

TEST_P(DataLayer, SpaceAtLoginAndTheLimitEdge)
{
    const qint32 u = addUser("uploader", 1);
    const qint32 root = addFile(0, "", 0, u);
    addFile(root, "a", 10999, u);
    // A limit of 0 skips the sum and gives 0, while a limit of 10 sums the user's 10999 bytes.
    EXPECT_EQ(space::atLogin(db(), u, 0), 0);
    const double counter = space::atLogin(db(), u, 10);
    EXPECT_EQ(counter, 10999);
    // Limits are in thousands of bytes and only whole thousands over count: with a limit of 10,
    // 10999 bytes pass and 11000 bytes exceed. A limit of 0 is never exceeded.
    EXPECT_FALSE(space::exceeded(counter, 10));
    EXPECT_TRUE(space::exceeded(11000, 10));
    EXPECT_FALSE(space::exceeded(1e12, 0));
    EXPECT_EQ(space::atLogin(db(), u + 1, 10), 0);

    const QString path = m_database->dir() + "/five.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    // The counter 5000 plus the 5000 bytes of the stored file on disk gives 10000.
    EXPECT_EQ(
        space::afterStore(5000, *disk::HostPath::attached(m_database->dir())->child("five.bin")),
        10000);
}

// Sums and allowances beyond 32 bits: three files of 3 GB each make 9 GB, which a
// 32-bit sum would wrap; a limit of 9 000 000 thousands of bytes lies above 2^31 bytes
// as a byte count and is compared in whole thousands like any other.
TEST_P(DataLayer, SpaceSumsAndLimitsBeyond32Bits)
{
    constexpr qint64 threeGb = 3'000'000'000;
    const qint32 u = addUser("archivist", 1);
    const qint32 root = addFile(0, "", 0, u);
    for (const char* name : {"a.iso", "b.iso", "c.iso"})
        addFile(root, name, threeGb, u);

    CDBFileUsage usage(db());
    usage.setFilter("userid=?", {u});
    usage.open();
    ASSERT_FALSE(usage.isEOF());
    EXPECT_EQ(usage.m_SumOfSize, 9'000'000'000.0);
    CDBUserReport report(db());
    report.setFilter("domain=?", {1});
    report.open();
    ASSERT_FALSE(report.isEOF());
    EXPECT_EQ(report.m_SumOfSize, 9'000'000'000.0);

    const double counter = space::atLogin(db(), u, 9'000'000);
    EXPECT_EQ(counter, 9'000'000'000.0);
    EXPECT_FALSE(space::exceeded(counter, 9'000'000));
    EXPECT_TRUE(space::exceeded(counter, 8'999'999));
    EXPECT_TRUE(space::exceeded(counter + 1000, 9'000'000));
    // A limit of nine billion thousands is far above 9e9 bytes, so it is not exceeded.
    EXPECT_FALSE(space::exceeded(counter, 9'000'000'000));
}

WHARFSIDE_ON_EVERY_BACKEND(DataLayer);

} // namespace
} // namespace wharfside::testing
