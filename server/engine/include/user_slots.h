#pragma once

#include <QtGlobal>

#include <map>
#include <mutex>

namespace wharfside::engine {

// How many sessions are logged in to each account, against its "Max Users".
// Thread-safe; the lock is held only inside acquire and release.
class CUserSlots {
public:
    // Grants a slot when the account has fewer than maxUsers sessions (maxUsers <= 0
    // admits none).
    bool acquire(qint32 userId, int maxUsers);
    // An id without a slot is ignored.
    void release(qint32 userId);
    int count(qint32 userId) const;

private:
    mutable std::mutex m_mutex;
    std::map<qint32, int> m_counts; // present exactly while the count is at least 1
};

} // namespace wharfside::engine
