#pragma once

#include "console_server.h"
#include "group_admin.h"
#include "reports.h"
#include "user_admin.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace wharfside::console {

class CDirectoriesWindow;
class CGroupsWindow;
class CUsersWindow;
class CMessageBoxPrompter;
class CSpyWindow;
class IServerLink;

// The console's main window: a frame for the administration and monitoring windows
// with the menus, the three toolbars, the status bar with its clock, and the exit
// protocol that ends every session before the window goes.
//
// Attached to a server in another process, the same windows show that server; exiting
// then closes only the console.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(ConsoleServer server, CMessageBoxPrompter& prompter, QWidget* parent = nullptr);
    CMainFrame(settings::CSettingsStore& settings, std::unique_ptr<IServerLink> attached,
               CSystemdService::Options service, CMessageBoxPrompter& prompter,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    bool isExiting() const { return m_exiting; }
    IServerLink& serverLink() const { return *m_link; }

    // The open monitoring windows' frames; null when closed.
    QMdiSubWindow* connectionsWindow() const { return m_connections; }
    QMdiSubWindow* consoleWindow() const { return m_console; }
    // The Directories window, kept once; null when closed.
    CDirectoriesWindow* directoriesWindow() const;
    // The "Users" and "Groups" windows, each kept once; null when closed.
    CUsersWindow* usersWindow() const;
    CGroupsWindow* groupsWindow() const;
    // Opens a spy window on the connection; null when it has gone meanwhile.
    QMdiSubWindow* openSpy(quint16 connectionId);

public slots:
    // The server has no session left after an exit, or was stopped from outside (a
    // signal): the window closes now.
    void allSessionsEnded();
    // A second start asked this instance to show itself.
    void bringToFront();
    void openSettings();
    void showAbout();
    void openHelp();
    // View › Connections and View › Console: open the window, or close it when open.
    void toggleConnections();
    void toggleConsole();
    // View › Domains: the Directories window.
    void toggleDirectories();
    void toggleUsers();
    void toggleGroups();
    // Add › User... and Add › Group...: of the group or domain selected in an active
    // Directories window, otherwise of a domain (and group) chosen first.
    void addUser();
    void addGroup();
    void broadcast();
    // System › Auto Refresh... and Clear Log; the Reports menu. They work on the database
    // the settings name, with a connection of their own, attached or not.
    void openAutoRefresh();
    void clearLog();
    void openReport(tools::ReportKind kind);

signals:
    // The window has closed for good; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void updateClock();
    void restoreDockState();
    QMdiSubWindow* addWindow(QWidget* content);
    // Shows the menu of the active window beside the frame's own, and no other.
    void showWindowMenu(QMdiSubWindow* active);
    void updateViewItems();
    tools::ReportSelection directorySelection() const;
    // The Directories window when it is the active one.
    CDirectoriesWindow* activeDirectories() const;
    // Shows an added user or group in every open window but the one it was added in.
    void showAddedUser(const admin::UserListRow& user, const QObject* origin);
    void showAddedGroup(const admin::GroupListRow& group, const QObject* origin);

    settings::CSettingsStore& m_settings;
    CSystemdService::Options m_service;
    // The server in this process; none when attached to another.
    std::optional<ConsoleServer> m_local;
    std::unique_ptr<IServerLink> m_link;
    CMessageBoxPrompter& m_prompter;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolsBar = nullptr;
    QToolBar* m_connectionsBar = nullptr;
    QToolBar* m_directoryBar = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_clockTimer = nullptr;
    QMenu* m_helpMenu = nullptr;
    QPointer<QMdiSubWindow> m_connections;
    QPointer<QMdiSubWindow> m_console;
    QPointer<QMdiSubWindow> m_directories;
    QPointer<QMdiSubWindow> m_users;
    QPointer<QMdiSubWindow> m_groups;
    bool m_exiting = false;
};

} // namespace wharfside::console
