// The Refresh Status window over a refresh on a small host tree: what it shows, how it
// closes by itself or on Cancel, and the worker's questions as message boxes on the
// GUI thread; then the server's scheduled refresh shown the same way.
#include "background_refresh_windows.h"
#include "clock.h"
#include "elided_label.h"
#include "message_box_prompter.h"
#include "records.h"
#include "refresh_status_dialog.h"
#include "refresh_with_status.h"
#include "server_host.h"
#include "temporary_settings.h"
#include "test_database.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// A database whose first-level directories point into a temporary host folder.
struct CHostTree {
    static constexpr qint32 kOwner = 7, kGroup = 3, kDomain = 1;

    testing::TestDatabase database{testing::TestBackend::SQLite};
    std::unique_ptr<data::CDatabase> db = database.connect();
    QTemporaryDir host;
    qint32 root = addRow(0, QString(), QString());

    QString hostPath(const QString& relative) const { return host.filePath(relative); }
    void write(const QString& relative)
    {
        QDir().mkpath(QFileInfo(hostPath(relative)).path());
        QFile file(hostPath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    // A directory row; `path` empty for a root.
    qint32 addRow(qint32 parent, const QString& name, const QString& path)
    {
        data::CDBFile row(*db);
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Directory = true, row.m_Path = path;
        row.m_UserID = kOwner, row.m_GroupID = kGroup, row.m_Domain = kDomain;
        row.update();
        return row.m_ID;
    }
    QStringList names(qint32 parent) const
    {
        QStringList names;
        data::CDBFile rows(*db);
        rows.setFilter(QStringLiteral("parent=?"), {parent});
        rows.setSort(QStringLiteral("name"));
        for (rows.open(); !rows.isEOF(); rows.moveNext())
            names << rows.m_Name;
        return names;
    }
    qint32 idOf(qint32 parent, const QString& name) const
    {
        data::CDBFile rows(*db);
        rows.setFilter(QStringLiteral("parent=? and name=?"), {parent, name});
        rows.open();
        return rows.isEOF() ? 0 : rows.m_ID;
    }
};

// Message boxes whose questions run a test's step first, on the thread that asks the
// console (which must be the GUI thread), with the Refresh Status window open.
class CSteppingPrompter : public CMessageBoxPrompter {
public:
    std::function<void()> onQuestion;
    bool askedOnGuiThread = true;

    Reply ask(const Question& question) override
    {
        askedOnGuiThread &= QThread::currentThread() == qApp->thread();
        if (onQuestion)
            onQuestion();
        return CMessageBoxPrompter::ask(question);
    }
};

CRefreshStatusDialog* openStatusWindow()
{
    return qobject_cast<CRefreshStatusDialog*>(QApplication::activeModalWidget());
}

QString line(const QWidget* window, const char* name)
{
    return window->findChild<CElidedLabel*>(QString::fromLatin1(name))->fullText();
}

} // namespace

class RefreshStatusTest : public QObject {
    Q_OBJECT

private slots:
    // pub holds two files and the new host directory sub with one; its row "gone" points
    // at a host directory that is not there, which the worker asks about before it goes
    // on to sub. The question is answered OK, after a Cancel in the window or not.
    void runShowsItsProgressAndStopsOnCancel_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("runs to its end") << false;
        QTest::newRow("cancelled") << true;
    }
    void runShowsItsProgressAndStopsOnCancel()
    {
        QFETCH(bool, cancel);
        CHostTree tree;
        tree.write("pub/a.txt");
        tree.write("pub/b.txt");
        tree.write("pub/sub/s.txt");
        const qint32 pub = tree.addRow(tree.root, "pub", tree.hostPath("pub"));
        const QString missing = tree.hostPath("elsewhere/gone");
        tree.addRow(pub, "gone", missing);

        CSteppingPrompter prompter;
        prompter.presetAnswer(data::IPrompter::Answer::Ok);
        QString shownAtQuestion;
        QString secondLineAtQuestion = QStringLiteral("unset");
        prompter.onQuestion = [&] {
            // The window follows the worker while the question waits: its text arrives
            // through the event loop this thread keeps running.
            QTRY_VERIFY(openStatusWindow() &&
                        line(openStatusWindow(), "currentDirectory") == missing);
            shownAtQuestion = line(openStatusWindow(), "currentDirectory");
            secondLineAtQuestion = line(openStatusWindow(), "currentItem");
            if (cancel)
                QTest::mouseClick(openStatusWindow()->findChild<QPushButton*>("cancelRefresh"),
                                  Qt::LeftButton);
        };

        tools::RefreshOptions options;
        options.startDirectory = pub;
        options.domain = CHostTree::kDomain;
        const std::optional<tools::RefreshOutcome> outcome =
            runRefreshWithStatus(*tree.db, prompter, options, nullptr);

        QVERIFY(outcome);
        QVERIFY(prompter.askedOnGuiThread);
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral("The directory '%1/*' is invalid.").arg(missing)});
        QCOMPARE(shownAtQuestion, missing);
        QCOMPARE(secondLineAtQuestion, QString());
        QVERIFY(!QApplication::activeModalWidget());
        // pub itself was done before the question; sub only when nobody cancelled.
        QCOMPARE(tree.names(pub), (QStringList{"a.txt", "b.txt", "gone", "sub"}));
        const QStringList inSub = tree.names(tree.idOf(pub, "sub"));
        QCOMPARE(outcome->cancelled, cancel);
        QCOMPARE(inSub, cancel ? QStringList() : QStringList{"s.txt"});
        QVERIFY(outcome->treeChanged);
        QVERIFY(outcome->error.isEmpty());
    }

    void secondRunWhileOneRunsIsRefused()
    {
        CHostTree tree;
        const tools::CRefreshBusy otherRun;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        tools::RefreshOptions options;
        options.startDirectory = tree.addRow(tree.root, "pub", tree.hostPath("pub"));
        QVERIFY(!runRefreshWithStatus(*tree.db, prompter, options, nullptr));
        QCOMPARE(prompter.texts(), QStringList{tools::CRefreshRun::busyText()});
    }

    // The scheduled refresh in the windowed server: pub, then "bad", whose host
    // directory is missing. Each directory opens a Refresh Status window while it runs,
    // and its question is a message box on the GUI thread. Cancel in "bad"'s window
    // while the question waits ends the run: "good", which comes after it, is left.
    void scheduledRefreshShowsItsWindowsAndCancelEndsTheRun()
    {
        CHostTree tree;
        tree.write("pub/a.txt");
        tree.write("good/g.txt");
        const qint32 pub = tree.addRow(tree.root, "pub", tree.hostPath("pub"));
        const qint32 bad = tree.addRow(tree.root, "bad", tree.hostPath("bad"));
        const qint32 good = tree.addRow(tree.root, "good", tree.hostPath("good"));

        data::CManualClock clock(QDateTime(QDate(2024, 3, 7), QTime(14, 5)));
        const data::CClockOverride clockInPlace(clock);
        testing::CTemporarySettings settings;
        settings.store().write(settings::key::Database, tree.database.dsn());
        settings.store().write(settings::key::DBLogin, tree.database.login());
        settings.store().write(settings::key::DBPassword, tree.database.password());
        settings.store().write(settings::key::RefRate, 1);
        data::CActivityLog activityLog(nullptr);
        engine::CServerContext context{settings.store(), nullptr, activityLog, {}, {}};
        struct : host::IOperatorMessages {
            void show(const QString& text) override { texts << text; }
            QStringList texts;
        } operatorMessages;

        CSteppingPrompter prompter;
        prompter.presetAnswer(data::IPrompter::Answer::Ok);
        QString shownAtQuestion;
        CBackgroundRefreshWindows windows(prompter);
        auto server =
            std::make_unique<host::CServerHost>(context, operatorMessages, &windows.prompter());
        QWidget mainWindow;
        windows.setParent(&mainWindow);
        server->setAutoRefreshObserver([&](tools::CRefreshProgress& progress) {
            windows.follow(progress, [&server] { server->cancelAutoRefresh(); });
        });
        prompter.onQuestion = [&] {
            QTRY_VERIFY(openStatusWindow() &&
                        line(openStatusWindow(), "currentDirectory") == tree.hostPath("bad"));
            shownAtQuestion = line(openStatusWindow(), "currentDirectory");
            QCOMPARE(openStatusWindow()->parentWidget(), &mainWindow);
            QTest::mouseClick(openStatusWindow()->findChild<QPushButton*>("cancelRefresh"),
                              Qt::LeftButton);
        };

        clock.advanceSeconds(60);
        server->tick();
        QTRY_COMPARE(prompter.texts().size(), 1);
        QCOMPARE(prompter.texts().front(),
                 QStringLiteral("The directory '%1/*' is invalid.").arg(tree.hostPath("bad")));
        QCOMPARE(shownAtQuestion, tree.hostPath("bad"));
        QVERIFY(prompter.askedOnGuiThread);
        server.reset(); // waits for the run
        windows.close();
        QCOMPARE(tree.names(pub), QStringList{"a.txt"});
        QCOMPARE(tree.names(bad), QStringList());
        QCOMPARE(tree.names(good), QStringList());
        QVERIFY(operatorMessages.texts.isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // Closing the windows lets a run that waits for an answer go: the question is
    // answered Cancel, which stops the run, so the server can wait for it.
    void closingTheWindowsAnswersAWaitingQuestion()
    {
        CHostTree tree;
        tree.write("pub/sub/s.txt");
        const qint32 pub = tree.addRow(tree.root, "pub", tree.hostPath("pub"));
        tree.addRow(pub, "gone", tree.hostPath("elsewhere/gone"));

        CMessageBoxPrompter prompter;
        prompter.presetAnswer(data::IPrompter::Answer::Ok);
        CBackgroundRefreshWindows windows(prompter);
        tools::RefreshOptions options;
        options.startDirectory = pub;
        options.domain = CHostTree::kDomain;
        // This thread runs no events until the windows are closed: the worker's question
        // waits for nobody, or is asked once the windows have closed.
        tools::CRefreshRun run(*tree.db, windows.prompter(), options);
        windows.follow(run.progress(), [&run] { run.progress().close(); });
        QDeadlineTimer deadline(10000);
        while (run.progress().text().first != tree.hostPath("elsewhere/gone") &&
               !deadline.hasExpired())
            QThread::msleep(1);
        QCOMPARE(run.progress().text().first, tree.hostPath("elsewhere/gone"));
        windows.close();
        const tools::RefreshOutcome outcome = run.wait();
        QVERIFY(outcome.stopped);
        QVERIFY(prompter.texts().isEmpty()); // never reached the message boxes
        QVERIFY(tree.names(tree.idOf(pub, "sub")).isEmpty());
    }
};

QTEST_MAIN(RefreshStatusTest)
#include "refresh_status_test.moc"
