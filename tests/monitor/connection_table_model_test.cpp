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
    EXPECT_EQ(headings, (QStringList{"Domain", "Name", "When", "TLS", "Downloads", "Uploads",
                                     "Activity", "Node"}));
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
    EXPECT_EQ(row(1),
              (QStringList{"Main", "<unknown>", "10:00:00 01/02/25", "", "0", "0", "", ""}));

    SessionInfo anonymous;
    anonymous.anonymous = true;
    sessions.directory.loggedIn(first, anonymous, QStringLiteral("Anon 127.0.0.1"));
    sessions.directory.downloadStarted(first, QStringLiteral("report.pdf"));
    sessions.directory.downloadStarted(first, QStringLiteral("b.txt"));
    sessions.directory.uploadCounted(first);
    sessions.directory.setProtected(first);
    deliverPosted();
    EXPECT_EQ(row(1), (QStringList{"Main", "Anon 127.0.0.1", "10:00:00 01/02/25", "yes", "2", "1",
                                   "RETR b.txt", ""}));

    sessions.directory.setActivity(first, {});
    sessions.directory.remove(second);
    deliverPosted();
    EXPECT_EQ(idsShown(), (QStringList{QString::number(first), QString::number(third)}));
    EXPECT_EQ(row(0)[CConnectionTableModel::Activity], QString());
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

TEST_F(ConnectionTable, OtherNodesSessionsFollowThisServersOwn)
{
    const auto other = [](quint16 id, const char* node, const char* name) {
        ConnectionRow row;
        row.id = id;
        row.node = QString::fromLatin1(node);
        row.name = QString::fromLatin1(name);
        return row;
    };
    const quint16 own = sessions.add();
    model.follow(sessions.directory);
    model.setOwnNode(QStringLiteral("alpha"));
    // The same id on two nodes is two sessions.
    model.replaceOtherNodes({other(own, "beta", "bob"), other(own, "gamma", "carol")});
    const quint16 later = sessions.add();
    deliverPosted();
    const auto shown = [this] {
        QStringList cells;
        for (int r = 0; r < model.rowCount(); ++r)
            cells << row(r)[CConnectionTableModel::Node] + ':' +
                         QString::number(*model.connectionId(r));
        return cells;
    };
    const QString a = QString::number(own), b = QString::number(later);
    EXPECT_EQ(shown(), (QStringList{"alpha:" + a, "alpha:" + b, "beta:" + a, "gamma:" + a}));
    EXPECT_EQ(model.node(2), "beta");
    EXPECT_EQ(model.node(0), QString());

    // Fed again: gone rows go, kept ones change in place, new ones follow; a selection
    // on a kept row keeps its place. This server's rows are left alone, also by a reset.
    QPersistentModelIndex kept = model.index(3, 0);
    model.replaceOtherNodes({other(own, "gamma", "carol 2"), other(9, "beta", "dave")});
    EXPECT_EQ(shown(), (QStringList{"alpha:" + a, "alpha:" + b, "gamma:" + a, "beta:9"}));
    EXPECT_EQ(kept.row(), 2);
    EXPECT_EQ(row(2)[CConnectionTableModel::Name], "carol 2");
    model.reset(sessions.directory.rows());
    model.remove(own); // this server's connection, not gamma's of the same id
    EXPECT_EQ(shown(), (QStringList{"alpha:" + b, "gamma:" + a, "beta:9"}));
    model.replaceOtherNodes({});
    EXPECT_EQ(shown(), (QStringList{"alpha:" + b}));
}

} // namespace
