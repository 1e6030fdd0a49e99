#pragma once

#include "sql_value.h"

#include <sql.h>
#include <sqlext.h>

#include <QString>

#include <memory>
#include <vector>

namespace wharfside::data {

class COdbcConnection;

// How a result column is fetched.
enum class ColumnType { Long, BigInt, Short, Byte, Bool, DateTime, Text, Double };

struct ColumnBinding {
    ColumnType type;
    int maxChars; // text columns only
};

// One ODBC statement handle on the shared connection, with its bound parameters and
// result buffers. Owned by one thread at a time; every ODBC call goes through the
// serialising library, so statements of different threads interleave safely.
class COdbcStatement {
public:
    // A statement on the given connection, which it keeps open for as long as it lives.
    explicit COdbcStatement(std::shared_ptr<COdbcConnection> connection);
    ~COdbcStatement();
    COdbcStatement(const COdbcStatement&) = delete;
    COdbcStatement& operator=(const COdbcStatement&) = delete;

    // Prepares already-translated SQL text.
    void prepare(const QString& sql);
    bool isPrepared() const { return m_prepared; }
    const QString& sql() const { return m_sql; }
    // The generation of the connection it was made on.
    quint64 generation() const;

    // Binds parameters (one per '?') and executes the prepared statement.
    void execute(const std::vector<SqlValue>& params);

    // Result handling: bind the columns once after the first prepare, then fetch.
    void bindColumns(const std::vector<ColumnBinding>& columns);
    bool hasBoundColumns() const { return !m_columns.empty(); }
    // The number of columns of the executed statement's result.
    int resultColumns();
    // Fetches the next row into out; false at the end of the result.
    bool fetch(std::vector<SqlValue>& out);
    // Discards the rest of the result so the statement can run again.
    void closeCursor();

    long rowCount();

private:
    void check(SQLRETURN rc, const char* what);

    struct ParamBuffer;
    struct ColumnBuffer;

    std::shared_ptr<COdbcConnection> m_connection;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_prepared = false;
    QString m_sql;
    std::vector<std::unique_ptr<ParamBuffer>> m_params;
    std::vector<std::unique_ptr<ColumnBuffer>> m_columns;
};

} // namespace wharfside::data
