// The console attached to a headless server in another process: the server says it has
// no window, and the Connections, Message Console and Spy windows work through its
// admin channel; exiting closes only the console.
#include "admin_channel_client.h"
#include "attached_server_link.h"
#include "connection_table_model.h"
#include "connections_window.h"
#include "console_window.h"
#include "log_pane.h"
#include "served_console.h"
#include "spy_log.h"
#include "spy_window.h"
#include "transfer_status_view.h"

#include <QMdiSubWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTreeView>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// `ftp -s` on a database of its own, its settings store in a folder of its own.
class CHeadlessServer {
public:
    // Seeds its own database with the anonymous download served from m_files, writes the port and
    // database login into a settings file under m_config, and points XDG_CONFIG_HOME there so the
    // started process reads that same file.
    CHeadlessServer()
    {
        testing::seedAnonymousDownload(*m_database.connect(), m_files.path());
        settings::CSettingsStore store(settingsFile());
        store.write(settings::key::Port, port);
        store.write(settings::key::Database, m_database.dsn());
        store.write(settings::key::DBLogin, m_database.login());
        store.write(settings::key::DBPassword, m_database.password());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_process.setProcessEnvironment(environment);
        // The server's error output goes to the test's own, so its complaints appear in the test
        // log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(WHARFSIDE_FTP_BINARY), {QStringLiteral("-s")});
    }
    ~CHeadlessServer() { stop(); }

    // The one file shared by the server process and the console code, which reads it to find and
    // reach the server.
    QString settingsFile() const
    {
        return m_config.path() + QStringLiteral("/Corvane/Wharfside.conf");
    }
    // Whether it greets clients (then it has done its whole start-up).
    bool serving()
    {
        // Probes with a fresh client until one is greeted or the process has exited, for up to 20
        // seconds; the state check after it fails a server that exited early instead of passing
        // it.
        return QTest::qWaitFor(
                   [this] {
                       testing::CFtpTestClient probe(port);
                       return probe.greeted() || m_process.state() == QProcess::NotRunning;
                   },
                   20000) &&
               m_process.state() == QProcess::Running;
    }
    // Asks the process to end, kills it after 20 seconds if it has not, then waits; returning at
    // once when it is not running lets a test stop it and the destructor call stop again.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // Null when the server sent no greeting, so callers can QVERIFY the result.
    std::unique_ptr<testing::CFtpTestClient> client()
    {
        auto ftp = std::make_unique<testing::CFtpTestClient>(port);
        return ftp->greeted() ? std::move(ftp) : nullptr;
    }

    // Declared ahead of the private members, so it is set before the constructor body writes it
    // into the settings.
    const quint16 port = testing::freePort();

private:
    // Each server has a SQLite database of its own.
    testing::TestDatabase m_database{testing::TestBackend::SQLite};
    QTemporaryDir m_files;
    QTemporaryDir m_config;
    QProcess m_process;
};

} // namespace

// One headless server serves every test function: initTestCase starts it and cleanupTestCase ends
// it, and QtTest runs the slots in declaration order, so the test that stops the server comes
// last.
class AttachedConsoleTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CHeadlessServer> m_server;
    std::unique_ptr<settings::CSettingsStore> m_settings;
    QTemporaryDir m_serviceRoot;
    CMessageBoxPrompter m_prompter;

    // Connects a new link to the server through its settings file and hands it to the frame, which
    // keeps it; null when the link cannot connect. The systemd options point at a temporary root.
    std::unique_ptr<CMainFrame> attachedFrame()
    {
        auto link = std::make_unique<CAttachedServerLink>(m_server->settingsFile());
        if (!link->connectToServer())
            return nullptr;
        auto frame = std::make_unique<CMainFrame>(
            *m_settings, std::move(link), CSystemdService::Options{m_serviceRoot.path(), {}, {}},
            m_prompter);
        frame->show();
        return frame;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<CHeadlessServer>();
        QVERIFY(m_server->serving());
        // The console reads the same settings file the server was started with.
        m_settings = std::make_unique<settings::CSettingsStore>(m_server->settingsFile());
        // The tests below preset an answer before each question and read back the texts that were
        // asked.
        m_prompter.setScripted();
    }
    void cleanupTestCase() { m_server.reset(); }

    void theHeadlessServerHasNoWindowToShow()
    {
        monitor::CAdminChannelClient channel;
        QVERIFY(channel.connectTo(m_server->settingsFile()));
        // Asking the server to show itself succeeds, but its reply reports that it has no window.
        const std::optional<QJsonObject> reply =
            channel.request({{QStringLiteral("op"), QStringLiteral("activate")}});
        QVERIFY(reply && reply->value(QStringLiteral("ok")).toBool());
        QCOMPARE(reply->value(QStringLiteral("window")), QJsonValue(false));
    }

    void connectionsAndKillWorkThroughTheChannel()
    {
        auto frame = attachedFrame();
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Wharfside (attached)"));
        frame->findChild<QAction*>("actionViewConnections")->trigger();
        auto* window = qobject_cast<CConnectionsWindow*>(frame->connectionsWindow()->widget());
        // The list is empty until a client connects.
        QCOMPARE(window->view()->model()->rowCount(), 0);

        auto client = m_server->client();
        QVERIFY(client);
        // The list follows the server through the channel, asynchronously, hence the retrying
        // comparisons.
        QTRY_COMPARE(window->view()->model()->rowCount(), 1);
        QVERIFY(client->logInAnonymously());
        QTRY_COMPARE(window->model().connections().front().name, QStringLiteral("Anon 127.0.0.1"));
        QCOMPARE(client->retrieve(QStringLiteral("pub/ten.bin")).size(), testing::kDownloadSize);
        QTRY_COMPARE(window->model().connections().front().downloads, 1);

        window->view()->setCurrentIndex(window->view()->model()->index(0, 0));
        // The answer is preset before Kill is triggered, since the question is asked during the
        // trigger.
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        window->findChild<QAction*>("actionKill")->trigger();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("Really disconnect user(s)?"));
        // The session is closed by the server itself, not only removed from the list.
        QVERIFY(client->closedByServer());
        QTRY_COMPARE(window->view()->model()->rowCount(), 0);
    }

    void consoleAndSpyFollowTheServer()
    {
        auto frame = attachedFrame();
        QVERIFY(frame);
        frame->findChild<QAction*>("actionViewConsole")->trigger();
        auto* console = qobject_cast<CConsoleWindow*>(frame->consoleWindow()->widget());
        auto client = m_server->client();
        QVERIFY(client && client->logInAnonymously());
        client->command(QStringLiteral("SITE MSG from afar"));
        QTRY_VERIFY(console->pane()->toPlainText().contains(QLatin1String("from afar")));

        monitor::CAdminChannelClient channel;
        QVERIFY(channel.connectTo(m_server->settingsFile()));
        const std::optional<QJsonObject> who =
            channel.request({{QStringLiteral("op"), QStringLiteral("who")}});
        QVERIFY(who);
        // Takes the id from the first row of the server's "who" reply; this client is the only one
        // connected then.
        const auto id = static_cast<quint16>(
            who->value(QStringLiteral("rows")).toArray().first().toObject().value("id").toInt());
        QMdiSubWindow* spyFrame = frame->openSpy(id);
        QVERIFY(spyFrame);
        QCOMPARE(spyFrame->windowTitle(), QStringLiteral("Default:Anonymous (127.0.0.1)"));
        auto* spy = qobject_cast<CSpyWindow*>(spyFrame->widget());
        // Watching from the moment the spy has seen a command of the client's.
        QVERIFY(QTest::qWaitFor(
            [&] {
                client->command(QStringLiteral("NOOP"));
                return spy->pane()->toPlainText().contains(QLatin1String("200 NOOP"));
            },
            10000));
        int lastPercent = -1;
        // On each download status change, the status bar's width in pixels must equal the
        // percentage reported, and the last one is kept for the check after the transfer.
        connect(&spy->log(), &monitor::CSpyLog::statusChanged, spy, [&] {
            if (spy->log().status().mode == monitor::CSpyLog::Mode::Download) {
                lastPercent = static_cast<int>(spy->log().status().value);
                QCOMPARE(spy->status()->barRect().width(), lastPercent);
            }
        });
        QCOMPARE(client->retrieve(QStringLiteral("pub/ten.bin")).size(), testing::kDownloadSize);
        QTRY_VERIFY(spy->pane()->toPlainText().contains(QLatin1String("226 Transfer Complete")));
        // The last download status reported was the whole file.
        QCOMPARE(lastPercent, 100);

        // Disconnecting the client ends the spy's session.
        client.reset();
        QTRY_VERIFY(spy->hasEnded());
    }

    void exitClosesOnlyTheConsole()
    {
        auto frame = attachedFrame();
        QVERIFY(frame);
        auto client = m_server->client();
        QVERIFY(client);
        QSignalSpy closed(frame.get(), &CMainFrame::closed);
        // The number of questions asked before closing, so the close can be shown to have asked
        // none.
        const qsizetype asked = m_prompter.texts().size();
        QVERIFY(frame->close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(m_prompter.texts().size(), asked); // no question: nobody is disconnected
        // The client is still served after the console has gone.
        QVERIFY(client->command(QStringLiteral("NOOP")).startsWith(QLatin1String("200")));
    }

    void aStoppedServerEmptiesTheList()
    {
        auto frame = attachedFrame();
        QVERIFY(frame);
        frame->findChild<QAction*>("actionViewConnections")->trigger();
        auto* window = qobject_cast<CConnectionsWindow*>(frame->connectionsWindow()->widget());
        auto client = m_server->client();
        QVERIFY(client);
        QTRY_COMPARE(window->view()->model()->rowCount(), 1);
        // Stopping the server while a frame is attached empties the list and reports it in the
        // status bar.
        m_server->stop();
        QTRY_COMPARE(window->view()->model()->rowCount(), 0);
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("The server is no longer running."));
    }
};

QTEST_MAIN(AttachedConsoleTest)
#include "attached_console_test.moc"
