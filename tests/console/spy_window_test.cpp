// A spy window on a connection of a running server: its title and lines, the transfer
// picture following a download to 100 %, the ended icon, and closing that lets go.
#include "connections_window.h"
#include "log_pane.h"
#include "served_console.h"
#include "spy_log.h"
#include "spy_window.h"
#include "transfer_status_view.h"

#include <QMdiSubWindow>
#include <QSplitter>

using namespace wharfside;
using namespace wharfside::console;
using testing::CServedConsole;

namespace {

quint16 newestConnection(CServedConsole& served)
{
    const std::vector<engine::ConnectionRow> rows = served.context->sessions.rows();
    return rows.empty() ? 0 : rows.front().id;
}

// What the picture showed each time the transfer status changed.
struct Shown {
    monitor::CSpyLog::Mode mode;
    int barLength;
    int greenPixels; // counted in the bar's top row of the drawn picture
    QString text;
};

int greenPixelsInRow(const QImage& image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == QColor(0, 255, 0);
    return count;
}

// The spy is handed to the session through its thread's queue, so a command the client
// sends at once may be read first. Returns once the spy has seen one of them.
bool watched(testing::CFtpTestClient& client, const CSpyWindow& spy)
{
    return QTest::qWaitFor(
        [&] {
            client.command(QStringLiteral("NOOP"));
            QCoreApplication::processEvents();
            return spy.pane()->toPlainText().contains(QLatin1String("200 NOOP"));
        },
        10000);
}

} // namespace

class SpyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheTrafficAndADownloadToOneHundredPercent()
    {
        CServedConsole served;
        auto client = served.client();
        QVERIFY(client);
        QTRY_VERIFY(newestConnection(served) != 0);
        QMdiSubWindow* frame = served.frame->openSpy(newestConnection(served));
        QVERIFY(frame);
        auto* spy = qobject_cast<CSpyWindow*>(frame->widget());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Default:Unknown (127.0.0.1)"));
        QVERIFY(spy->findChild<QSplitter*>("spySplitter"));
        CTransferStatusView* status = spy->status();
        QVERIFY(status->height() >= status->sizeHint().height());

        std::vector<Shown> shown;
        connect(&spy->log(), &monitor::CSpyLog::statusChanged, status, [&] {
            const QImage picture = status->grab().toImage();
            const QRect bar = status->barRect();
            shown.push_back({spy->log().status().mode, bar.width(),
                             bar.isEmpty() ? 0 : greenPixelsInRow(picture, bar.top()),
                             status->valueText()});
        });

        QVERIFY(watched(*client, *spy));
        QVERIFY(client->logInAnonymously());
        QString finalReply;
        QCOMPARE(client->retrieve(QStringLiteral("pub/ten.bin"), &finalReply).size(),
                 testing::kDownloadSize);
        QVERIFY(finalReply.contains(QLatin1String("226")));
        QTRY_COMPARE(spy->log().status().mode, monitor::CSpyLog::Mode::Idle);

        // The login kept the first title; each command on a line of its own with its
        // reply after it, the password not shown.
        QCOMPARE(frame->windowTitle(), QStringLiteral("Default:Unknown (127.0.0.1)"));
        const QStringList lines = spy->pane()->toPlainText().split(u'\n');
        const qsizetype user = lines.indexOf(QStringLiteral("USER anonymous"));
        QVERIFY(user > 0 && lines.size() > user + 4);
        QVERIFY(lines[user - 1].startsWith(QLatin1String("200 NOOP")));
        QVERIFY(lines[user + 1].startsWith(QLatin1String("331 ")));
        QCOMPARE(lines[user + 2], QStringLiteral("PASS"));
        QVERIFY(lines.contains(QStringLiteral("RETR pub/ten.bin")));
        QVERIFY(!spy->pane()->toPlainText().contains(QLatin1String("guest@")));

        QVERIFY(!shown.empty());
        QCOMPARE(shown.front().mode, monitor::CSpyLog::Mode::Download);
        QCOMPARE(shown.back().mode, monitor::CSpyLog::Mode::Idle);
        const Shown& last = *std::find_if(shown.rbegin(), shown.rend(), [](const Shown& s) {
            return s.mode == monitor::CSpyLog::Mode::Download;
        });
        QCOMPARE(last.barLength, 100);
        QCOMPARE(last.greenPixels, 100);
        QCOMPARE(last.text, QStringLiteral("100%"));
        for (size_t i = 1; i < shown.size(); ++i)
            if (shown[i].mode == monitor::CSpyLog::Mode::Download)
                QVERIFY(shown[i].barLength >= shown[i - 1].barLength);
        // The last file's name stays after the transfer.
        QCOMPARE(spy->log().status().fileName, QStringLiteral("ten.bin"));
    }

    void keepsItsTextsAndShowsTheEndedIconWhenTheSessionGoes()
    {
        CServedConsole served;
        auto client = served.client();
        QVERIFY(client);
        QTRY_VERIFY(newestConnection(served) != 0);
        QMdiSubWindow* frame = served.frame->openSpy(newestConnection(served));
        auto* spy = qobject_cast<CSpyWindow*>(frame->widget());
        const qint64 iconKey = frame->windowIcon().cacheKey();
        QVERIFY(watched(*client, *spy));

        client.reset();
        QTRY_VERIFY(spy->hasEnded());
        QVERIFY(frame->windowIcon().cacheKey() != iconKey);
        QVERIFY(spy->pane()->toPlainText().contains(QLatin1String("200 NOOP")));
        frame->close(); // nothing is left to let go of
        QTRY_VERIFY(served.frame->mdiArea()->subWindowList().isEmpty());
    }

    void closingTheWindowLetsGoAndASecondSpyTakesOver()
    {
        CServedConsole served;
        auto client = served.client();
        QVERIFY(client);
        QTRY_VERIFY(newestConnection(served) != 0);
        const quint16 id = newestConnection(served);
        QMdiSubWindow* first = served.frame->openSpy(id);
        QMdiSubWindow* second = served.frame->openSpy(id);
        auto* firstSpy = qobject_cast<CSpyWindow*>(first->widget());
        auto* secondSpy = qobject_cast<CSpyWindow*>(second->widget());
        QTRY_VERIFY(firstSpy->hasEnded()); // the session keeps only the last one
        client->command(QStringLiteral("NOOP"));
        QTRY_VERIFY(secondSpy->pane()->toPlainText().contains(QLatin1String("NOOP")));
        QVERIFY(!firstSpy->pane()->toPlainText().contains(QLatin1String("NOOP")));

        second->close();
        QTRY_COMPARE(served.frame->mdiArea()->subWindowList().size(), 1);
        // The session goes on unwatched.
        QVERIFY(client->command(QStringLiteral("NOOP")).startsWith(QLatin1String("200")));
        QVERIFY(served.frame->openSpy(0xffff) == nullptr);
    }
};

QTEST_MAIN(SpyWindowTest)
#include "spy_window_test.moc"
