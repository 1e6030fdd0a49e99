// Exiting the console while clients are connected: the question, and on OK the end of
// every session before the window goes; on Cancel nothing changes.
#include "main_frame.h"
#include "message_box_prompter.h"
#include "server_host.h"
#include "temporary_settings.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace wharfside;
using namespace wharfside::console;

namespace {

class CRecordedMessages : public host::IOperatorMessages {
public:
    void show(const QString& text) override { texts << text; }
    QStringList texts;
};

quint16 freePort()
{
    // Below the range the kernel hands out for outgoing connections: a port from that
    // range could be taken by some test's client between this probe and the server's bind.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(10000 + QRandomGenerator::global()->bounded(22000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

// A console over a real server without a database: sessions are greeted and kept.
struct Fixture {
    testing::CTemporarySettings settings;
    data::CActivityLog activityLog{nullptr};
    engine::CServerContext context{settings.store(), nullptr, activityLog, {}, {}};
    CRecordedMessages messages;
    host::CServerHost server{context, messages};
    QTemporaryDir serviceRoot;
    CMessageBoxPrompter prompter;
    std::unique_ptr<CMainFrame> frame;
    quint16 port = 0;

    Fixture()
    {
        port = freePort();
        settings.store().write(settings::key::Port, port);
        prompter.setScripted();
        frame = std::make_unique<CMainFrame>(ConsoleServer{settings.store(),
                                                           context.sessions,
                                                           activityLog,
                                                           [this] { server.shutdown(); },
                                                           {serviceRoot.path(), {}, {}},
                                                           {}},
                                             prompter);
        QObject::connect(&server, &host::CServerHost::finished, frame.get(),
                         &CMainFrame::allSessionsEnded, Qt::QueuedConnection);
        frame->show();
    }

    // The listener accepts on this thread's event loop, so every wait runs it.
    std::unique_ptr<QTcpSocket> greetedClient()
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port);
        QByteArray greeting;
        (void)QTest::qWaitFor(
            [&] {
                greeting += client->readAll();
                return greeting.contains("\r\n");
            },
            5000);
        return greeting.startsWith("220") ? std::move(client) : nullptr;
    }

    static QByteArray reply(QTcpSocket& client)
    {
        QByteArray text;
        (void)QTest::qWaitFor(
            [&] {
                text += client.readAll();
                return text.contains("\r\n");
            },
            5000);
        return text;
    }
};

} // namespace

class ExitProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void cancelChangesNothing()
    {
        Fixture f;
        QVERIFY(f.server.start());
        auto first = f.greetedClient();
        auto second = f.greetedClient();
        QVERIFY(first && second);
        QTRY_COMPARE(f.context.sessions.size(), size_t(2));

        f.prompter.presetAnswer(data::IPrompter::Answer::Cancel);
        QVERIFY(!f.frame->close());
        QCOMPARE(f.prompter.texts(), QStringList{"There are still users connected.  Really exit?"});
        QVERIFY(f.frame->isVisible());
        QVERIFY(!f.frame->isExiting());
        QVERIFY(f.server.isListening());
        QVERIFY(f.greetedClient()); // new clients are still served
        first->write("NOOP\r\n");
        QVERIFY(Fixture::reply(*first).startsWith("200"));
    }

    void okEndsEverySessionThenCloses()
    {
        Fixture f;
        QVERIFY(f.server.start());
        auto first = f.greetedClient();
        auto second = f.greetedClient();
        QVERIFY(first && second);
        QTRY_COMPARE(f.context.sessions.size(), size_t(2));
        QSignalSpy closed(f.frame.get(), &CMainFrame::closed);

        f.prompter.presetAnswer(data::IPrompter::Answer::Ok);
        QVERIFY(!f.frame->close()); // the window waits for the sessions
        QVERIFY(f.frame->isExiting());
        QVERIFY(!f.server.isListening());
        QVERIFY(!f.frame->close()); // asked again meanwhile: ignored, no second question
        QCOMPARE(f.prompter.texts().size(), 1);

        QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(second->state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!f.frame->isVisible());
        QCOMPARE(f.context.sessions.size(), size_t(0));
        QTcpSocket late; // the listener is closed: refused at once
        late.connectToHost(QHostAddress::LocalHost, f.port);
        QTRY_COMPARE(late.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void withoutSessionsTheWindowClosesAtOnce()
    {
        Fixture f;
        QVERIFY(f.server.start());
        QSignalSpy closed(f.frame.get(), &CMainFrame::closed);
        QVERIFY(f.frame->close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(f.prompter.texts().isEmpty());
    }
};

QTEST_MAIN(ExitProtocolTest)
#include "exit_protocol_test.moc"
