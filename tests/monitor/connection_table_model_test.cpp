// The connection table as an item model, fed by the session directory: checked by
// Qt's model tester throughout.
#include "connection_table_model.h"
#include "monitor_fixture.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace wharfside;
using namespace wharfside::engine;
using monitor::CConnectionTableModel;
using wharfside::testing::deliverPosted;

namespace {

class ConnectionTable : public ::testing::Test {
protected:
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        return cells;
    }
    QStringList idsShown() const
    {
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << QString::number(*model.connectionId(r));
        return ids;
    }

    wharfside::testing::CFakeSessions sessions;
    CConnectionTableModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ConnectionTable, ColumnsInTheirOrder)
{
    QStringList headings;
    for (int c = 0; c < model.columnCount(); ++c)
        headings << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings,
              (QStringList{"Domain", "Name", "When", "TLS", "Downloads", "Uploads", "Activity"}));
}

TEST_F(ConnectionTable, FollowsEveryChangeOfTheDirectory)
{
    const quint16 first = sessions.add(QStringLiteral("Main"));
    const quint16 second = sessions.add();
    model.follow(sessions.directory);
    // The table's order first (newest first), then new connections at the end.
    const quint16 third = sessions.add();
    deliverPosted();
    EXPECT_EQ(idsShown(), (QStringList{QString::number(second), QString::number(first),
                                       QString::number(third)}));
    EXPECT_EQ(row(1), (QStringList{"Main", "<unknown>", "10:00:00 01/02/25", "", "0", "0", ""}));

    SessionInfo anonymous;
    anonymous.anonymous = true;
    sessions.directory.loggedIn(first, anonymous, QStringLiteral("Anon 127.0.0.1"));
    sessions.directory.downloadStarted(first, QStringLiteral("report.pdf"));
    sessions.directory.downloadStarted(first, QStringLiteral("b.txt"));
    sessions.directory.uploadCounted(first);
    sessions.directory.setProtected(first);
    deliverPosted();
    EXPECT_EQ(row(1), (QStringList{"Main", "Anon 127.0.0.1", "10:00:00 01/02/25", "yes", "2", "1",
                                   "RETR b.txt"}));

    sessions.directory.setActivity(first, {});
    sessions.directory.remove(second);
    deliverPosted();
    EXPECT_EQ(idsShown(), (QStringList{QString::number(first), QString::number(third)}));
    EXPECT_EQ(row(0).last(), QString());
}

TEST_F(ConnectionTable, ChangesThatCrossTheSnapshotAreNotCountedTwice)
{
    const quint16 id = sessions.add();
    model.follow(sessions.directory);
    // Counted after the watch began but before a fresh snapshot was taken: the
    // notification still on its way must not add a second upload.
    sessions.directory.uploadCounted(id);
    model.reset(sessions.directory.rows());
    deliverPosted();
    EXPECT_EQ(row(0)[CConnectionTableModel::Uploads], "1");
}

TEST_F(ConnectionTable, UpdatesForUnknownConnectionsAreIgnored)
{
    ConnectionRow stray;
    stray.id = 77;
    model.change(stray);
    model.remove(77);
    EXPECT_EQ(model.rowCount(), 0);
    model.add(stray);
    model.add(stray); // a connection is never listed twice
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data(CConnectionTableModel::kConnectionIdRole).toInt(), 77);
}

} // namespace
