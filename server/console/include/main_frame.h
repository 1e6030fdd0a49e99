#pragma once

#include "activity_log.h"
#include "session_directory.h"
#include "settings_store.h"
#include "systemd_service.h"

#include <QMainWindow>

#include <functional>

class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;

namespace wharfside::console {

class CMessageBoxPrompter;

// What the console needs of the server running in the same process.
struct ConsoleServer {
    settings::CSettingsStore& settings;
    engine::CSessionDirectory& sessions;
    data::CActivityLog& activityLog;
    // Closes the listener and ends every session; allSessionsEnded() follows once the
    // connection table is empty.
    std::function<void()> endAllSessions;
    // Where the Service page works (the machine itself unless a test says otherwise).
    CSystemdService::Options service;
};

// The console's main window: a frame for the administration windows with the menus,
// the three toolbars, the status bar with its clock, and the exit protocol that ends
// every session before the window goes.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(ConsoleServer server, CMessageBoxPrompter& prompter, QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    bool isExiting() const { return m_exiting; }

public slots:
    // The server has no session left after an exit, or was stopped from outside (a
    // signal): the window closes now.
    void allSessionsEnded();
    // A second start asked this instance to show itself.
    void bringToFront();
    void openSettings();
    void showAbout();
    void openHelp();

signals:
    // The window has closed for good; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void updateClock();
    void restoreDockState();

    ConsoleServer m_server;
    CMessageBoxPrompter& m_prompter;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolsBar = nullptr;
    QToolBar* m_connectionsBar = nullptr;
    QToolBar* m_directoryBar = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_clockTimer = nullptr;
    bool m_exiting = false;
};

} // namespace wharfside::console
