// libturnstile in front of the real unixODBC driver manager and the SQLite3 ODBC driver. This
// program links libturnstile and not libodbc, exactly like `ftp`, so every SQL* call below goes
// through libturnstile while the driver manager and the driver export the same names.

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the first diagnostic record for whichever handle is non-null; `state` holds the
// five-character SQLSTATE plus its terminator, and a failed SQLError call yields the placeholder
// text rather than an empty string.
std::string diagnostic(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length))) {
        return "(no diagnostic)";
    }
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

// ODBC takes statement and connection text as non-const SQLCHAR*, while every caller here passes
// it only as input, so casting away const lets string literals and c_str() be used directly.
SQLCHAR* sql(const char* text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// An environment and a connection to a fresh SQLite database file, released at the end.
class SqliteThroughTurnstile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp rewrites the XXXXXX in place and creates the file; only the unique name is kept,
        // so the descriptor is closed and SQLite later opens the empty file as a new database.
        char path[] = "/tmp/turnstile-smoke-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_NE(fd, -1);
        close(fd);
        database_ = path;

        // An ASSERT failing here returns from SetUp early, yet TearDown still runs; it frees only
        // what was allocated because the handles stay null and connected_ stays false.
        ASSERT_EQ(SQLAllocEnv(&env_), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
        const std::string connect = "Driver=SQLite3;Database=" + database_ + ";";
        SQLCHAR out[512];
        SQLSMALLINT out_len = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, sql(connect.c_str()), SQL_NTS, out,
                                              sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnostic(env_, dbc_, nullptr);
        // Set only after the connect succeeded, so TearDown never disconnects a connection that
        // was not made.
        connected_ = true;
    }

    void TearDown() override
    {
        if (connected_) {
            EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
        }
        if (dbc_ != nullptr) {
            EXPECT_EQ(SQLFreeConnect(dbc_), SQL_SUCCESS);
        }
        if (env_ != nullptr) {
            EXPECT_EQ(SQLFreeEnv(env_), SQL_SUCCESS);
        }
        std::filesystem::remove(database_);
    }

    // Runs a statement that returns no rows on a statement handle of its own.
    SQLRETURN execute(const std::string& text)
    {
        // Returns SQL_ERROR when no statement handle could be allocated; otherwise the handle is
        // dropped whatever the execution returned, so only the SQLExecDirect code comes back.
        SQLHSTMT stmt = nullptr;
        if (SQLAllocStmt(dbc_, &stmt) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        const SQLRETURN rc = SQLExecDirect(stmt, sql(text.c_str()), SQL_NTS);
        SQLFreeStmt(stmt, SQL_DROP);
        return rc;
    }

    // Expects exactly one row with one integer column: the second SQLFetch must report
    // SQL_NO_DATA, and `value` starts at -1 so a failed fetch or read shows up as -1 in the
    // caller's comparison.
    long single_number(const char* query)
    {
        SQLHSTMT stmt = nullptr;
        EXPECT_EQ(SQLAllocStmt(dbc_, &stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(stmt, sql(query), SQL_NTS), SQL_SUCCESS)
            << diagnostic(nullptr, nullptr, stmt);
        SQLINTEGER value = -1;
        SQLLEN indicator = 0;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
        EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
        return value;
    }

    std::string database_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
};

TEST_F(SqliteThroughTurnstile, SelectsAValue)
{
    EXPECT_EQ(single_number("select 1"), 1);
}

TEST_F(SqliteThroughTurnstile, DriverErrorsAndDiagnosticsComeThrough)
{
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc_, &stmt), SQL_SUCCESS);
    // Only the statement handle is passed to diagnostic, so the SQLite message attached to that
    // statement is what gets searched.
    EXPECT_EQ(SQLExecDirect(stmt, sql("select * from no_such_table"), SQL_NTS), SQL_ERROR);
    EXPECT_NE(diagnostic(nullptr, nullptr, stmt).find("no such table"), std::string::npos);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
}

TEST_F(SqliteThroughTurnstile, ThreadsShareOneConnection)
{
    // Four threads each run 25 inserts on the one shared connection, every insert on its own
    // statement handle, so the final count must be 4 * 25 = 100.
    ASSERT_EQ(execute("create table hits (worker integer, round integer)"), SQL_SUCCESS);
    constexpr int kWorkers = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> workers;
    std::vector<int> failures(kWorkers, 0);
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([this, worker, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string insert = "insert into hits values (" + std::to_string(worker) +
                                           ", " + std::to_string(round) + ")";
                if (execute(insert) != SQL_SUCCESS) {
                    // Each thread increments only its own slot, so the counters need no lock;
                    // comparing the whole vector shows which worker failed.
                    ++failures[worker];
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kWorkers, 0));
    EXPECT_EQ(single_number("select count(*) from hits"), kWorkers * kRounds);
}

} // namespace
