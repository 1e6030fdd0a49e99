/*
 * Checks the in-memory session bookkeeping. CSessionDirectory issues 16-bit ids, keeps one
 * connection row per session and emits a signal for each change to a known id. CUserSlots counts
 * sessions per account against a limit passed to each acquire. passwords::hash salts each hash,
 * and verify matches case-insensitively against a stored hash only.
 */
#include "password_hash.h"
#include "session_directory.h"
#include "user_slots.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;
namespace passwords = wharfside::data::passwords;

namespace {

// setNextId(65535) makes 65535 the next id. After it the counter wraps to 0, which is issued, then
// skips 1 and 2, which are in use, to reach 3. After removing 2, rows lists the newest first.
TEST(SessionDirectory, IdsStartAtOneWrapToZeroAndSkipThoseInUse)
{
    CSessionDirectory directory;
    auto handle = std::make_shared<CSessionHandle>();
    EXPECT_EQ(directory.add({}, {}, handle), 1);
    EXPECT_EQ(directory.add({}, {}, handle), 2);
    directory.setNextId(65535);
    EXPECT_EQ(directory.add({}, {}, handle), 65535);
    EXPECT_EQ(directory.add({}, {}, handle), 0);
    EXPECT_EQ(directory.add({}, {}, handle), 3); // 1 and 2 are still in use
    directory.remove(2);
    directory.remove(999); // not present: ignored
    EXPECT_EQ(directory.size(), 4u);
    std::vector<quint16> order;
    for (const ConnectionRow& row : directory.rows())
        order.push_back(row.id);
    EXPECT_EQ(order, (std::vector<quint16>{3, 0, 65535, 1})); // newest first
    // Posting text to an id with no session reports false.
    EXPECT_FALSE(directory.postText(42, "x"));
}

TEST(SessionDirectory, KeepsTheConnectionTableAndAnnouncesEachChange)
{
    CSessionDirectory directory;
    QStringList seen;
    QObject::connect(&directory, &CSessionDirectory::sessionAdded,
                     [&](const ConnectionRow& r) { seen << QStringLiteral("added %1").arg(r.id); });
    QObject::connect(&directory, &CSessionDirectory::sessionLoggedIn,
                     [&](quint16 id, const QString& name) {
                         seen << QStringLiteral("login %1 %2").arg(id).arg(name);
                     });
    QObject::connect(
        &directory, &CSessionDirectory::sessionDownloadStarted,
        [&](quint16 id, const QString& f) { seen << QStringLiteral("retr %1 %2").arg(id).arg(f); });
    QObject::connect(&directory, &CSessionDirectory::sessionUploadCounted,
                     [&](quint16 id) { seen << QStringLiteral("upload %1").arg(id); });
    QObject::connect(&directory, &CSessionDirectory::sessionActivity,
                     [&](quint16 id, const QString& t) {
                         seen << QStringLiteral("activity %1 %2").arg(id).arg(t);
                     });
    QObject::connect(&directory, &CSessionDirectory::sessionEnded,
                     [&](quint16 id) { seen << QStringLiteral("ended %1").arg(id); });

    ConnectionRow row;
    row.when = "12:00:00 12/16/26";
    row.domain = "Default";
    const quint16 id = directory.add(row, {}, std::make_shared<CSessionHandle>());
    // A row added without a name shows "<unknown>" until loggedIn sets the name.
    EXPECT_EQ(directory.rows().front().name, "<unknown>");
    SessionInfo info;
    info.loggedIn = true;
    info.loginName = "alice";
    directory.loggedIn(id, info, "alice");
    directory.downloadStarted(id, "a.txt");
    // Each downloadStarted counts one download and emits its own signal, so two calls give a count
    // of 2.
    directory.downloadStarted(id, "b.txt");
    directory.uploadCounted(id);
    directory.setActivity(id, "STOR c.txt (3 KB)");
    // The recorded sequence below has no "upload 777" entry, and the count for id 1 stays at 1.
    directory.uploadCounted(777); // an unknown id changes and announces nothing

    const ConnectionRow now = directory.rows().front();
    EXPECT_EQ(now.name, "alice");
    EXPECT_EQ(now.domain, "Default");
    EXPECT_EQ(now.downloads, 2);
    EXPECT_EQ(now.uploads, 1);
    EXPECT_EQ(now.activity, "STOR c.txt (3 KB)");
    directory.forEach(
        [](const CSessionDirectory::Entry& e) { EXPECT_EQ(e.info.loginName, "alice"); });
    directory.remove(id);
    EXPECT_EQ(directory.size(), 0u);
    // Signals arrive in call order, and remove emits sessionEnded.
    EXPECT_EQ(seen, (QStringList{"added 1", "login 1 alice", "retr 1 a.txt", "retr 1 b.txt",
                                 "upload 1", "activity 1 STOR c.txt (3 KB)", "ended 1"}));
}

TEST(UserSlots, CountsSessionsPerAccount)
{
    CUserSlots userSlots;
    // A limit of zero or less refuses even the first session. A limit of 1 admits one session per
    // account, counted separately for each account id.
    EXPECT_FALSE(userSlots.acquire(7, 0));
    EXPECT_FALSE(userSlots.acquire(7, -1));
    EXPECT_TRUE(userSlots.acquire(7, 1));
    EXPECT_FALSE(userSlots.acquire(7, 1));
    EXPECT_TRUE(userSlots.acquire(8, 2));
    userSlots.release(7);
    EXPECT_EQ(userSlots.count(7), 0);
    EXPECT_TRUE(userSlots.acquire(7, 1));
    // Releasing an account with no slot changes nothing, and account 8 keeps its count.
    userSlots.release(99); // no slot: ignored
    EXPECT_EQ(userSlots.count(8), 1);
}

TEST(Passwords, HashAndVerifyFoldCapitals)
{
    // Stored hashes start with "$y$". Because of the salt, two hashes of the same text differ, yet
    // verify accepts any capitalisation of "Secret".
    const QString stored = passwords::hash("Secret");
    ASSERT_TRUE(stored.startsWith("$y$"));
    EXPECT_NE(passwords::hash("Secret"), stored); // a fresh salt every time
    EXPECT_TRUE(passwords::verify("secret", stored));
    EXPECT_TRUE(passwords::verify("SECRET", stored));
    EXPECT_FALSE(passwords::verify("secre", stored));
    EXPECT_FALSE(passwords::verify("", ""));
    // A plain-text stored value is never accepted, not even when it equals the password.
    EXPECT_FALSE(passwords::verify("secret", "secret")); // only hashes are ever matched
}

} // namespace
