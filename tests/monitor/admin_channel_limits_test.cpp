// The admin channel's limits on what a client may hold: a request line left unfinished
// closes its connection after a while, and connections beyond a cap are refused.
#include "admin_channel_server.h"
#include "monitor_fixture.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace wharfside;

namespace {

class ChannelLimits : public ::testing::Test {
protected:
    void listen(std::chrono::milliseconds unfinishedLine, int maxConnections)
    {
        server.setLimits(unfinishedLine, maxConnections);
        ASSERT_TRUE(server.listen(dir.filePath(QStringLiteral("channel"))));
    }

    std::unique_ptr<QLocalSocket> client(const QByteArray& first = {})
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(server.path());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return socket->state() == QLocalSocket::ConnectedState; }, 5000));
        if (!first.isEmpty())
            socket->write(first);
        socket->flush();
        return socket;
    }

    // Whether the server answers a request on the connection (one line back).
    static bool answers(QLocalSocket& socket)
    {
        socket.write("{\"op\":\"who\"}\n");
        socket.flush();
        return QTest::qWaitFor([&] { return socket.canReadLine(); }, 5000) &&
               socket.readLine().contains("\"ok\":true");
    }

    static bool closedByServer(QLocalSocket& socket, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                               ms);
    }

    QTemporaryDir dir;
    wharfside::testing::CFakeSessions sessions;
    monitor::CAdminChannelServer server{sessions.directory};
};

TEST_F(ChannelLimits, AnUnfinishedRequestLineClosesItsConnectionOnlyAfterTheLimit)
{
    listen(300ms, 64);
    // Finished lines keep a connection however long it stays quiet afterwards.
    auto quiet = client();
    ASSERT_TRUE(answers(*quiet));

    auto unfinished = client("{\"op\":\"who\"");
    EXPECT_TRUE(closedByServer(*unfinished));

    // A line fed a byte at a time does not start the clock over with each byte.
    auto dripping = client("{");
    for (int i = 0; i < 100 && dripping->state() == QLocalSocket::ConnectedState; ++i) {
        dripping->write(" ");
        dripping->flush();
        QTest::qWait(50);
    }
    EXPECT_EQ(dripping->state(), QLocalSocket::UnconnectedState);

    // A line finished in two pieces within the limit is answered.
    auto halves = client("{\"op\":");
    QTest::qWait(50);
    halves->write("\"who\"}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return halves->canReadLine(); }, 5000));

    EXPECT_EQ(quiet->state(), QLocalSocket::ConnectedState);
    EXPECT_TRUE(answers(*quiet));
}

TEST_F(ChannelLimits, ConnectionsBeyondTheCapAreRefusedUntilOneCloses)
{
    listen(10s, 3);
    std::vector<std::unique_ptr<QLocalSocket>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(client());
        ASSERT_TRUE(answers(*served.back()));
    }
    auto refused = client();
    EXPECT_TRUE(closedByServer(*refused));
    EXPECT_EQ(server.connectionCount(), 3);

    served.front()->disconnectFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 2; }, 5000));
    auto next = client();
    EXPECT_TRUE(answers(*next));
    for (const auto& socket : served) {
        if (socket->state() == QLocalSocket::ConnectedState) {
            EXPECT_TRUE(answers(*socket));
        }
    }
}

} // namespace
