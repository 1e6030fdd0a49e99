#pragma once

#include "db_exception.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace wharfside::data {

class CDialect;
class COdbcConnection;
class COdbcStatement;
class SqlValue;

// The one shared connection of the process. Thread-safe: every method only makes
// single ODBC calls on handles it owns for the call's duration, and the serialising
// library makes each such call atomic across the process.
//
// A connection that the driver reports lost (the server restarted, the SQLite file
// could not be read) fails the operation that met it; the next use opens a new one,
// and while that fails, further attempts wait a growing pause, so a database that is
// down costs each command one quick failure. Statements of the lost connection are
// never used again: the kept ones are dropped, and those still held by record objects
// are replaced at their next query.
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
    bool isOpen() const;

    const CDialect& dialect() const;

    // Executes a statement of the program (translated by the dialect), with bound
    // values for its '?' markers; returns the number of rows it touched.
    // (The overloads without values stand in for default arguments, which would need
    // the value type complete here.)
    long execute(const QString& sql);
    long execute(const QString& sql, const std::vector<SqlValue>& params);

    // Runs a query and returns the first column of the first row, if any.
    std::optional<SqlValue> queryValue(const QString& sql);
    std::optional<SqlValue> queryValue(const QString& sql, const std::vector<SqlValue>& params);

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
    // Whether a statement was made on the connection in use and may run again.
    bool isCurrent(const COdbcStatement& statement) const;

    // Counts the connections opened by this object, reopened ones included; 0 before
    // the first.
    quint64 generation() const;

    // Whether a transaction is open on this object's connection (see CUnitOfWork).
    bool inTransaction() const { return m_inTransaction.load(); }

private:
    friend class CTransaction;
    friend class CUnitOfWork;
    // A connection of its own for one administration change, on the same data source:
    // an idle one kept from an earlier change, or a new one.
    std::unique_ptr<CDatabase> takeWorkConnection();
    // Keeps a work connection for the next change, unless it was lost or enough are kept.
    void returnWorkConnection(std::unique_ptr<CDatabase> work) noexcept;

    // The connection in use, after opening a new one when it was lost. Throws when
    // there is none or a new one cannot be opened now.
    std::shared_ptr<COdbcConnection> connection();
    void dropKeptStatements() noexcept;

    QString m_connectString;
    std::unique_ptr<CDialect> m_dialect;
    // SQLite reports a new key per connection (last_insert_rowid), so on that backend
    // writes are kept apart from an insert and the read of its key.
    std::recursive_mutex m_writeMutex;

    // Guards the connection, its generation and the pause before the next attempt;
    // held while a lost connection is opened again, so that happens once.
    mutable std::mutex m_connectionMutex;
    std::shared_ptr<COdbcConnection> m_connection;
    quint64 m_generation = 0;
    std::chrono::steady_clock::time_point m_nextAttempt;
    std::chrono::milliseconds m_pause{0};

    // Set while a transaction is open: a connection lost then is not opened again
    // silently, or the rest of the change would run outside its transaction.
    std::atomic<bool> m_inTransaction{false};

    std::mutex m_workMutex;
    std::vector<std::unique_ptr<CDatabase>> m_idleWork;

    std::mutex m_keptMutex;
    std::unordered_map<QString, std::vector<std::unique_ptr<COdbcStatement>>> m_kept;
    size_t m_keptCount = 0;
};

} // namespace wharfside::data
