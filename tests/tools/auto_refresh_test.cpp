// The scheduled refresh of every directory below a root: when it runs, with which
// owner, and how cancelling one directory skips the rest of the run.
#include "auto_refresh.h"
#include "clock.h"
#include "refresh_fixture.h"
#include "refresh_run.h"
#include "temporary_settings.h"

using namespace wharfside::tools;

namespace wharfside::testing {
namespace {

class AutoRefresh : public RefreshTest {
protected:
    void SetUp() override
    {
        RefreshTest::SetUp();
        QDir().mkpath(host("other"));
        other = addRow(addRow(0, QString(), true, QString()), "other", true, host("other"));
        write("pub/p.txt");
        write("pub/q.txt");
        write("other/o.txt");
    }

    std::unique_ptr<CAutoRefresh> schedule()
    {
        return std::make_unique<CAutoRefresh>(
            settings.store(), [this] { return m_database->connect(); }, prompter);
    }
    void setRate(int minutes) { settings.store().write(settings::key::RefRate, minutes); }

    data::CManualClock clock{QDateTime(QDate(2024, 3, 7), QTime(14, 5))};
    data::CClockOverride clockInPlace{clock};
    CTemporarySettings settings;
    qint32 other = 0;
};

TEST_P(AutoRefresh, RunsAtTheRateSetAndOnlyThen)
{
    auto autoRefresh = schedule();
    clock.advanceSeconds(24 * 3600);
    EXPECT_FALSE(autoRefresh->tick()); // RefRate 0: off
    EXPECT_FALSE(autoRefresh->nextRun().isValid());

    // A new rate counts from the tick that sees it.
    setRate(10);
    EXPECT_FALSE(autoRefresh->tick());
    EXPECT_EQ(autoRefresh->nextRun(), clock.now().addSecs(600));
    clock.advanceSeconds(599);
    EXPECT_FALSE(autoRefresh->tick());
    clock.advanceSeconds(1);
    {
        const CRefreshBusy manualRun;
        EXPECT_FALSE(autoRefresh->tick()); // another refresh is running
    }
    ASSERT_TRUE(autoRefresh->tick());
    autoRefresh->waitForRun();
    EXPECT_EQ(children(pub).size(), 2u);
    EXPECT_EQ(children(other).size(), 1u);
    EXPECT_TRUE(prompter.messages().empty());
    // The next run counts from the end of this one.
    EXPECT_EQ(autoRefresh->nextRun(), clock.now().addSecs(600));
    EXPECT_FALSE(autoRefresh->tick());
}

TEST_P(AutoRefresh, NewEntriesBelongToTheDirectoryOwnerOrTheDomainsSystemAccount)
{
    setRate(1);
    settings.store().write(settings::key::RefNewOwner, 0);
    data::CDBUser user(db());
    user.addNew();
    user.m_Login = "system", user.m_Domain = kDomain;
    user.update();
    data::CDBGroup group(db());
    group.addNew();
    group.m_Name = "system", group.m_Domain = kDomain;
    group.update();
    // The other root's domain has no system user: its directory's owner stands in.
    db().execute("update files set domain=2, userid=9, groupid=8 where id=?", {other});

    auto autoRefresh = schedule();
    clock.advanceSeconds(60);
    ASSERT_TRUE(autoRefresh->tick());
    autoRefresh->waitForRun();
    const auto p = row(children(pub).at("p.txt"));
    EXPECT_EQ(std::tuple(p->m_UserID, p->m_GroupID, p->m_Domain),
              std::tuple(user.m_ID, group.m_ID, kDomain));
    const auto o = row(children(other).at("o.txt"));
    EXPECT_EQ(std::tuple(o->m_UserID, o->m_GroupID, o->m_Domain), std::tuple(9, 8, 2));
}

TEST_P(AutoRefresh, CancellingSkipsTheRemainingDirectories)
{
    setRate(5);
    auto autoRefresh = schedule();
    // The first directory's window is closed at its first "Adding".
    autoRefresh->setProgressObserver([](CRefreshProgress& progress) {
        progress.setObserver([&progress] {
            if (progress.text().second.startsWith("Adding"))
                progress.close();
        });
    });
    clock.advanceSeconds(300);
    ASSERT_TRUE(autoRefresh->tick());
    autoRefresh->waitForRun();
    EXPECT_FALSE(children(pub).empty());
    EXPECT_TRUE(children(other).empty());
    EXPECT_EQ(autoRefresh->nextRun(), clock.now().addSecs(300));
}

TEST_P(AutoRefresh, AGateRefusingTheRunSkipsItUntilTheNextScheduledTime)
{
    setRate(5);
    auto autoRefresh = schedule();
    bool mayRun = false;
    int ran = 0;
    autoRefresh->setGate([&] { return mayRun; }, [&] { ++ran; });
    clock.advanceSeconds(300);
    EXPECT_FALSE(autoRefresh->tick()); // another server holds the run
    EXPECT_EQ(autoRefresh->nextRun(), clock.now().addSecs(300));
    EXPECT_TRUE(children(pub).empty());

    mayRun = true;
    clock.advanceSeconds(300);
    ASSERT_TRUE(autoRefresh->tick());
    autoRefresh->waitForRun();
    EXPECT_EQ(children(pub).size(), 2u);
    EXPECT_EQ(ran, 1) << "the gate hears of the end once";
    EXPECT_FALSE(autoRefresh->tick());
    EXPECT_EQ(ran, 1);
}

WHARFSIDE_ON_EVERY_BACKEND(AutoRefresh);

} // namespace
} // namespace wharfside::testing
