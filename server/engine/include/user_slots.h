#pragma once

#include <QtGlobal>

#include <map>
#include <mutex>

namespace wharfside::engine {

// Where the slots of several servers on one database are counted together. Never
// throws: a slot that cannot be taken there is refused.
class ISharedSlots {
public:
    virtual ~ISharedSlots() = default;
    virtual bool take(qint32 userId, int maxUsers) = 0;
    virtual void release(qint32 userId) = 0;
};

// How many sessions are logged in to each account, against its "Max Users".
// Thread-safe; the lock is held only inside acquire and release. With shared slots, a
// slot is granted only when they grant it too, so "Max Users" counts the sessions of
// every server on the database.
class CUserSlots {
public:
    // Set before any session runs; nothing for a server alone.
    void setShared(ISharedSlots* shared) { m_shared = shared; }
    // Grants a slot when the account has fewer than maxUsers sessions (maxUsers <= 0
    // admits none).
    bool acquire(qint32 userId, int maxUsers);
    // An id without a slot is ignored.
    void release(qint32 userId);
    int count(qint32 userId) const;
    // Every account's count (accounts without a slot left out).
    std::map<qint32, int> counts() const;

private:
    mutable std::mutex m_mutex;
    std::map<qint32, int> m_counts; // present exactly while the count is at least 1
    ISharedSlots* m_shared = nullptr;
};

} // namespace wharfside::engine
