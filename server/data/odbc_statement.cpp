/*
 * Wraps one ODBC statement handle. The text is prepared, then executed with parameters bound from
 * SqlValue, result columns are bound once to fixed buffers, and rows are fetched back as SqlValue
 * lists. Each statement holds a shared pointer to its connection and sends every failure through
 * that connection's error(), so a failure that means a lost link marks the connection. Parameter
 * and column buffers are heap objects the statement owns, because the driver keeps their addresses
 * from the bind call until the execute or fetch that reads them. The test fault hook is asked at
 * each execute, before anything is bound.
 */
#include "odbc_statement.h"

#include "odbc_connection.h"
#include "statement_faults.h"

#include <cstring>

namespace wharfside::data {

// Storage for one parameter: only the member that matches the value's kind is used, and indicator
// holds the text's byte length or SQL_NULL_DATA.
struct COdbcStatement::ParamBuffer {
    SQLINTEGER integer = 0;
    SQLBIGINT bigint = 0;
    double real = 0;
    unsigned char bit = 0;
    QByteArray text;
    TIMESTAMP_STRUCT time{};
    SQLLEN indicator = 0;
};

// Storage for one result column: Long, Short, Byte and Bool all land in integer as 32-bit values.
struct COdbcStatement::ColumnBuffer {
    ColumnBinding binding;
    SQLINTEGER integer = 0;
    SQLBIGINT bigint = 0;
    double real = 0;
    TIMESTAMP_STRUCT time{};
    std::vector<char> text;
    SQLLEN indicator = 0;
};

namespace {

// The date and time are taken as the QDateTime holds them, with no time-zone conversion. Seconds
// are the finest unit kept, so 12:00:00.750 is bound as 12:00:00.
TIMESTAMP_STRUCT toTimestamp(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(d.year());
    ts.month = static_cast<SQLUSMALLINT>(d.month());
    ts.day = static_cast<SQLUSMALLINT>(d.day());
    ts.hour = static_cast<SQLUSMALLINT>(tm.hour());
    ts.minute = static_cast<SQLUSMALLINT>(tm.minute());
    ts.second = static_cast<SQLUSMALLINT>(tm.second());
    return ts;
}

QDateTime fromTimestamp(const TIMESTAMP_STRUCT& ts)
{
    return QDateTime(QDate(ts.year, ts.month, ts.day), QTime(ts.hour, ts.minute, ts.second));
}

bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace

COdbcStatement::COdbcStatement(std::shared_ptr<COdbcConnection> connection)
    : m_connection(std::move(connection))
{
    const SQLRETURN rc = SQLAllocStmt(m_connection->handle(), &m_stmt);
    if (!succeeded(rc)) {
        m_stmt = SQL_NULL_HSTMT;
        throw m_connection->error(SQL_NULL_HSTMT, "SQLAllocStmt");
    }
}

COdbcStatement::~COdbcStatement()
{
    // Before the connection, which this may be the last to hold.
    if (m_stmt != SQL_NULL_HSTMT)
        SQLFreeStmt(m_stmt, SQL_DROP);
}

quint64 COdbcStatement::generation() const
{
    return m_connection->generation();
}

void COdbcStatement::check(SQLRETURN rc, const char* what)
{
    // SQL_NO_DATA passes, because a searched update or delete that matched no row returns it from
    // SQLExecute.
    if (!succeeded(rc) && rc != SQL_NO_DATA)
        throw m_connection->error(m_stmt, what);
}

void COdbcStatement::prepare(const QString& sql)
{
    QByteArray text = sql.toUtf8();
    // The text is stored before SQLPrepare, so sql() shows it even when preparing throws;
    // m_prepared then stays as it was.
    m_sql = sql;
    check(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size())),
          "SQLPrepare");
    m_prepared = true;
    // A new text may have a different result, so the old bindings are dropped and
    // hasBoundColumns() is false until bindColumns runs again.
    m_columns.clear();
}

void COdbcStatement::execute(const std::vector<SqlValue>& params)
{
    // The hook fails the statement before the driver sees it. It marks the connection lost and
    // reports 08S01, the same communication-link state a real dropped link gives.
    if (faults::takeTurn()) {
        m_connection->markLost();
        throw CDBException(QStringLiteral("The statement was made to fail (test hook)."),
                           QStringLiteral("08S01"));
    }
    // Buffers live until the next execute, as the driver may read them at SQLExecute.
    m_params.clear();
    m_params.reserve(params.size());
    SQLUSMALLINT number = 0;
    for (const SqlValue& v : params) {
        auto buf = std::make_unique<ParamBuffer>();
        ++number;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        // These defaults serve Null and Text: a character value with a non-zero column size.
        SQLULEN columnSize = 1;
        SQLPOINTER data = nullptr;
        SQLLEN bufferLength = 0;
        switch (v.kind()) {
        case SqlValue::Kind::Null:
            buf->indicator = SQL_NULL_DATA;
            // A null still passes a data pointer; it is the SQL_NULL_DATA indicator that tells the
            // driver the value is null.
            data = buf->text.data();
            break;
        case SqlValue::Kind::Integer:
            buf->integer = v.toInt();
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            columnSize = 10;
            data = &buf->integer;
            break;
        case SqlValue::Kind::BigInteger:
            buf->bigint = v.toInt64();
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            columnSize = 19;
            data = &buf->bigint;
            break;
        case SqlValue::Kind::Double:
            buf->real = v.toDouble();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            columnSize = 15;
            data = &buf->real;
            break;
        case SqlValue::Kind::Boolean:
            buf->bit = v.toBool() ? 1 : 0;
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            columnSize = 1;
            data = &buf->bit;
            break;
        case SqlValue::Kind::Text:
            buf->text = v.toText().toUtf8();
            // The length is in UTF-8 bytes, not characters, so "é" counts as two.
            buf->indicator = buf->text.size();
            // Empty text would give a column size of zero, so 1 is the floor; the indicator of 0
            // still sends an empty string.
            columnSize = std::max<SQLULEN>(1, buf->text.size());
            bufferLength = buf->text.size();
            data = buf->text.data();
            break;
        case SqlValue::Kind::DateTime:
            buf->time = toTimestamp(v.toDateTime());
            cType = SQL_C_TIMESTAMP;
            sqlType = SQL_TIMESTAMP;
            columnSize = 19;
            data = &buf->time;
            break;
        }
        // Parameter numbers start at 1 and follow the '?' marks in order.
        check(SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, 0, data,
                               bufferLength, &buf->indicator),
              "SQLBindParameter");
        m_params.push_back(std::move(buf));
    }
    check(SQLExecute(m_stmt), "SQLExecute");
}

void COdbcStatement::bindColumns(const std::vector<ColumnBinding>& columns)
{
    m_columns.clear();
    m_columns.reserve(columns.size());
    SQLUSMALLINT number = 0;
    // Columns are numbered from 1 in the order given, which has to match the statement's select
    // list.
    for (const ColumnBinding& c : columns) {
        auto buf = std::make_unique<ColumnBuffer>();
        buf->binding = c;
        ++number;
        SQLRETURN rc;
        switch (c.type) {
        case ColumnType::Double:
            rc = SQLBindCol(m_stmt, number, SQL_C_DOUBLE, &buf->real, 0, &buf->indicator);
            break;
        case ColumnType::BigInt:
            // Both drivers convert whatever they hold (a number or its text) into the
            // full 64-bit value, however they describe the column.
            rc = SQLBindCol(m_stmt, number, SQL_C_SBIGINT, &buf->bigint, 0, &buf->indicator);
            break;
        case ColumnType::DateTime:
            rc = SQLBindCol(m_stmt, number, SQL_C_TIMESTAMP, &buf->time, 0, &buf->indicator);
            break;
        case ColumnType::Text:
            // UTF-8 needs up to four bytes a character.
            buf->text.resize(static_cast<size_t>(c.maxChars) * 4 + 1);
            rc = SQLBindCol(m_stmt, number, SQL_C_CHAR, buf->text.data(), SQLLEN(buf->text.size()),
                            &buf->indicator);
            break;
        default:
            rc = SQLBindCol(m_stmt, number, SQL_C_SLONG, &buf->integer, 0, &buf->indicator);
            break;
        }
        check(rc, "SQLBindCol");
        m_columns.push_back(std::move(buf));
    }
}

bool COdbcStatement::fetch(std::vector<SqlValue>& out)
{
    const SQLRETURN rc = SQLFetch(m_stmt);
    // At the end of the result it returns before out is cleared, so the caller's last row stays as
    // it was.
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, "SQLFetch");
    out.clear();
    out.reserve(m_columns.size());
    for (const auto& c : m_columns) {
        // A NULL column becomes a Null value, whatever type it was bound as.
        if (c->indicator == SQL_NULL_DATA) {
            out.emplace_back();
            continue;
        }
        switch (c->binding.type) {
        case ColumnType::Double:
            out.emplace_back(c->real);
            break;
        case ColumnType::BigInt:
            out.emplace_back(static_cast<qint64>(c->bigint));
            break;
        case ColumnType::DateTime:
            out.emplace_back(fromTimestamp(c->time));
            break;
        case ColumnType::Text: {
            // strnlen stops at the terminator, or at the buffer's end if no terminator was
            // written.
            const qsizetype len = static_cast<qsizetype>(strnlen(c->text.data(), c->text.size()));
            out.emplace_back(QString::fromUtf8(c->text.data(), len));
            break;
        }
        case ColumnType::Bool:
            // Bool columns come back as Boolean values, and every other integer kind as a 32-bit
            // Integer.
            out.emplace_back(c->integer != 0);
            break;
        default:
            out.emplace_back(static_cast<int>(c->integer));
            break;
        }
    }
    return true;
}

void COdbcStatement::closeCursor()
{
    // Closing keeps the prepared text and the bound columns, so the statement can run again
    // without being prepared.
    SQLFreeStmt(m_stmt, SQL_CLOSE);
}

int COdbcStatement::resultColumns()
{
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(m_stmt, &count), "SQLNumResultCols");
    return count;
}

long COdbcStatement::rowCount()
{
    SQLLEN n = 0;
    // -1 means the driver could not give a count, which is the value ODBC itself uses for an
    // unknown count.
    if (!succeeded(SQLRowCount(m_stmt, &n)))
        return -1;
    return static_cast<long>(n);
}

} // namespace wharfside::data
