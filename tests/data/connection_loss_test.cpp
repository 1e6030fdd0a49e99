// A connection the driver reports lost (the server ended the session, the SQLite file
// could not be read): the use that meets it fails, the next use opens a new one, while
// that cannot be done uses fail at once, and nothing of the old connection runs again.
#include "backend_fixture.h"
#include "odbc_connection.h"
#include "odbc_statement.h"
#include "records.h"

#include <QFile>

#include <chrono>
#include <thread>

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

TEST(ConnectionLostStates, TellLinkFailuresFromOrdinaryErrors)
{
    struct Case {
        Backend backend;
        const char* state;
        int native;
        bool lost;
    };
    const Case cases[] = {
        {Backend::PostgreSQL, "08S01", 35, true},  // communication link failure
        {Backend::PostgreSQL, "08001", 101, true}, // cannot connect
        {Backend::SQLite, "08003", 0, true},       // connection does not exist
        {Backend::PostgreSQL, "57P01", 35, true},  // server shut down the session
        {Backend::PostgreSQL, "57P03", 0, true},   // server still starting
        {Backend::PostgreSQL, "23505", 7, false},  // duplicate key
        {Backend::PostgreSQL, "42P01", 7, false},  // no such table
        {Backend::PostgreSQL, "HY000", 11, false}, // a native code means nothing there
        {Backend::SQLite, "HY000", 11, true},      // database disk image is malformed
        {Backend::SQLite, "HY000", 10, true},      // disk I/O error
        {Backend::SQLite, "HY000", 14, true},      // unable to open database file
        {Backend::SQLite, "HY000", 26, true},      // file is not a database
        {Backend::SQLite, "HY000", 19, false},     // constraint failed
        {Backend::SQLite, "HY000", 5, false},      // database is locked: it passes
    };
    for (const Case& c : cases)
        EXPECT_EQ(meansConnectionLost(c.backend, QString::fromLatin1(c.state), c.native), c.lost)
            << c.state << " " << c.native;
}

class ConnectionLoss : public BackendTest {
protected:
    bool onPostgreSQL() const { return m_database->backend() == TestBackend::PostgreSQL; }
    QString sqliteFile() const { return m_database->dir() + QStringLiteral("/wharfside.db"); }

    // Ends the connection under db() as its backend would: PostgreSQL terminates the
    // session (as a restart does), the SQLite file is emptied.
    void loseConnection()
    {
        if (onPostgreSQL()) {
            const qint32 pid = db().queryValue("SELECT pg_backend_pid()")->toInt();
            ASSERT_TRUE(
                admin().queryValue("SELECT pg_terminate_backend(?, 10000)", {pid})->toBool());
            return;
        }
        QFile file(sqliteFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        m_sqliteBytes = file.readAll();
        ASSERT_TRUE(file.resize(0));
    }

    // While blocked, no new connection can be opened: PostgreSQL refuses connections to
    // the database, the SQLite file is not there.
    void blockNewConnections()
    {
        if (onPostgreSQL())
            m_database->allowConnections(false);
        else
            ASSERT_TRUE(QFile::rename(sqliteFile(), sqliteFile() + QStringLiteral(".away")));
    }

    // Undoes both: the database takes connections again, the SQLite file is back whole.
    void restore()
    {
        if (onPostgreSQL()) {
            m_database->allowConnections(true);
            return;
        }
        if (QFile::exists(sqliteFile() + QStringLiteral(".away"))) {
            ASSERT_TRUE(QFile::rename(sqliteFile() + QStringLiteral(".away"), sqliteFile()));
        }
        QFile file(sqliteFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_sqliteBytes), m_sqliteBytes.size());
    }

    // A query on a table nothing has read yet, so SQLite goes to the file for it.
    std::optional<SqlValue> firstReadOf(const char* table)
    {
        return db().queryValue(QStringLiteral("select count(*) from ") + QLatin1String(table));
    }

    qint32 addRoot()
    {
        CDBFile f(db());
        f.addNew();
        f.m_Name = "";
        f.m_Directory = true;
        f.update();
        return f.m_ID;
    }

private:
    // A second connection, opened before anything is broken.
    CDatabase& admin()
    {
        if (!m_admin)
            m_admin = m_database->connect();
        return *m_admin;
    }

    std::unique_ptr<CDatabase> m_admin;
    QByteArray m_sqliteBytes;
};

TEST_P(ConnectionLoss, TheNextUseOpensANewConnectionAndNothingOfTheOldOneRunsAgain)
{
    const qint32 root = addRoot();
    CDBFile roots(db());
    roots.setFilter("parent=?", {0});
    roots.open();
    const QString count = db().dialect().translate("select count(*) from files");
    std::unique_ptr<COdbcStatement> held = db().takeStatement(count);
    const quint64 before = db().generation();

    loseConnection();
    EXPECT_THROW(firstReadOf("groups"), CDBException);
    restore();

    EXPECT_EQ(firstReadOf("users")->toInt(), 0);
    EXPECT_GT(db().generation(), before);
    // The record object queries on the new connection.
    roots.requery();
    ASSERT_EQ(roots.resultSize(), 1);
    EXPECT_EQ(roots.m_ID, root);
    // A statement of the old connection handed back is not handed out again.
    EXPECT_FALSE(db().isCurrent(*held));
    db().returnStatement(std::move(held));
    std::unique_ptr<COdbcStatement> again = db().takeStatement(count);
    EXPECT_EQ(again->generation(), db().generation());
    db().returnStatement(std::move(again));
    EXPECT_EQ(db().queryValue(count)->toInt(), 1);
}

TEST_P(ConnectionLoss, WhileNoNewConnectionOpensUsesFailAtOnceUntilOneDoes)
{
    addRoot();
    loseConnection();
    blockNewConnections();
    EXPECT_THROW(firstReadOf("groups"), CDBException); // meets the loss
    EXPECT_THROW(firstReadOf("groups"), CDBException); // the attempt to reconnect fails
    // Until the pause is over, a use does not try again.
    try {
        firstReadOf("groups");
        ADD_FAILURE() << "a use succeeded while no connection could be opened";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.sqlState(), "08003") << e.message().toStdString();
    }
    restore();

    // Back within the longest pause, without anything else being done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::optional<SqlValue> files;
    while (!files) {
        try {
            files = db().queryValue("select count(*) from files");
        } catch (const CDBException&) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no new connection";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(files->toInt(), 1);
}

WHARFSIDE_ON_EVERY_BACKEND(ConnectionLoss);

} // namespace
} // namespace wharfside::testing
