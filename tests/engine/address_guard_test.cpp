// Failed logins by address: the growing pause, the window, the ban and its end.
#include "address_guard.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2026, 3, 7), QTime(14, 5));
// Read through the tests below: a ban on the third failure, failures older than the ten-minute
// window no longer count, and a ban lasts thirty minutes.
const CAddressGuard::Policy kPolicy{3, 10, 30};

} // namespace

TEST(AddressGuard, PauseGrowsPerAddressUpToItsCap)
{
    CAddressGuard guard;
    const CAddressGuard::Policy noBans{0, 10, 30};
    std::vector<std::chrono::milliseconds> pauses;
    // Each failure comes one second after the last, so all twelve fall inside the window. With a
    // zero first field none of them can ban.
    for (int i = 0; i < 12; ++i)
        pauses.push_back(guard.recordFailure("10.0.0.1", kStart.addSecs(i), noBans).delay);
    EXPECT_EQ(pauses.front(), 500ms);
    EXPECT_EQ(pauses[1], 1000ms);
    // By the twelfth failure the pause has stopped growing at the cap.
    EXPECT_EQ(pauses.back(), CAddressGuard::kLongestDelay);
    // Another address starts from the shortest pause.
    EXPECT_EQ(guard.recordFailure("10.0.0.2", kStart, noBans).delay, 500ms);
    // Twelve failures with bans switched off leave the address unbanned.
    EXPECT_FALSE(guard.isBanned("10.0.0.1", kStart.addSecs(12)));
}

TEST(AddressGuard, BanFollowsTheFailuresWithinTheWindowAndEnds)
{
    CAddressGuard guard;
    // Two failures, then the window passes: they no longer count.
    guard.recordFailure("10.0.0.1", kStart, kPolicy);
    guard.recordFailure("10.0.0.1", kStart.addSecs(60), kPolicy);
    // The second failure, at kStart+60s, is exactly 600 s older than `later`. The first is 660 s
    // older. Neither counts, so a failure exactly ten minutes old is already outside the window.
    const QDateTime later = kStart.addSecs(11 * 60);
    EXPECT_FALSE(guard.recordFailure("10.0.0.1", later, kPolicy).bannedUntil.isValid());
    EXPECT_FALSE(guard.recordFailure("10.0.0.1", later.addSecs(1), kPolicy).bannedUntil.isValid());
    const CAddressGuard::Failure third = guard.recordFailure("10.0.0.1", later.addSecs(2), kPolicy);
    ASSERT_TRUE(third.bannedUntil.isValid());
    EXPECT_EQ(third.bannedUntil, later.addSecs(2 + 30 * 60));

    EXPECT_TRUE(guard.isBanned("10.0.0.1", later.addSecs(3)));
    EXPECT_FALSE(guard.isBanned("10.0.0.2", later.addSecs(3)));
    // A ban ends at the instant it names: at `bannedUntil` itself the address is no longer banned.
    EXPECT_FALSE(guard.isBanned("10.0.0.1", third.bannedUntil));
    // After the ban the address starts afresh.
    EXPECT_EQ(guard.recordFailure("10.0.0.1", third.bannedUntil, kPolicy).delay, 500ms);
}

TEST(AddressGuard, NoBansWhenSwitchedOff)
{
    for (const CAddressGuard::Policy off :
         {CAddressGuard::Policy{3, 10, 0}, CAddressGuard::Policy{0, 10, 30}}) {
        CAddressGuard guard;
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(guard.recordFailure("10.0.0.1", kStart, off).bannedUntil.isValid());
        EXPECT_FALSE(guard.isBanned("10.0.0.1", kStart));
    }
}

TEST(AddressGuard, TheTableReplacesTheBansHeld)
{
    CAddressGuard guard;
    guard.ban("10.0.0.1", kStart.addSecs(60));
    guard.replaceBans({{"10.0.0.2", kStart.addSecs(60)}});
    EXPECT_FALSE(guard.isBanned("10.0.0.1", kStart));
    EXPECT_TRUE(guard.isBanned("10.0.0.2", kStart));
}
