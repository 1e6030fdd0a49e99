/*
 * Makes the nth later call to takeTurn report a failure. failStatement arms a countdown and clears
 * the flag, and struck tells whether the failure has fired.
 */
#include "statement_faults.h"

#include <atomic>

namespace wharfside::data::faults {

namespace {
std::atomic<long> g_remaining{0};
std::atomic<bool> g_struck{false};
} // namespace

void failStatement(long n)
{
    g_struck = false;
    g_remaining = n;
}

bool struck()
{
    return g_struck.load();
}

bool takeTurn()
{
    if (g_remaining.load(std::memory_order_relaxed) <= 0)
        return false;
    if (g_remaining.fetch_sub(1) != 1)
        return false;
    g_struck = true;
    return true;
}

} // namespace wharfside::data::faults
