/*
 * Checks three things about the host's process limits: the soft open-file limit is lifted to the
 * hard one, connectionCeiling picks whichever limit allows the fewest connections and names it in
 * setBy, and readProcessLimits reports what is in force for this process. The first test changes
 * the real RLIMIT_NOFILE of the test process, and the change stays for the tests after it.
 */
#include "resource_limits.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ResourceLimits, SoftFileLimitIsRaisedToTheHardLimit)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Start below the hard limit, or the call would have nothing to do.
    if (limit.rlim_max > 64) {
        limit.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    // The returned value must equal the hard limit; when the hard limit is 64 or less, the soft
    // limit was left as it was found before the call.
    EXPECT_EQ(wharfside::host::raiseFileDescriptorLimit(), limit.rlim_max);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

namespace {

using wharfside::host::ProcessLimits;

struct CeilingCase {
    const char* what;
    ProcessLimits limits;
    int connections;
    const char* setBy;
};

} // namespace

TEST(ResourceLimits, TheConnectionCeilingIsSetByTheTightestLimit)
{
    // The first two cases give 57, whether or not a thread limit is named, because the descriptors
    // are tighter than any thread limit. A thread value of -1 with no name stands for no thread
    // limit. When every limit leaves room beyond kConnectionTableSize, the table size itself is
    // the ceiling.
    const CeilingCase cases[] = {
        // (256 - 20 open - 64 kept back) / 3 per session
        {"descriptors", {256, 20, 10000, "kernel.threads-max"}, 57, "the open file limit of 256"},
        {"no thread limit", {256, 20, -1, {}}, 57, "the open file limit of 256"},
        {"threads", {100000, 20, 40, "RLIMIT_NPROC"}, 24, "RLIMIT_NPROC, with 40 threads left"},
        {"nothing left", {64, 20, 3, "RLIMIT_NPROC"}, 0, "RLIMIT_NPROC, with 3 threads left"},
        {"room for more than the table numbers",
         {10'000'000, 20, 1'000'000, "kernel.threads-max"},
         wharfside::host::kConnectionTableSize,
         "the connection table"},
    };
    for (const CeilingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ceiling = wharfside::host::connectionCeiling(c.limits);
        EXPECT_EQ(ceiling.connections, c.connections);
        // setBy is a QString, so it is compared as a std::string with the expected text.
        EXPECT_EQ(ceiling.setBy.toStdString(), c.setBy);
    }
}

TEST(ResourceLimits, TheProcessLimitsAreTheOnesInForce)
{
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const ProcessLimits before = wharfside::host::readProcessLimits();
    EXPECT_EQ(before.descriptors, static_cast<long long>(files.rlim_cur));
    // dup(0) opens exactly one more descriptor, so the second reading must count one more. It is
    // closed right after the reading.
    const int extra = ::dup(0);
    ASSERT_GE(extra, 0);
    const ProcessLimits after = wharfside::host::readProcessLimits();
    ::close(extra);
    EXPECT_EQ(after.descriptorsOpen, before.descriptorsOpen + 1);
    // Linux always has threads-max and pid_max; something is left under them here.
    EXPECT_GT(before.threadsLeft, 0);
    EXPECT_FALSE(before.threadLimit.isEmpty());
}
