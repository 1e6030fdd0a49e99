#pragma once

#include <memory>

namespace wharfside::data {

class CDatabase;
class COdbcConnection;

// Makes the statements of one connection a single transaction: commit() makes them
// last, and an object that goes without a commit (an error on the way) rolls them
// back. The connection commits each statement on its own again afterwards.
//
// Every statement on the connection joins the transaction, so it is only for a
// connection that no other thread uses meanwhile (a maintenance run's own one, or a
// unit of work's). While it is open, a lost connection fails the rest of the
// transaction instead of being opened again. Many rows written in one transaction cost
// the disk one flush instead of one per row.
class CTransaction {
public:
    explicit CTransaction(CDatabase& db);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    void commit();

private:
    void end(bool commit);
    void restoreAutocommit();
    void endItself(bool commit);

    CDatabase& m_db;
    // The connection the transaction began on: one opened again meanwhile is not in it.
    std::shared_ptr<COdbcConnection> m_connection;
    bool m_open = false;
    // SQLite's transactions are begun and ended by statements rather than the driver.
    bool m_beginsItself = false;
};

} // namespace wharfside::data
