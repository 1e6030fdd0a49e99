// Another process writes to the same SQLite file while a change of several rows is under
// way (the command line beside a busy server): the change waits for its turn instead of
// failing with "database is locked" when it writes after having read.
#include "unit_of_work.h"

#include "test_database.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

TEST(OtherWriters, AChangeThatReadBeforeAnotherProcessWroteStillCommits)
{
    const TestDatabase database(TestBackend::SQLite);
    const std::unique_ptr<CDatabase> db = database.connect();

    QProcess writer;
    {
        CUnitOfWork work(*db);
        ASSERT_EQ(work.db().queryValue(QStringLiteral("select count(*) from bans"))->toInt(), 0);

        // Another process writes now. Its wait for the file's lock is its own (the
        // sqlite3 shell's busy timeout); it may write at once or after the change.
        writer.start(QStringLiteral("sqlite3"),
                     {database.dir() + QStringLiteral("/wharfside.db"),
                      QStringLiteral("PRAGMA busy_timeout=20000; INSERT INTO bans "
                                     "VALUES ('192.0.2.1', '2030-01-01 00:00:00');")});
        ASSERT_TRUE(writer.waitForStarted());
        // A writer that may go first has had the time to (a writer that must wait does
        // not finish here at all); only then does the change write.
        writer.waitForFinished(500);

        work.db().execute(QStringLiteral("insert into bans values (?, ?)"),
                          {QStringLiteral("192.0.2.2"), QStringLiteral("2030-01-01 00:00:00")});
        work.commit();
    }
    ASSERT_TRUE(writer.waitForFinished(30000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(db->queryValue(QStringLiteral("select count(*) from bans"))->toInt(), 2);
}

} // namespace
} // namespace wharfside::testing
