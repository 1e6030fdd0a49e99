#pragma once

#include "db_exception.h"
#include "dialect.h"
#include "sql_value.h"

#include <sql.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace wharfside::data {

class COdbcStatement;

// The one shared connection of the process. Thread-safe: every method only makes
// single ODBC calls on handles it owns for the call's duration, and the serialising
// library makes each such call atomic across the process.
class CDatabase {
public:
    CDatabase();
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Opens with "DSN=%s;UID=%s;PWD=%s". Throws CDBException with the data source's message.
    void open(const QString& dsn, const QString& login, const QString& password);
    // Opens with a complete connect string.
    void openConnectString(const QString& connectString);
    void close();
    bool isOpen() const { return m_dbc != SQL_NULL_HDBC && m_connected; }

    const CDialect& dialect() const { return *m_dialect; }

    // Executes a statement of the program (translated by the dialect), with bound
    // values for its '?' markers; returns the number of rows it touched.
    long execute(const QString& sql, const std::vector<SqlValue>& params = {});

    // Runs a query and returns the first column of the first row, if any.
    std::optional<SqlValue> queryValue(const QString& sql,
                                       const std::vector<SqlValue>& params = {});

    // Inserts one row and returns the key the database assigned to keyColumn.
    SqlValue insertReturningKey(const QString& insertSql, const std::vector<SqlValue>& params,
                                const QString& keyColumn);

    // A statement prepared with already-translated text, for one user at a time: one
    // kept from an earlier use of the same text when there is one. The program's texts
    // are fixed (values travel as parameters), so the same few statements serve every
    // session instead of being prepared anew for each command.
    std::unique_ptr<COdbcStatement> takeStatement(const QString& sql);
    // Hands a statement back after a use that ended normally; its cursor is closed
    // here. A statement whose use failed is simply destroyed instead.
    void returnStatement(std::unique_ptr<COdbcStatement> statement) noexcept;

    // Builds the exception for a failed call on the given handles.
    CDBException error(SQLHSTMT stmt, const char* what) const;

    SQLHDBC handle() const { return m_dbc; }
    // Counts the connections opened by this object: a statement remembers the one it
    // was made on and is never kept for a later one.
    quint64 generation() const { return m_generation; }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    quint64 m_generation = 0;
    std::unique_ptr<CDialect> m_dialect;
    // SQLite reports a new key per connection (last_insert_rowid), so on that backend
    // writes are kept apart from an insert and the read of its key.
    std::recursive_mutex m_writeMutex;

    std::mutex m_keptMutex;
    std::unordered_map<QString, std::vector<std::unique_ptr<COdbcStatement>>> m_kept;
    size_t m_keptCount = 0;
};

} // namespace wharfside::data
