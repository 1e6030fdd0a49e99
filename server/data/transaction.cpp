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
} // namespace

CTransaction::CTransaction(CDatabase& db) : m_db(db), m_connection(db.connection())
{
    if (!succeeded(SQLSetConnectOption(m_connection->handle(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)))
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
    SQLSetConnectOption(m_connection->handle(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
}

void CTransaction::end(bool commit)
{
    m_open = false;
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

} // namespace wharfside::data
