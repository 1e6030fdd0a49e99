// The token bucket on a clock the test moves: the average it holds a transfer to, the
// burst a pause saves up, and the waits it asks for.
#include "rate_limiter.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;
using namespace std::chrono_literals;

namespace {

using Clock = CRateLimiter::Clock;

// Moves `total` bytes in pieces of up to `piece`, waiting whenever the bucket says so;
// returns the time it took.
Clock::duration transfer(CRateLimiter& limiter, Clock::time_point& now, qint64 total, qint64 piece)
{
    const Clock::time_point start = now;
    for (qint64 left = total; left > 0;) {
        const qint64 allowed = limiter.allowance(std::min(piece, left), now);
        if (allowed == 0) {
            const auto wait = limiter.wait();
            EXPECT_GE(wait, 1ms);
            now += wait;
            continue;
        }
        limiter.spend(allowed);
        left -= allowed;
    }
    return now - start;
}

TEST(RateLimiter, HoldsATransferToItsRate)
{
    struct Case {
        qint64 rate, total, piece;
    };
    const Case cases[] = {
        {1024, 20 * 1024, 64 * 1024},              // 1 KiB/s: half-kilobyte pieces
        {1024 * 1024, 8 * 1024 * 1024, 64 * 1024}, // 1 MiB/s
        {100 << 20, 400 << 20, 64 * 1024},         // 100 MiB/s: millisecond waits
        {300 * 1024, 3 * 1024 * 1024, 1000},       // small reads, as from a slow client
    };
    for (const Case& c : cases) {
        Clock::time_point now{};
        CRateLimiter limiter(c.rate, now);
        const double seconds =
            std::chrono::duration<double>(transfer(limiter, now, c.total, c.piece)).count();
        const double expected = static_cast<double>(c.total) / static_cast<double>(c.rate);
        EXPECT_NEAR(seconds, expected, expected * 0.03 + 0.07) << "rate " << c.rate;
    }
}

TEST(RateLimiter, APauseSavesUpOnlyAShortBurst)
{
    const qint64 rate = 1024 * 1024;
    Clock::time_point now{};
    CRateLimiter limiter(rate, now);
    transfer(limiter, now, 256 * 1024, 64 * 1024);
    now += 10s; // the client stalls
    qint64 burst = 0;
    for (qint64 n; (n = limiter.allowance(64 * 1024, now)) > 0;) {
        limiter.spend(n);
        burst += n;
    }
    EXPECT_LE(burst, 128 * 1024); // not ten seconds' worth
    EXPECT_GT(burst, 0);
    // After it the pace is the rate again.
    const double seconds =
        std::chrono::duration<double>(transfer(limiter, now, 2 * rate, 64 * 1024)).count();
    EXPECT_NEAR(seconds, 2.0, 0.1);
}

TEST(RateLimiter, AShortLastPieceNeedNotWaitForAWholeOne)
{
    Clock::time_point now{};
    CRateLimiter limiter(1024 * 1024, now);
    limiter.spend(limiter.allowance(64 * 1024, now));
    now += 2ms; // about 2 KiB saved up: less than a piece, enough for the last 100 bytes
    EXPECT_EQ(limiter.allowance(64 * 1024, now), 0);
    EXPECT_EQ(limiter.allowance(100, now), 100);
}

} // namespace
