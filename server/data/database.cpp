#include "database.h"

#include "odbc_statement.h"

#include <sqlext.h>

namespace wharfside::data {
namespace {

bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// A connect-string value with ';' or braces must be braced, or it would end the
// attribute early and let the rest be read as further attributes.
QString connectValue(const QString& v)
{
    if (!v.contains(u';') && !v.contains(u'{') && !v.contains(u'}') && v.trimmed() == v)
        return v;
    QString braced = v;
    braced.replace(QLatin1String("}"), QLatin1String("}}"));
    return u'{' + braced + u'}';
}

} // namespace

CDatabase::CDatabase() = default;

CDatabase::~CDatabase()
{
    close();
}

void CDatabase::open(const QString& dsn, const QString& login, const QString& password)
{
    openConnectString(QStringLiteral("DSN=%1;UID=%2;PWD=%3")
                          .arg(connectValue(dsn), connectValue(login), connectValue(password)));
}

void CDatabase::openConnectString(const QString& connectString)
{
    close();
    if (!succeeded(SQLAllocEnv(&m_env))) {
        m_env = SQL_NULL_HENV;
        throw CDBException(QStringLiteral("The ODBC driver manager could not be initialised."));
    }
    if (!succeeded(SQLAllocConnect(m_env, &m_dbc))) {
        m_dbc = SQL_NULL_HDBC;
        CDBException e = error(SQL_NULL_HSTMT, "SQLAllocConnect");
        close();
        throw e;
    }
    QByteArray text = connectString.toUtf8();
    SQLCHAR outText[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          SQLSMALLINT(text.size()), outText, sizeof outText,
                                          &outLength, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) {
        CDBException e = error(SQL_NULL_HSTMT, "SQLDriverConnect");
        close();
        throw e;
    }
    m_connected = true;
    SQLCHAR dbms[128] = {0};
    SQLSMALLINT dbmsLength = 0;
    SQLGetInfo(m_dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
    m_dialect = std::make_unique<CDialect>(
        CDialect::fromDbmsName(QString::fromUtf8(reinterpret_cast<const char*>(dbms))));
}

void CDatabase::close()
{
    if (m_dbc != SQL_NULL_HDBC) {
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeConnect(m_dbc);
        m_dbc = SQL_NULL_HDBC;
    }
    m_connected = false;
    if (m_env != SQL_NULL_HENV) {
        SQLFreeEnv(m_env);
        m_env = SQL_NULL_HENV;
    }
}

CDBException CDatabase::error(SQLHSTMT stmt, const char* what) const
{
    QStringList messages;
    QString firstState;
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[1024];
    SQLSMALLINT length = 0;
    // Drivers queue several records; a bounded loop guards against one that never says no.
    for (int i = 0; i < 16; ++i) {
        const SQLRETURN rc =
            SQLError(m_env, m_dbc, stmt, state, &native, text, sizeof text, &length);
        if (!succeeded(rc))
            break;
        if (firstState.isEmpty())
            firstState = QString::fromLatin1(reinterpret_cast<const char*>(state), 5);
        messages << QString::fromUtf8(reinterpret_cast<const char*>(text));
    }
    if (messages.isEmpty())
        messages << QStringLiteral("%1 failed").arg(QLatin1String(what));
    return CDBException(messages.join(u'\n'), firstState);
}

long CDatabase::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    std::unique_lock<std::recursive_mutex> lock(m_writeMutex, std::defer_lock);
    if (m_dialect->backend() == Backend::SQLite)
        lock.lock();
    COdbcStatement stmt(*this);
    stmt.prepare(m_dialect->translate(sql));
    stmt.execute(params);
    return stmt.rowCount();
}

std::optional<SqlValue> CDatabase::queryValue(const QString& sql,
                                              const std::vector<SqlValue>& params)
{
    COdbcStatement stmt(*this);
    stmt.prepare(m_dialect->translate(sql));
    stmt.execute(params);
    stmt.bindColumns({{ColumnType::Text, 255}});
    std::vector<SqlValue> row;
    if (!stmt.fetch(row))
        return std::nullopt;
    return row.front();
}

} // namespace wharfside::data

namespace wharfside::data {

SqlValue CDatabase::insertReturningKey(const QString& insertSql,
                                       const std::vector<SqlValue>& params,
                                       const QString& keyColumn)
{
    if (m_dialect->backend() == Backend::PostgreSQL) {
        const auto key = queryValue(insertSql + QStringLiteral(" RETURNING ") +
                                        m_dialect->quoteIdentifier(keyColumn),
                                    params);
        if (!key)
            throw CDBException(QStringLiteral("The new row's key was not returned."));
        return SqlValue(key->toInt());
    }
    std::lock_guard lock(m_writeMutex);
    execute(insertSql, params);
    const auto key = queryValue(QStringLiteral("SELECT last_insert_rowid()"));
    if (!key)
        throw CDBException(QStringLiteral("The new row's key was not returned."));
    return SqlValue(key->toInt());
}

} // namespace wharfside::data
