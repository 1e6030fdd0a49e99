// The main window: menus and their state, toolbars, clock, splash, About box, the
// toolbar layout kept across starts, and the settings dialog's effect on the log.
#include "about_dialog.h"
#include "console_test_support.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "settings_dialog.h"
#include "splash_window.h"
#include "status_clock.h"
#include "temporary_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// The text keeps its "&" mnemonic marks. The shortcut is the key sequence as a string, empty when
// there is none.
struct MenuItem {
    QString text;
    QString shortcut;
    bool enabled;
};

// Separators are skipped, so the expected lists name only real items, in menu order.
QList<MenuItem> itemsOf(const QMenu* menu)
{
    QList<MenuItem> items;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items.append({action->text(), action->shortcut().toString(), action->isEnabled()});
    return items;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private:
    // Temporary settings give each run a settings store that later starts read from, as
    // toolbarLayoutIsKeptAcrossStarts does.
    testing::CTemporarySettings m_settings;
    engine::CSessionDirectory m_sessions;
    data::CActivityLog m_activityLog{nullptr};
    QTemporaryDir m_serviceRoot;
    CMessageBoxPrompter m_prompter;

    // Bundles the store, sessions, activity log, a callback that does nothing, and the service
    // root path for every frame the tests build.
    ConsoleServer server()
    {
        return {m_settings.store(),
                m_sessions,
                m_activityLog,
                [] {},
                {m_serviceRoot.path(), {}, {}},
                {}};
    }

private slots:
    // Only the prompter is prepared here; each test builds its own frame.
    void init() { m_prompter.setScripted(); }

    void menusHoldTheirItemsInOrder()
    {
        CMainFrame frame(server(), m_prompter);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Wharfside"));
        QStringList titles;
        for (const QAction* menu : frame.menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"&System", "&Reports", "&Add", "&View", "&Help"}));

        // Items whose windows come with later work are present and disabled.
        const QList<std::pair<const char*, QList<MenuItem>>> expected = {
            {"menuSystem",
             {{"&Settings...", "", true},
              {"&Auto Refresh...", "", true},
              {"Clear &Log", "", true},
              {"&Broadcast...", "", true},
              {"E&xit", "", true}}},
            {"menuReports",
             {{"&Users...", "", true},
              {"&Files...", "", true},
              {"&Directory Tree...", "", true},
              {"&Log...", "", true}}},
            {"menuAdd",
             {{"&User...", "Ctrl+U", true},
              {"&Domain...", "Ctrl+D", false},
              {"&Group...", "Ctrl+G", true}}},
            {"menuToolbar",
             {{"&General", "", true}, {"&Connections", "", true}, {"&Directory", "", true}}},
            {"menuHelp",
             {{"&Help Topics", "", true},
              {"&Getting Started", "", true},
              {"&About Wharfside...", "", true}}},
        };
        // Items are compared position by position on text, shortcut and enabled state. In these
        // lists only Add › Domain... is expected disabled.
        for (const auto& [name, items] : expected) {
            const QList<MenuItem> actual = itemsOf(frame.findChild<QMenu*>(name));
            QCOMPARE(actual.size(), items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                QCOMPARE(actual[i].text, items[i].text);
                QCOMPARE(actual[i].shortcut, items[i].shortcut);
                QCOMPARE(actual[i].enabled, items[i].enabled);
            }
        }
        // The View menu is compared by item text only.
        QStringList view;
        for (const MenuItem& item : itemsOf(frame.findChild<QMenu*>("menuView")))
            view << item.text;
        QCOMPARE(view, (QStringList{"Toolbar", "&Status Bar", "&Domains", "&Groups", "&Users",
                                    "&Connections", "C&onsole"}));
    }

    void toolbarsDockAtTheTopAndToggleFromTheViewMenu()
    {
        CMainFrame frame(server(), m_prompter);
        frame.show();
        QStringList titles;
        // Every toolbar must start docked at the top and be movable.
        for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
            titles << bar->windowTitle();
            QCOMPARE(frame.toolBarArea(bar), Qt::TopToolBarArea);
            QVERIFY(bar->isMovable());
        }
        QCOMPARE(titles, (QStringList{"Tools", "Connections", "Directory"}));
        auto* directory = frame.findChild<QToolBar*>("toolBarDirectory");
        // The frame is shown first, so isVisible really reflects the toggle.
        frame.findChild<QAction*>("toolBarDirectoryToggle")->trigger();
        QVERIFY(!directory->isVisible());
        frame.findChild<QAction*>("actionStatusBar")->trigger();
        QVERIFY(!frame.statusBar()->isVisible());
    }

    void clockPaneShowsTheLocalTime()
    {
        CMainFrame frame(server(), m_prompter);
        const QString shown = frame.findChild<QLabel*>("clockPane")->text();
        QVERIFY(!shown.isEmpty());
        // Waits up to 3 s for the pane to show localClockText(), which allows for a clock tick
        // between the two reads.
        QTRY_COMPARE_WITH_TIMEOUT(frame.findChild<QLabel*>("clockPane")->text(), localClockText(),
                                  3000);
    }

    void toolbarLayoutIsKeptAcrossStarts()
    {
        {
            // The frame lives in its own scope, and close() saves the layout to DockState before
            // the second frame reads it back.
            CMainFrame frame(server(), m_prompter);
            frame.show();
            frame.addToolBar(Qt::LeftToolBarArea, frame.findChild<QToolBar*>("toolBarDirectory"));
            QVERIFY(frame.close());
        }
        QVERIFY(!m_settings.store().read(settings::key::DockState).isEmpty());
        CMainFrame again(server(), m_prompter);
        QCOMPARE(again.toolBarArea(again.findChild<QToolBar*>("toolBarDirectory")),
                 Qt::LeftToolBarArea);
        // Only the moved toolbar changes area; the Tools toolbar stays at the top.
        QCOMPARE(again.toolBarArea(again.findChild<QToolBar*>("toolBarTools")), Qt::TopToolBarArea);
    }

    void aboutBoxShowsProductAndMemory()
    {
        CAboutDialog about;
        QCOMPARE(about.findChild<QLabel*>("productLine")->text(),
                 QStringLiteral("Wharfside v2.00"));
        QVERIFY(about.findChildren<QLabel*>().size() >= 3);
        // The memory line must be a whole number of KB with no leading zero, such as "8192 KB".
        QVERIFY(QRegularExpression("^[1-9][0-9]* KB$")
                    .match(about.findChild<QLabel*>("physicalMemory")->text())
                    .hasMatch());
    }

    void splashGoesAtTheFirstKey()
    {
        CMainFrame frame(server(), m_prompter);
        frame.show();
        // The QPointer turns null once the splash is deleted, which is how its going is seen.
        QPointer<CSplashWindow> splash = new CSplashWindow;
        splash->show();
        // A Shift press sent to the frame must remove the splash within 1 s.
        QTest::keyClick(&frame, Qt::Key_Shift);
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 1000);
        // Untouched, it goes by itself after two seconds.
        splash = new CSplashWindow;
        splash->show();
        // Without input the splash goes after kShownMs. The extra 2000 ms is only slack for the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), CSplashWindow::kShownMs + 2000);
    }

    void settingsOkReloadsTheLogSwitchesAtOnce()
    {
        CMainFrame frame(server(), m_prompter);
        // Upload logging starts off. The dialog's LogUPLOAD box is checked and accepted, and the
        // log switches on without a restart, while the setting is stored as 1.
        QVERIFY(!m_activityLog.isOn(data::LogUpload));
        testing::whenModalOpens([](QDialog& dialog) {
            dialog.findChild<QCheckBox*>("LogUPLOAD")->setChecked(true);
            dialog.accept();
        });
        frame.findChild<QAction*>("actionSettings")->trigger();
        QVERIFY(m_activityLog.isOn(data::LogUpload));
        QCOMPARE(m_settings.store().read(settings::key::LogUPLOAD), 1);
    }
};

// Creates the application, runs every private slot of MainFrameTest, and returns the failure count
// as the exit status.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
