#pragma once

#include "db_exception.h"
#include "dialect.h"

#include <sql.h>

#include <QString>

#include <atomic>

namespace wharfside::data {

// Whether a failure the driver reported means that the connection itself is gone, so
// that only a new one can serve again: the communication-link states (class 08), a
// PostgreSQL server that ended the session (shutdown, crash, still starting), and a
// SQLite file that could not be read (I/O error, unreadable or not a database), which
// the SQLite driver reports only through its native code.
bool meansConnectionLost(Backend backend, const QString& sqlState, int nativeError);

// One ODBC environment and connection, opened by the constructor and closed by the
// destructor. Statements share it (std::shared_ptr) with the database object, so a
// connection that has been replaced stays open until its last statement is freed.
// Thread-safe: its handles are only passed to single ODBC calls, which the serialising
// library makes atomic.
class COdbcConnection {
public:
    // Connects with a complete connect string; throws CDBException with the data
    // source's message.
    COdbcConnection(const QString& connectString, quint64 generation);
    ~COdbcConnection();
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;

    SQLHDBC handle() const { return m_dbc; }
    // Counts the connections of one database object: a later one has a higher number.
    quint64 generation() const { return m_generation; }
    Backend backend() const { return m_backend; }

    // Builds the exception for a failed call on this connection (stmt may be null) and
    // marks the connection lost when the failure says so.
    CDBException error(SQLHSTMT stmt, const char* what);
    bool isLost() const { return m_lost.load(); }
    // For a failure the program itself decided on (the statement fault hook).
    void markLost() { m_lost = true; }

private:
    void release() noexcept;
    bool driverSaysDead() const;

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    quint64 m_generation;
    Backend m_backend = Backend::SQLite;
    std::atomic<bool> m_lost{false};
};

} // namespace wharfside::data
