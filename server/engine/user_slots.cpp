/*
 * Counts each account's live sessions under one mutex, up to the maximum each call passes; when a
 * shared counter is set, a slot must also be granted there, and release() gives it back there too.
 */
#include "user_slots.h"

namespace wharfside::engine {

bool CUserSlots::acquire(qint32 userId, int maxUsers)
{
    if (maxUsers <= 0)
        return false;
    std::lock_guard lock(m_mutex);
    int& n = m_counts[userId];
    if (n >= maxUsers || (m_shared && !m_shared->take(userId, maxUsers))) {
        // operator[] above inserted a zero entry for an unknown user; a refusal erases it again,
        // so counts() never lists a user holding nothing.
        if (n == 0)
            m_counts.erase(userId);
        return false;
    }
    ++n;
    return true;
}

void CUserSlots::release(qint32 userId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(userId);
    if (it == m_counts.end())
        return;
    if (--it->second <= 0)
        m_counts.erase(it);
    if (m_shared)
        m_shared->release(userId);
}

int CUserSlots::count(qint32 userId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(userId);
    return it == m_counts.end() ? 0 : it->second;
}

std::map<qint32, int> CUserSlots::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace wharfside::engine
