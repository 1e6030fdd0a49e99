#include "resource_limits.h"

#include <gtest/gtest.h>

TEST(ResourceLimits, SoftFileLimitIsRaisedToTheHardLimit)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Start below the hard limit, or the call would have nothing to do.
    if (limit.rlim_max > 64) {
        limit.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    EXPECT_EQ(wharfside::host::raiseFileDescriptorLimit(), limit.rlim_max);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}
