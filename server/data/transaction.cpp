#include "transaction.h"

#include "database.h"
#include "dialect.h"
#include "odbc_connection.h"

#include <sqlext.h>

namespace wharfside::data {

namespace {
bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}
// Straight on the connection's handle, as the driver's own rollback would be: it must
// reach a connection already taken as lost too, so that the file's lock goes at once.
void rollBackOn(SQLHDBC connection)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocStmt(connection, &stmt)))
        return;
    SQLCHAR rollback[] = "ROLLBACK";
    SQLExecDirect(stmt, rollback, SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
}
} // namespace

CTransaction::CTransaction(CDatabase& db)
    : m_db(db), m_connection(db.connection()),
      m_beginsItself(db.dialect().backend() == Backend::SQLite)
{
    if (m_beginsItself) {
        // The driver's own begin is deferred: the transaction would read under one
        // snapshot and then fail at once ("database is locked", no waiting) when its
        // first write finds that another process wrote since. Taking the write lock at
        // the start waits out other writers instead, as long as the busy timeout allows.
        m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!succeeded(
                   SQLSetConnectOption(m_connection->handle(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)))
        throw m_connection->error(SQL_NULL_HSTMT, "SQLSetConnectOption");
    m_open = true;
    m_db.m_inTransaction = true;
}

CTransaction::~CTransaction()
{
    if (m_open) {
        try {
            end(false);
        } catch (const CDBException&) {
            // The connection reports the failure at its next use.
        }
    }
}

void CTransaction::commit()
{
    if (m_open)
        end(true);
}

// Back to one transaction per statement whatever the outcome, so that the connection's
// next user does not find its writes held open.
void CTransaction::restoreAutocommit()
{
    if (m_beginsItself)
        return;
    SQLSetConnectOption(m_connection->handle(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
}

void CTransaction::end(bool commit)
{
    m_open = false;
    if (m_beginsItself) {
        // Still marked as open while it ends, so a lost connection fails the end
        // instead of being opened again for it.
        try {
            endItself(commit);
        } catch (...) {
            m_db.m_inTransaction = false;
            throw;
        }
        m_db.m_inTransaction = false;
        return;
    }
    m_db.m_inTransaction = false;
    const SQLRETURN rc = SQLTransact(SQL_NULL_HENV, m_connection->handle(),
                                     static_cast<SQLUSMALLINT>(commit ? SQL_COMMIT : SQL_ROLLBACK));
    if (!succeeded(rc)) {
        const CDBException failure = m_connection->error(SQL_NULL_HSTMT, "SQLTransact");
        restoreAutocommit();
        throw failure;
    }
    restoreAutocommit();
}

void CTransaction::endItself(bool commit)
{
    if (commit) {
        try {
            m_db.execute(QStringLiteral("COMMIT"));
            return;
        } catch (const CDBException&) {
            // A commit that fails leaves the transaction open: it must not hold the
            // connection's next user, nor the file's lock.
            rollBackOn(m_connection->handle());
            throw;
        }
    }
    rollBackOn(m_connection->handle());
}

} // namespace wharfside::data
