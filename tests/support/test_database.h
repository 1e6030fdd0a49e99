#pragma once

#include "database.h"
// Tests set up and read tables directly, beside the stores, so they see the data layer's
// internals: bound values, the column exchange, the dialect.
#include "record_access.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>

namespace wharfside::testing {

enum class TestBackend { SQLite, PostgreSQL };

std::string backendName(TestBackend b);

// Test listings and failure messages name the backend instead of dumping its bytes.
inline void PrintTo(TestBackend b, std::ostream* os)
{
    *os << backendName(b);
}

// A fresh database with the project's schema on one backend, registered as an ODBC
// data source in a private odbc.ini (ODBCINI points there for this process), and
// removed again when the object goes. PostgreSQL databases are created on the
// server named by WHARFSIDE_TEST_PG (a libpq conninfo of a role that may create
// databases; default host=127.0.0.1 port=5432 user=wharfside_test
// password=wharfside_test dbname=postgres). A server that cannot be reached fails
// the test: it is never skipped.
class TestDatabase {
public:
    explicit TestDatabase(TestBackend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    TestBackend backend() const { return m_backend; }
    const QString& dsn() const { return m_dsn; }
    const QString& login() const { return m_login; }
    const QString& password() const { return m_password; }
    QString odbcIni() const { return m_dir.path() + QStringLiteral("/odbc.ini"); }
    QString dir() const { return m_dir.path(); }

    // A new connection to this database.
    std::unique_ptr<data::CDatabase> connect() const;

    // PostgreSQL only: whether the database takes new connections (those open stay).
    void allowConnections(bool allow) const;

private:
    TestBackend m_backend;
    QTemporaryDir m_dir;
    QString m_dsn;
    QString m_login;
    QString m_password;
    QString m_pgDatabase;
    QString m_pgAdminConninfo;
};

// Runs a program and returns its exit code; output goes to `output` when given.
int runProgram(const QString& program, const QStringList& args, QString* output = nullptr,
               const QStringList& extraEnv = {});

} // namespace wharfside::testing
