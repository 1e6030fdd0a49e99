// The state several servers on one database share: nodes, their sessions, account
// slots, requests and leases.
#include "backend_fixture.h"
#include "cluster_store.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Each test starts on a fresh database of the parameter's backend, with nodes a and b registered
// at m_t0.
class ClusterStore : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        store().ensureTables(); // a second time over the schema's tables: no change
        store().registerNode(QStringLiteral("a"), m_t0);
        store().registerNode(QStringLiteral("b"), m_t0);
    }
    // Each call builds a new store over db(); no test keeps one across statements.
    CClusterStore store() { return CClusterStore(db()); }

    // A fixed start time; the beats, cutoffs and lease ends below are offsets from it in seconds.
    const QDateTime m_t0 = QDateTime(QDate(2030, 5, 1), QTime(12, 0, 0));
};

// takeSlot(node, account, max) is expected to succeed only while fewer than max slots of that
// account are taken across all nodes. With max 2, a and b each get one for account 7, and the
// third and fourth tries fail.
TEST_P(ClusterStore, MaxUsersCountsTheSlotsOfEveryNodeAndAGoneNodeFreesItsOwn)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    EXPECT_TRUE(store().takeSlot(a, 7, 2));
    EXPECT_TRUE(store().takeSlot(b, 7, 2));
    EXPECT_FALSE(store().takeSlot(a, 7, 2));
    EXPECT_FALSE(store().takeSlot(b, 7, 2));
    EXPECT_TRUE(store().takeSlot(b, 8, 1)) << "another account has its own slots";
    EXPECT_FALSE(store().takeSlot(b, 9, 0)) << "Max Users 0 admits nobody";

    // Releasing b's slot on account 7 leaves only a's, so slotsTaken is 1 and b can take one
    // again.
    store().releaseSlot(b, 7);
    EXPECT_EQ(store().slotsTaken(7), 1);
    EXPECT_TRUE(store().takeSlot(b, 7, 2));

    // b keeps beating, a stops: a's slot goes with it, b's stay.
    EXPECT_TRUE(store().beat(b, m_t0.addSecs(20)));
    // With cutoff m_t0+5, a (registered at m_t0, never beating) is removed and b (beat at m_t0+20)
    // stays. Account 7 drops from 2 slots to 1, and account 8, held only by b, keeps its 1.
    EXPECT_EQ(store().removeGone(m_t0.addSecs(5)), std::vector<QString>{a});
    EXPECT_EQ(store().slotsTaken(7), 1);
    EXPECT_EQ(store().slotsTaken(8), 1);
    EXPECT_FALSE(store().beat(a, m_t0.addSecs(21))) << "a gone node must register again";

    // Coming back, it writes what it still holds.
    store().registerNode(a, m_t0.addSecs(22));
    // The re-registered node reports one slot on account 7, so the total is back to 2.
    store().writeSlots(a, {{7, 1}});
    EXPECT_EQ(store().slotsTaken(7), 2);
}

TEST_P(ClusterStore, AGoneNodeTakesItsSessionsRequestsAndLeasesWithIt)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    // A second write with an id already stored for the node rewrites that session instead of
    // adding one, so three rows remain. The third argument lists connection ids to drop: dropping
    // 4 leaves 2.
    NodeSessionRow row{
        a, 3, QStringLiteral("Default"), QStringLiteral("alice"), QStringLiteral("127.0.0.1"), m_t0,
        1, 2, QStringLiteral("RETR x")};
    store().writeSessions(a, {row}, {});
    row.connectionId = 4;
    row.name = QStringLiteral("bob");
    store().writeSessions(a, {row}, {});
    row.downloads = 5;
    store().writeSessions(a, {row}, {}); // rewritten in place
    store().writeSessions(b, {{b, 3, {}, QStringLiteral("carol"), {}, m_t0, 0, 0, {}}}, {});

    std::vector<NodeSessionRow> rows = store().sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].node, a);
    EXPECT_EQ(rows[0].name, QStringLiteral("bob"));
    EXPECT_EQ(rows[0].downloads, 5);
    EXPECT_EQ(rows[1].activity, QStringLiteral("RETR x"));
    EXPECT_EQ(rows[1].since, m_t0);
    store().writeSessions(a, {}, {4});
    EXPECT_EQ(store().sessions().size(), 2u);

    // request returns an id that answerOf reads. An unanswered request reads as empty and stays
    // pending for its node; once answered it leaves pendingRequests(a).
    const qint64 kick = store().request({0, a, 3, NodeRequest::Kind::Kick, {}}, m_t0);
    store().request(
        {0, b, NodeRequest::kEveryConnection, NodeRequest::Kind::Message, QStringLiteral("hello")},
        m_t0);
    ASSERT_EQ(store().pendingRequests(a).size(), 1u);
    EXPECT_FALSE(store().answerOf(kick));
    store().answer(kick, 1);
    EXPECT_EQ(store().answerOf(kick), 1);
    EXPECT_TRUE(store().pendingRequests(a).empty());
    const std::vector<NodeRequest> forB = store().pendingRequests(b);
    ASSERT_EQ(forB.size(), 1u);
    EXPECT_EQ(forB[0].kind, NodeRequest::Kind::Message);
    EXPECT_EQ(forB[0].connectionId, NodeRequest::kEveryConnection);
    EXPECT_EQ(forB[0].text, QStringLiteral("hello"));

    // a holds the refresh lease until m_t0+30 and only b beats. Removing a must also drop its
    // sessions, its request and its lease, so b takes the lease at m_t0+6 even though a's would
    // have run to m_t0+30.
    EXPECT_TRUE(store().takeLease(QStringLiteral("refresh"), a, m_t0, m_t0.addSecs(30)));
    EXPECT_TRUE(store().beat(b, m_t0.addSecs(20)));
    store().removeGone(m_t0.addSecs(5));
    ASSERT_EQ(store().nodes().size(), 1u);
    EXPECT_EQ(store().nodes()[0].name, b);
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions()[0].node, b);
    EXPECT_FALSE(store().answerOf(kick)) << "the gone node's requests go";
    EXPECT_TRUE(store().takeLease(QStringLiteral("refresh"), b, m_t0.addSecs(6), m_t0.addSecs(9)))
        << "the gone node's lease is free at once";
}

// takeLease(name, node, now, until) is expected to succeed for the holder, as a renewal, or once
// now is past the last until. b fails at +5 and +15 while a holds the lease to +10 and then +20,
// and succeeds at +21.
TEST_P(ClusterStore, ALeaseIsOneNodesUntilItEndsOrIsReleased)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), job = QStringLiteral("job");
    EXPECT_TRUE(store().takeLease(job, a, m_t0, m_t0.addSecs(10)));
    EXPECT_FALSE(store().takeLease(job, b, m_t0.addSecs(5), m_t0.addSecs(15)));
    EXPECT_TRUE(store().takeLease(job, a, m_t0.addSecs(8), m_t0.addSecs(20))) << "renewed";
    EXPECT_FALSE(store().takeLease(job, b, m_t0.addSecs(15), m_t0.addSecs(25)));
    EXPECT_TRUE(store().takeLease(job, b, m_t0.addSecs(21), m_t0.addSecs(30))) << "ran out";
    store().releaseLease(job, a); // not a's any more: stays b's
    EXPECT_FALSE(store().takeLease(job, a, m_t0.addSecs(22), m_t0.addSecs(30)));
    store().releaseLease(job, b);
    EXPECT_TRUE(store().takeLease(job, a, m_t0.addSecs(22), m_t0.addSecs(30)));
}

// Runs the three tests above on SQLite and PostgreSQL.
WHARFSIDE_ON_EVERY_BACKEND(ClusterStore);

// Logins on many nodes at once, each node with its own connection: never more slots
// than Max Users. PostgreSQL only: it is the backend several servers share.
TEST(ClusterSlotsAtOnce, ConcurrentTakesNeverPassMaxUsers)
{
    // Eight connections each register their own node. Then eight threads make three takeSlot
    // attempts each on account 42 with Max Users 5: of the 24 attempts exactly 5 must be granted,
    // and the stored count must agree.
    TestDatabase database(TestBackend::PostgreSQL);
    constexpr int kNodes = 8;
    std::vector<std::unique_ptr<CDatabase>> connections;
    for (int i = 0; i < kNodes; ++i) {
        connections.push_back(database.connect());
        CClusterStore(*connections.back())
            .registerNode(QStringLiteral("n%1").arg(i), QDateTime::currentDateTime());
    }
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kNodes; ++i)
        threads.emplace_back([&, i] {
            CClusterStore store(*connections[i]);
            for (int attempt = 0; attempt < 3; ++attempt)
                if (store.takeSlot(QStringLiteral("n%1").arg(i), 42, 5))
                    ++granted;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(granted.load(), 5);
    EXPECT_EQ(CClusterStore(*connections[0]).slotsTaken(42), 5);
}

} // namespace
} // namespace wharfside::testing
