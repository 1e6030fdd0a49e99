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
    ++m_generation;
    SQLCHAR dbms[128] = {0};
    SQLSMALLINT dbmsLength = 0;
    SQLGetInfo(m_dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
    m_dialect = std::make_unique<CDialect>(
        CDialect::fromDbmsName(QString::fromUtf8(reinterpret_cast<const char*>(dbms))));
}

void CDatabase::close()
{
    {
        // Kept statements belong to this connection and go before it.
        std::lock_guard lock(m_keptMutex);
        m_kept.clear();
        m_keptCount = 0;
    }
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
    std::unique_ptr<COdbcStatement> stmt = takeStatement(m_dialect->translate(sql));
    stmt->execute(params);
    const long rows = stmt->rowCount();
    returnStatement(std::move(stmt));
    return rows;
}

std::optional<SqlValue> CDatabase::queryValue(const QString& sql,
                                              const std::vector<SqlValue>& params)
{
    std::unique_ptr<COdbcStatement> stmt = takeStatement(m_dialect->translate(sql));
    stmt->execute(params);
    if (!stmt->hasBoundColumns())
        stmt->bindColumns({{ColumnType::Text, 255}});
    std::vector<SqlValue> row;
    const bool found = stmt->fetch(row);
    returnStatement(std::move(stmt));
    if (!found)
        return std::nullopt;
    return row.front();
}

namespace {
// Enough for every text the program runs, several times over; a store that somehow
// grew past it would only stop keeping more.
constexpr size_t kMostKeptStatements = 512;
constexpr size_t kMostKeptPerText = 8;
} // namespace

std::unique_ptr<COdbcStatement> CDatabase::takeStatement(const QString& sql)
{
    {
        std::lock_guard lock(m_keptMutex);
        const auto it = m_kept.find(sql);
        if (it != m_kept.end() && !it->second.empty()) {
            std::unique_ptr<COdbcStatement> kept = std::move(it->second.back());
            it->second.pop_back();
            --m_keptCount;
            return kept;
        }
    }
    auto fresh = std::make_unique<COdbcStatement>(*this);
    fresh->prepare(sql);
    return fresh;
}

void CDatabase::returnStatement(std::unique_ptr<COdbcStatement> statement) noexcept
{
    if (!statement || !isOpen() || statement->generation() != m_generation)
        return;
    statement->closeCursor();
    std::lock_guard lock(m_keptMutex);
    auto& kept = m_kept[statement->sql()];
    if (m_keptCount >= kMostKeptStatements || kept.size() >= kMostKeptPerText)
        return; // destroyed on leaving
    kept.push_back(std::move(statement));
    ++m_keptCount;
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
