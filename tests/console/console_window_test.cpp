// The Message Console over a running server: it shows SITE MSG texts while open, keeps
// to the log's length, clears on Console › Clear, and loses what came while closed.
#include "console_window.h"
#include "log_pane.h"
#include "served_console.h"
#include "text_log.h"

#include <QMdiSubWindow>
#include <QMenu>

using namespace wharfside;
using namespace wharfside::console;
using testing::CServedConsole;

namespace {

CConsoleWindow* openConsole(CServedConsole& served)
{
    served.frame->findChild<QAction*>("actionViewConsole")->trigger();
    QMdiSubWindow* window = served.frame->consoleWindow();
    return window ? qobject_cast<CConsoleWindow*>(window->widget()) : nullptr;
}

} // namespace

class ConsoleWindowTest : public QObject {
    Q_OBJECT

private slots:
    void showsMessagesTrimmedAndClears()
    {
        CServedConsole served;
        auto client = served.client();
        QVERIFY(client && client->logInAnonymously());
        // Closed: the sender is told it went, and the text is lost.
        QCOMPARE(client->command(QStringLiteral("SITE MSG before anyone watches")),
                 QStringLiteral("200 Console message sent.\r\n"));

        CConsoleWindow* window = openConsole(served);
        QVERIFY(window);
        QCOMPARE(served.frame->consoleWindow()->windowTitle(), QStringLiteral("Message Console"));
        CLogPane* pane = window->pane();
        QVERIFY(pane->isReadOnly());
        QCOMPARE(pane->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(window->menu()->menuAction()->isVisible());

        client->command(QStringLiteral("SITE MSG first"));
        QTRY_VERIFY(pane->toPlainText().contains(QLatin1String("first")));
        QVERIFY(!pane->toPlainText().contains(QLatin1String("before anyone")));

        // Past 10 000 characters the oldest 5 000 go; the pane shows what the log keeps.
        const QString line = QStringLiteral("SITE MSG ") + QString(90, u'x');
        for (int i = 0; i < 120; ++i)
            QVERIFY(client->command(line + QString::number(i)).startsWith(QLatin1String("200")));
        QTRY_VERIFY(pane->toPlainText().contains(QStringLiteral("x119")));
        QVERIFY(!pane->toPlainText().contains(QLatin1String("first")));
        QCOMPARE(pane->toPlainText(), QString(window->log().text()).remove(u'\r'));
        QVERIFY(window->log().text().size() <= monitor::CTextLog::kTrimAbove);

        window->findChild<QAction*>("actionClearConsole")->trigger();
        QVERIFY(pane->toPlainText().isEmpty());
        client->command(QStringLiteral("SITE MSG after clearing"));
        QTRY_VERIFY(pane->toPlainText().contains(QLatin1String("after clearing")));
    }
};

QTEST_MAIN(ConsoleWindowTest)
#include "console_window_test.moc"
