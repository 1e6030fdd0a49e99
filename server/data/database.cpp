#include "database.h"

#include "dialect.h"
#include "sql_value.h"

#include "odbc_connection.h"
#include "odbc_statement.h"

#include <QtGlobal>

#include <algorithm>

namespace wharfside::data {

const CDialect& CDatabase::dialect() const
{
    return *m_dialect;
}
namespace {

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

namespace {
// The pause after the first failed attempt to open a lost connection again, doubled
// after each further one up to the longest: short enough that service resumes soon
// after the database does, long enough that a database that stays down is not asked
// by every command.
constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{5000};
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
    std::lock_guard lock(m_connectionMutex);
    m_connection = std::make_shared<COdbcConnection>(connectString, m_generation + 1);
    ++m_generation;
    m_connectString = connectString;
    m_pause = std::chrono::milliseconds(0);
    // The backend never changes for a data source, and sessions read the dialect
    // without a lock, so it is made once.
    if (!m_dialect)
        m_dialect = std::make_unique<CDialect>(m_connection->backend());
}

void CDatabase::close()
{
    {
        std::lock_guard lock(m_workMutex);
        m_idleWork.clear();
    }
    // Kept statements belong to this connection and go before it.
    dropKeptStatements();
    std::lock_guard lock(m_connectionMutex);
    m_connection.reset();
    m_connectString.clear();
}

bool CDatabase::isOpen() const
{
    std::lock_guard lock(m_connectionMutex);
    return m_connection != nullptr;
}

quint64 CDatabase::generation() const
{
    std::lock_guard lock(m_connectionMutex);
    return m_connection ? m_connection->generation() : 0;
}

void CDatabase::dropKeptStatements() noexcept
{
    std::unordered_map<QString, std::vector<std::unique_ptr<COdbcStatement>>> dropped;
    {
        std::lock_guard lock(m_keptMutex);
        dropped.swap(m_kept);
        m_keptCount = 0;
    }
    // Freed on leaving, outside the lock.
}

std::shared_ptr<COdbcConnection> CDatabase::connection()
{
    std::unique_lock lock(m_connectionMutex);
    if (!m_connection)
        throw CDBException(QStringLiteral("The database is not open."));
    if (!m_connection->isLost())
        return m_connection;
    if (m_inTransaction)
        throw CDBException(QStringLiteral("The connection to the database was lost during a "
                                          "change; none of its rows were kept."),
                           QStringLiteral("08003"));
    if (std::chrono::steady_clock::now() < m_nextAttempt)
        throw CDBException(
            QStringLiteral("The connection to the database was lost; it is being opened again."),
            QStringLiteral("08003"));

    // The lost connection's statements are of no use any more; those still held
    // elsewhere keep it open until they go.
    dropKeptStatements();
    try {
        m_connection = std::make_shared<COdbcConnection>(m_connectString, m_generation + 1);
    } catch (const CDBException&) {
        m_pause = std::clamp(m_pause * 2, kFirstPause, kLongestPause);
        m_nextAttempt = std::chrono::steady_clock::now() + m_pause;
        throw;
    }
    ++m_generation;
    m_pause = std::chrono::milliseconds(0);
    qWarning("The connection to the database was lost and has been opened again.");
    return m_connection;
}

long CDatabase::execute(const QString& sql)
{
    return execute(sql, {});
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

std::optional<SqlValue> CDatabase::queryValue(const QString& sql)
{
    return queryValue(sql, {});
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
    std::shared_ptr<COdbcConnection> current = connection();
    {
        std::lock_guard lock(m_keptMutex);
        const auto it = m_kept.find(sql);
        while (it != m_kept.end() && !it->second.empty()) {
            std::unique_ptr<COdbcStatement> kept = std::move(it->second.back());
            it->second.pop_back();
            --m_keptCount;
            // One returned while its connection was being replaced is dropped here.
            if (kept->generation() == current->generation())
                return kept;
        }
    }
    auto fresh = std::make_unique<COdbcStatement>(std::move(current));
    fresh->prepare(sql);
    return fresh;
}

bool CDatabase::isCurrent(const COdbcStatement& statement) const
{
    std::lock_guard lock(m_connectionMutex);
    return m_connection && m_connection->generation() == statement.generation() &&
           !m_connection->isLost();
}

void CDatabase::returnStatement(std::unique_ptr<COdbcStatement> statement) noexcept
{
    if (!statement || !isCurrent(*statement))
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

namespace wharfside::data {

namespace {
// Administration changes are few and short; two idle connections serve a console
// that runs one while a refresh runs another.
constexpr size_t kMostIdleWorkConnections = 2;
} // namespace

std::unique_ptr<CDatabase> CDatabase::takeWorkConnection()
{
    {
        std::lock_guard lock(m_workMutex);
        if (!m_idleWork.empty()) {
            std::unique_ptr<CDatabase> idle = std::move(m_idleWork.back());
            m_idleWork.pop_back();
            return idle;
        }
    }
    QString connectString;
    {
        std::lock_guard lock(m_connectionMutex);
        if (!m_connection)
            throw CDBException(QStringLiteral("The database is not open."));
        connectString = m_connectString;
    }
    auto work = std::make_unique<CDatabase>();
    work->openConnectString(connectString);
    return work;
}

void CDatabase::returnWorkConnection(std::unique_ptr<CDatabase> work) noexcept
{
    if (!work || work->inTransaction())
        return;
    {
        std::lock_guard lock(work->m_connectionMutex);
        if (!work->m_connection || work->m_connection->isLost())
            return; // closed on leaving
    }
    std::lock_guard lock(m_workMutex);
    if (m_idleWork.size() < kMostIdleWorkConnections)
        m_idleWork.push_back(std::move(work));
}

} // namespace wharfside::data
