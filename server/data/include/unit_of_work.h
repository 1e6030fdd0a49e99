#pragma once

#include <memory>
#include <mutex>
#include <type_traits>

namespace wharfside::data {

class CDatabase;
class CTransaction;

// An administration change that writes more than one row: its statements run in one
// transaction on a connection of its own (taken from the shared connection's small
// pool), so either all of its rows change or none, while sessions go on using the
// shared connection. commit() makes the rows last; a unit that goes without it (an
// exception on the way) rolls them back.
//
// A unit made on a connection that is already in a transaction joins that one: a
// change that is part of a larger one (a domain's rules, saved while the domain is
// added) commits or rolls back with it.
//
// On SQLite, one connection writes at a time, and the driver's wait for the file's
// lock would hold the process-wide ODBC lock; so the unit keeps the shared
// connection's writes of this process waiting outside it until it ends.
class CUnitOfWork {
public:
    explicit CUnitOfWork(CDatabase& shared);
    ~CUnitOfWork();
    CUnitOfWork(const CUnitOfWork&) = delete;
    CUnitOfWork& operator=(const CUnitOfWork&) = delete;

    // The connection every statement of the change runs on, reads of its own rows too.
    CDatabase& db() { return *m_db; }
    void commit();

private:
    CDatabase& m_shared;
    std::unique_lock<std::recursive_mutex> m_sqliteWrites;
    std::unique_ptr<CDatabase> m_work;
    std::unique_ptr<CTransaction> m_transaction;
    CDatabase* m_db = nullptr;
};

// Runs `change` with the unit's connection and commits when it returns; its result is
// passed on. An exception rolls the change back and goes on to the caller.
template <typename Change> auto inOneTransaction(CDatabase& shared, Change&& change)
{
    CUnitOfWork work(shared);
    if constexpr (std::is_void_v<decltype(change(work.db()))>) {
        change(work.db());
        work.commit();
    } else {
        auto result = change(work.db());
        work.commit();
        return result;
    }
}

} // namespace wharfside::data
