/*
 * Counts failed attempts per address inside a sliding time window and holds bans until set times,
 * all under one mutex. recordFailure drops old times, appends the new one and derives a delay from
 * the count. Reaching policy.banAfter failures bans the address and erases its history. isBanned
 * compares the ban's end with the given time, replaceBans swaps in a whole new table, and ban sets
 * one entry.
 */
#include "address_guard.h"

#include <algorithm>

namespace wharfside::engine {

CAddressGuard::Failure CAddressGuard::recordFailure(const QString& address, const QDateTime& now,
                                                    const Policy& policy)
{
    // A negative windowMinutes counts as zero, so the window then starts at now and keeps only the
    // new failure.
    const QDateTime windowStart = now.addSecs(-60LL * std::max(0, policy.windowMinutes));
    std::lock_guard lock(m_mutex);
    // Whole addresses are pruned only once the map passes kPruneAbove, so most calls skip a scan
    // of every entry.
    if (m_failures.size() > kPruneAbove)
        forgetStale(windowStart);
    std::deque<QDateTime>& times = m_failures[address];
    while (!times.empty() && times.front() <= windowStart)
        times.pop_front();
    times.push_back(now);

    Failure failure;
    const auto earlier = static_cast<int>(times.size()) - 1;
    // Example: the third failure in the window gives earlier 2 and a delay of three kDelayStep,
    // unless that exceeds kLongestDelay.
    failure.delay = std::min(kLongestDelay, kDelayStep * (earlier + 1));
    if (policy.banMinutes > 0 && policy.banAfter > 0 &&
        static_cast<int>(times.size()) >= policy.banAfter) {
        failure.bannedUntil = now.addSecs(60LL * policy.banMinutes);
        m_bans[address] = failure.bannedUntil;
        // Once the ban ends the address starts afresh.
        m_failures.erase(address);
    }
    return failure;
}

void CAddressGuard::forgetStale(const QDateTime& windowStart)
{
    // back() needs each kept deque to be non-empty, which recordFailure keeps by pushing to every
    // entry it creates or erasing it.
    std::erase_if(m_failures,
                  [&](const auto& entry) { return entry.second.back() <= windowStart; });
}

bool CAddressGuard::isBanned(const QString& address, const QDateTime& now) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_bans.find(address);
    return it != m_bans.end() && it->second > now;
}

void CAddressGuard::replaceBans(const std::vector<data::AddressBan>& bans)
{
    // The new table is built before the lock is taken, so lookups wait only for the swap.
    std::unordered_map<QString, QDateTime> fresh;
    for (const data::AddressBan& b : bans)
        fresh[b.address] = b.ends;
    std::lock_guard lock(m_mutex);
    m_bans.swap(fresh);
}

void CAddressGuard::ban(const QString& address, const QDateTime& until)
{
    std::lock_guard lock(m_mutex);
    m_bans[address] = until;
}

} // namespace wharfside::engine
