// The Connections window over a running server: its list follows connects, logins,
// downloads and disconnects; Kill asks first; Ban address asks, then bans the client's
// address; Message... and Broadcast... reach the clients; the Connection menu opens by
// mouse and by keyboard.
#include "ban_store.h"
#include "clock.h"
#include "connection_table_model.h"
#include "connections_window.h"
#include "console_test_support.h"
#include "served_console.h"
#include "settings_store.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

using namespace wharfside;
using namespace wharfside::console;
using testing::CServedConsole;

namespace {

// Triggers the View action, which opens the window if it is closed and closes it if it is open;
// null when no sub window results.
CConnectionsWindow* openConnections(CServedConsole& served)
{
    served.frame->findChild<QAction*>("actionViewConnections")->trigger();
    QMdiSubWindow* window = served.frame->connectionsWindow();
    return window ? qobject_cast<CConnectionsWindow*>(window->widget()) : nullptr;
}

// The display text of a cell, read through the view's model so it is what the user sees.
QString cell(const CConnectionsWindow& window, int row, int column)
{
    return window.view()->model()->index(row, column).data().toString();
}

int rows(const CConnectionsWindow& window)
{
    return window.view()->model()->rowCount();
}

// Making a row current selects it, which enables the actions that need a selected connection.
void selectRow(CConnectionsWindow& window, int row)
{
    window.view()->setCurrentIndex(window.view()->model()->index(row, 0));
}

QStringList itemsOf(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Types the message into the dialog the moment it opens, and presses OK.
void answerMessageDialog(const QString& text)
{
    // The handler runs when the modal dialog opens, so it must be registered before the action
    // that opens it; it also checks the title and the 100-character limit.
    testing::whenModalOpens([text](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Send system message"));
        auto* field = dialog.findChild<QLineEdit*>("messageText");
        QCOMPARE(field->maxLength(), 100);
        field->setText(text);
        dialog.accept();
    });
}

// The message reaches the session through its thread's queue, so a command the client
// sends at once may be answered first: the reply that carries it, within a few.
QString replyCarrying(testing::CFtpTestClient& client, const QString& message)
{
    // Sends up to 20 NOOPs and returns the last reply, whether or not it carried the message, so a
    // comparison with it fails visibly.
    QString reply;
    for (int attempt = 0; attempt < 20 && !reply.contains(message); ++attempt)
        reply = client.command(QStringLiteral("NOOP"));
    return reply;
}

} // namespace

class ConnectionsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void listHasItsColumnsAndOneSelectableRow()
    {
        // Each test has a console and server of its own, so the lists start empty.
        CServedConsole served;
        CConnectionsWindow* window = openConnections(served);
        QVERIFY(window);
        QCOMPARE(served.frame->connectionsWindow()->windowTitle(), QStringLiteral("Connections"));
        QVERIFY(served.frame->findChild<QAction*>("actionViewConnections")->isChecked());
        QTreeView* view = window->view();
        QStringList headings;
        QList<int> widths;
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            headings << view->model()->headerData(column, Qt::Horizontal).toString();
            widths << view->header()->sectionSize(column);
        }
        QCOMPARE(headings, (QStringList{"Domain", "Name", "When", "TLS", "Downloads", "Uploads",
                                        "Activity", "Node"}));
        // The set widths, wider only where a heading would be cut; the last one takes
        // the rest of the row.
        QCOMPARE(widths[0], 80);
        // The first five columns get their set width, or the heading's size hint if that is wider:
        // column 0 is exactly 80, so its heading fits.
        for (int column = 0; column < 5; ++column) {
            const int heading = view->header()->sectionSizeHint(column);
            QCOMPARE(widths[column], std::max(CConnectionsWindow::kColumnWidths[column], heading));
        }
        // Column 5 is at least 50 wide.
        QVERIFY(widths[5] >= 50);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);

        // View › Connections again closes it.
        served.frame->findChild<QAction*>("actionViewConnections")->trigger();
        QTRY_VERIFY(served.frame->findChildren<CConnectionsWindow*>().isEmpty());
        QVERIFY(!served.frame->findChild<QAction*>("actionViewConnections")->isChecked());
    }

    void listMirrorsConnectsLoginsDownloadsAndDisconnects()
    {
        CServedConsole served;
        CConnectionsWindow* window = openConnections(served);
        auto client = served.client();
        QVERIFY(client);
        // A row appears on connect, before any login: the Default domain, an unknown name and no
        // downloads.
        QTRY_COMPARE(rows(*window), 1);
        QCOMPARE(cell(*window, 0, 0), QStringLiteral("Default"));
        QCOMPARE(cell(*window, 0, 1), QStringLiteral("<unknown>"));
        QVERIFY(!cell(*window, 0, 2).isEmpty());
        QCOMPARE(cell(*window, 0, 4), QStringLiteral("0"));

        QVERIFY(client->logInAnonymously());
        QTRY_COMPARE(cell(*window, 0, 1), QStringLiteral("Anon 127.0.0.1"));
        QCOMPARE(client->retrieve(QStringLiteral("pub/ten.bin")).size(), testing::kDownloadSize);
        QTRY_COMPARE(cell(*window, 0, 4), QStringLiteral("1"));
        // The Activity column shows the last command the client sent.
        QVERIFY(cell(*window, 0, 6).startsWith(QLatin1String("RETR ten.bin")));

        // Closed while a second client downloads: opened again, it shows the count.
        auto second = served.client();
        QVERIFY(second && second->logInAnonymously());
        // Triggering the action again closes the window, so the second download happens while
        // nothing shows the list.
        served.frame->findChild<QAction*>("actionViewConnections")->trigger();
        QCOMPARE(second->retrieve(QStringLiteral("pub/ten.bin")).size(), testing::kDownloadSize);
        QTRY_VERIFY(served.frame->findChildren<CConnectionsWindow*>().isEmpty());
        window = openConnections(served);
        QCOMPARE(rows(*window), 2);
        QCOMPARE(cell(*window, 0, 4), QStringLiteral("1")); // the table's order: newest first
        QVERIFY(cell(*window, 0, 6).startsWith(QLatin1String("RETR ten.bin")));

        // Quitting removes the first client's row; dropping the second connection removes the last
        // one.
        client->command(QStringLiteral("QUIT"));
        QTRY_COMPARE(rows(*window), 1);
        second.reset();
        QTRY_COMPARE(rows(*window), 0);
    }

    void killAsksFirstAndOnOkDisconnects()
    {
        CServedConsole served;
        CConnectionsWindow* window = openConnections(served);
        auto client = served.client();
        QVERIFY(client);
        QTRY_COMPARE(rows(*window), 1);
        auto* kill = window->findChild<QAction*>("actionKill");
        QVERIFY(!kill->isEnabled()); // nothing selected yet
        selectRow(*window, 0);
        QVERIFY(kill->isEnabled());

        // Cancel leaves the session open: exactly one question was asked and the client is still
        // answered.
        served.prompter.presetAnswer(data::IPrompter::Answer::Cancel);
        kill->trigger();
        QCOMPARE(served.prompter.texts(), QStringList{"Really disconnect user(s)?"});
        QVERIFY(client->command(QStringLiteral("NOOP")).startsWith(QLatin1String("200")));
        QCOMPARE(rows(*window), 1);

        served.prompter.presetAnswer(data::IPrompter::Answer::Ok);
        kill->trigger();
        // OK closes the session from the server's side and the row goes.
        QVERIFY(client->closedByServer());
        QTRY_COMPARE(rows(*window), 0);
        QVERIFY(!kill->isEnabled());
    }

    void banAddressAsksThenBansTheSelectedClientsAddress()
    {
        CServedConsole served;
        // Banning needs the database the ban store uses; BanMinutes sets the 45 minutes that the
        // question names.
        served.settings.store().write(settings::key::Database, served.database.dsn());
        served.settings.store().write(settings::key::DBLogin, served.database.login());
        served.settings.store().write(settings::key::DBPassword, served.database.password());
        served.settings.store().write(settings::key::BanMinutes, 45);
        CConnectionsWindow* window = openConnections(served);
        auto client = served.client();
        QVERIFY(client);
        QTRY_COMPARE(rows(*window), 1);
        auto* ban = window->findChild<QAction*>("actionBanAddress");
        QVERIFY(!ban->isEnabled()); // nothing selected yet
        selectRow(*window, 0);
        QVERIFY(ban->isEnabled());
        data::CBanStore bans(served.data->db());
        // The addresses of the bans in force at the moment of the call.
        const auto bannedAddresses = [&] {
            QStringList addresses;
            for (const data::AddressBan& b : bans.active(data::clock().now()))
                addresses << b.address;
            return addresses;
        };

        // Answering No asks the question but records no ban.
        served.prompter.presetAnswer(data::IPrompter::Answer::No);
        ban->trigger();
        QCOMPARE(served.prompter.texts(),
                 QStringList{"Ban 127.0.0.1 for 45 minutes?  New connections from the address "
                             "are refused until then."});
        QCOMPARE(bannedAddresses(), QStringList{});

        served.prompter.presetAnswer(data::IPrompter::Answer::Yes);
        const QDateTime before = data::clock().now();
        ban->trigger();
        QCOMPARE(bannedAddresses(), QStringList{"127.0.0.1"});
        const QDateTime ends = bans.active(before).front().ends;
        // The ban ends 45 minutes after it was made, within one second below and one minute above.
        QVERIFY(ends >= before.addSecs(45 * 60 - 1) && ends <= before.addSecs(45 * 60 + 60));
        // The session that was open goes on; only new connections are refused.
        QVERIFY(client->command(QStringLiteral("NOOP")).startsWith(QLatin1String("200")));
    }

    void messageReachesTheSelectedClientAndBroadcastReachesAll()
    {
        CServedConsole served;
        CConnectionsWindow* window = openConnections(served);
        auto first = served.client();
        auto second = served.client();
        QVERIFY(first && second);
        QTRY_COMPARE(rows(*window), 2);
        selectRow(*window, 1); // connected while the window was open: at the end
        answerMessageDialog(QStringLiteral("Back in five minutes"));
        window->findChild<QAction*>("actionMessage")->trigger();
        // The message comes after the NOOP reply, which becomes a continuation line "200-"
        // followed by the message as the closing "200" line.
        QCOMPARE(replyCarrying(*second, QStringLiteral("Back in five minutes")),
                 QStringLiteral("200-NOOP command successful.\r\n200 Back in five minutes\r\n"));
        // The client that was not selected gets only the plain NOOP reply.
        QCOMPARE(first->command(QStringLiteral("NOOP")),
                 QStringLiteral("200 NOOP command successful.\r\n"));

        answerMessageDialog(QStringLiteral("Going down"));
        // Broadcast is triggered from the frame, not the window, and reaches both sessions.
        served.frame->findChild<QAction*>("actionBroadcast")->trigger();
        for (auto* client : {first.get(), second.get()})
            QVERIFY(replyCarrying(*client, QStringLiteral("Going down"))
                        .endsWith(QLatin1String("200 Going down\r\n")));
    }

    void connectionMenuShowsWithTheWindowAndOpensByMouseAndKeys()
    {
        CServedConsole served;
        CConnectionsWindow* window = openConnections(served);
        auto client = served.client();
        QVERIFY(client);
        QTRY_COMPARE(rows(*window), 1);
        QMenu* menu = window->menu();
        // The Connection menu sits in the frame's menu bar and shows while the window is active.
        QVERIFY(served.frame->menuBar()->actions().contains(menu->menuAction()));
        QVERIFY(menu->menuAction()->isVisible());
        QCOMPARE(itemsOf(menu), (QStringList{"&Kill", "&Spy", "&Message...", "&Ban address"}));
        QMenu* context = window->contextMenu();
        // The context menu offers the same items as the menu bar's Connection menu.
        QCOMPARE(itemsOf(context), itemsOf(menu));

        QTreeView* view = window->view();
        const QPoint onRow = view->visualRect(view->model()->index(0, 1)).center();
        // A right-click on a row opens the context menu at the click.
        QContextMenuEvent click(QContextMenuEvent::Mouse, onRow,
                                view->viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(view->viewport(), &click);
        QTRY_VERIFY(context->isVisible());
        QCOMPARE(context->pos(), view->viewport()->mapToGlobal(onRow));
        context->hide();

        const QPoint corner = window->mapToGlobal(QPoint(5, 5));
        // The Menu key and Shift+F10 open the same menu at the window's corner offset by (5, 5),
        // since there is no click position.
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            QTest::keyClick(view, key, modifiers);
            QTRY_VERIFY(context->isVisible());
            QCOMPARE(context->pos(), corner);
            context->hide();
        }

        // Spy from the menu opens a spy window on the selected connection.
        selectRow(*window, 0);
        window->findChild<QAction*>("actionSpy")->trigger();
        // The spy opens as a second sub window beside the connections window.
        QCOMPARE(served.frame->mdiArea()->subWindowList().size(), 2);
        QVERIFY(!menu->menuAction()->isVisible()); // the spy window is the active one now
    }
};

QTEST_MAIN(ConnectionsWindowTest)
#include "connections_window_test.moc"
