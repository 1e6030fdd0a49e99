/*
 * The console's main window: a multiple-document area that hosts the Connections, Console,
 * Directories, Users, Groups and spy windows, with menus, toolbars and a status bar clock around
 * it. One constructor owns a server (m_local) and builds a CLocalServerLink over its sessions; the
 * other works through a link to a server running elsewhere, and both finish in setUp. Menu actions
 * carry object names, and later code finds them by name, so createMenus must run before
 * createToolBars, showWindowMenu and updateViewItems. Each toggle keeps a handle to its open
 * sub-window that reads as null once the window is gone. Closing while the owned server still has
 * sessions ends them first and finishes in allSessionsEnded.
 */
#include "main_frame.h"

#include "about_dialog.h"
#include "account_list_windows.h"
#include "account_sheets.h"
#include "auto_refresh_dialog.h"
#include "connections_window.h"
#include "console_icons.h"
#include "console_window.h"
#include "database.h"
#include "directories_window.h"
#include "directory_tree_model.h"
#include "local_server_link.h"
#include "message_box_prompter.h"
#include "message_dialog.h"
#include "report_dialog.h"
#include "session_operations.h"
#include "settings_dialog.h"
#include "spy_log.h"
#include "spy_window.h"
#include "status_clock.h"
#include "tools_connection.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <tuple>

namespace wharfside::console {

namespace {

// setUp picks kAttachedTitle when the link reports that it is attached to a server elsewhere.
const QString kTitle = QStringLiteral("Wharfside");
const QString kAttachedTitle = QStringLiteral("Wharfside (attached)");

// A menu item. Items whose windows are not part of the console yet stay visible but
// disabled, so the menus keep their shape.
QAction* addItem(QMenu* menu, const char* objectName, const QString& text,
                 const QKeySequence& shortcut = {}, bool enabled = false)
{
    QAction* action = menu->addAction(text);
    // The object name is how createToolBars, showWindowMenu and updateViewItems find the action
    // later, so each name must be unique and must match those lookups exactly.
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

// The theme icon by that name, or the style's standard pixmap where the icon theme has no such
// name.
QIcon themed(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            widget->style()->standardIcon(fallback));
}

} // namespace

// Members are initialized in declaration order, so server is read here before it is moved into
// m_local only while m_settings and m_service are declared before m_local.
CMainFrame::CMainFrame(ConsoleServer server, CMessageBoxPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_settings(server.settings), m_service(server.service),
      m_local(std::move(server)), m_prompter(prompter)
{
    // The callback given to the link reloads the activity log's switches: each switch name is
    // looked up as an integer key in the "Settings" section, and a name with no key reads as 0.
    m_link = std::make_unique<CLocalServerLink>(m_local->sessions, [this] {
        // New switches count from the next log entry on.
        m_local->activityLog.loadSwitches([this](const QString& name) {
            const settings::IntKey* key = settings::findIntKey("Settings", name);
            return key ? m_settings.read(*key) : 0;
        });
    });
    setUp();
}

// Attached, m_local stays empty, so closeEvent does not wait for sessions and openAutoRefresh
// passes no reschedule callback.
CMainFrame::CMainFrame(settings::CSettingsStore& settings, std::unique_ptr<IServerLink> attached,
                       CSystemdService::Options service, CMessageBoxPrompter& prompter,
                       QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_service(std::move(service)),
      m_link(std::move(attached)), m_prompter(prompter)
{
    setUp();
}

void CMainFrame::setUp()
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(m_link->isAttached() ? kAttachedTitle : kTitle);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    // Menus first: the toolbars and restoreDockState depend on what this creates.
    createMenus();
    createToolBars();
    createStatusBar();
    // restoreState matches toolbars by object name, so this must come after createToolBars.
    restoreDockState();
    resize(760, 520);
    // The signal also fires with a null window when none is active, which hides every
    // window-specific menu.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::showWindowMenu);
    connect(m_link.get(), &IServerLink::serverGone, this, [this] {
        statusBar()->showMessage(QStringLiteral("The server is no longer running."));
    });
}

// Member destructors run before the QWidget base deletes the children, so without this the
// sub-windows would outlive m_link and m_local.
CMainFrame::~CMainFrame()
{
    // The windows follow the server through the link: they go first.
    delete m_mdi;
}

void CMainFrame::createMenus()
{
    QMenu* system = menuBar()->addMenu(QStringLiteral("&System"));
    system->setObjectName(QStringLiteral("menuSystem"));
    QAction* settings = addItem(system, "actionSettings", QStringLiteral("&Settings..."), {}, true);
    settings->setIcon(themed("preferences-system", QStyle::SP_FileDialogDetailedView, this));
    connect(settings, &QAction::triggered, this, &CMainFrame::openSettings);
    connect(addItem(system, "actionAutoRefresh", QStringLiteral("&Auto Refresh..."), {}, true),
            &QAction::triggered, this, &CMainFrame::openAutoRefresh);
    connect(addItem(system, "actionClearLog", QStringLiteral("Clear &Log"), {}, true),
            &QAction::triggered, this, &CMainFrame::clearLog);
    connect(addItem(system, "actionBroadcast", QStringLiteral("&Broadcast..."), {}, true),
            &QAction::triggered, this, &CMainFrame::broadcast);
    system->addSeparator();
    QAction* exit = addItem(system, "actionExit", QStringLiteral("E&xit"), {}, true);
    // Exit goes through close(), so the check for connected users in closeEvent applies to it too.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Reports"));
    reports->setObjectName(QStringLiteral("menuReports"));
    // kind is copied through an init-capture because structured bindings cannot be captured
    // directly before C++20.
    const std::tuple<const char*, const char*, tools::ReportKind> reportItems[] = {
        {"actionReportUsers", "&Users...", tools::ReportKind::Users},
        {"actionReportFiles", "&Files...", tools::ReportKind::Files},
        {"actionReportTree", "&Directory Tree...", tools::ReportKind::Tree},
        {"actionReportLog", "&Log...", tools::ReportKind::Log},
    };
    for (const auto& [name, text, kind] : reportItems)
        connect(addItem(reports, name, QString::fromLatin1(text), {}, true), &QAction::triggered,
                this, [this, kind = kind] { openReport(kind); });

    QMenu* add = menuBar()->addMenu(QStringLiteral("&Add"));
    add->setObjectName(QStringLiteral("menuAdd"));
    QAction* addUserItem = addItem(add, "actionAddUser", QStringLiteral("&User..."),
                                   QKeySequence(Qt::CTRL | Qt::Key_U), true);
    addUserItem->setIcon(themed("list-add-user", QStyle::SP_FileIcon, this));
    connect(addUserItem, &QAction::triggered, this, &CMainFrame::addUser);
    // Left disabled here; showWindowMenu enables it only while the Directories window is active.
    QAction* addDomain = addItem(add, "actionAddDomain", QStringLiteral("&Domain..."),
                                 QKeySequence(Qt::CTRL | Qt::Key_D));
    addDomain->setIcon(themed("network-server", QStyle::SP_DriveNetIcon, this));
    connect(addDomain, &QAction::triggered, this, [this] {
        if (CDirectoriesWindow* directories = directoriesWindow())
            directories->addDomain();
    });
    QAction* addGroupItem = addItem(add, "actionAddGroup", QStringLiteral("&Group..."),
                                    QKeySequence(Qt::CTRL | Qt::Key_G), true);
    addGroupItem->setIcon(themed("system-users", QStyle::SP_DirIcon, this));
    connect(addGroupItem, &QAction::triggered, this, &CMainFrame::addGroup);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menuView"));
    QMenu* toolbars = view->addMenu(QStringLiteral("Toolbar"));
    toolbars->setObjectName(QStringLiteral("menuToolbar"));
    QAction* statusBarItem = view->addAction(QStringLiteral("&Status Bar"));
    statusBarItem->setObjectName(QStringLiteral("actionStatusBar"));
    statusBarItem->setCheckable(true);
    statusBarItem->setChecked(true);
    connect(statusBarItem, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
    // Triggering a view item flips its check before the toggle runs, and updateViewItems then
    // resets the check from the handle. If opening fails, for example because no tools connection
    // can be made, the item ends up unchecked again.
    QAction* domains = addItem(view, "actionViewDomains", QStringLiteral("&Domains"), {}, true);
    domains->setIcon(themed("folder", QStyle::SP_DirIcon, this));
    domains->setCheckable(true);
    connect(domains, &QAction::triggered, this, &CMainFrame::toggleDirectories);
    QAction* viewGroups = addItem(view, "actionViewGroups", QStringLiteral("&Groups"), {}, true);
    viewGroups->setIcon(themed("system-users", QStyle::SP_FileDialogListView, this));
    viewGroups->setCheckable(true);
    connect(viewGroups, &QAction::triggered, this, &CMainFrame::toggleGroups);
    QAction* viewUsers = addItem(view, "actionViewUsers", QStringLiteral("&Users"), {}, true);
    viewUsers->setIcon(themed("user-identity", QStyle::SP_FileDialogContentsView, this));
    viewUsers->setCheckable(true);
    connect(viewUsers, &QAction::triggered, this, &CMainFrame::toggleUsers);
    QAction* connections =
        addItem(view, "actionViewConnections", QStringLiteral("&Connections"), {}, true);
    connections->setIcon(icons::connections(this));
    connections->setCheckable(true);
    connect(connections, &QAction::triggered, this, &CMainFrame::toggleConnections);
    QAction* console = addItem(view, "actionViewConsole", QStringLiteral("C&onsole"), {}, true);
    console->setIcon(icons::console(this));
    console->setCheckable(true);
    connect(console, &QAction::triggered, this, &CMainFrame::toggleConsole);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // Kept so that showWindowMenu can insert window-specific menus just before Help.
    m_helpMenu = help;
    help->setObjectName(QStringLiteral("menuHelp"));
    // Both help items open the same file through openHelp.
    connect(addItem(help, "actionHelpTopics", QStringLiteral("&Help Topics"), {}, true),
            &QAction::triggered, this, &CMainFrame::openHelp);
    connect(addItem(help, "actionGettingStarted", QStringLiteral("&Getting Started"), {}, true),
            &QAction::triggered, this, &CMainFrame::openHelp);
    help->addSeparator();
    QAction* about = addItem(help, "actionAbout", QStringLiteral("&About Wharfside..."), {}, true);
    about->setIcon(themed("help-about", QStyle::SP_MessageBoxInformation, this));
    connect(about, &QAction::triggered, this, &CMainFrame::showAbout);
}

void CMainFrame::createToolBars()
{
    const auto bar = [this](const QString& title, const char* objectName,
                            std::initializer_list<const char*> actions) {
        QToolBar* toolBar = addToolBar(title);
        toolBar->setObjectName(QString::fromLatin1(objectName));
        toolBar->setAllowedAreas(Qt::AllToolBarAreas);
        // Looks each action up by the object name addItem gave it; a name with no action would
        // hand addAction a null pointer.
        for (const char* name : actions)
            toolBar->addAction(findChild<QAction*>(QString::fromLatin1(name)));
        return toolBar;
    };
    m_toolsBar = bar(
        QStringLiteral("Tools"), "toolBarTools",
        {"actionAddUser", "actionAddDomain", "actionAddGroup", "actionSettings", "actionAbout"});
    m_connectionsBar = bar(QStringLiteral("Connections"), "toolBarConnections",
                           {"actionViewConnections", "actionViewConsole"});
    m_directoryBar = bar(QStringLiteral("Directory"), "toolBarDirectory",
                         {"actionViewDomains", "actionViewGroups", "actionViewUsers"});

    auto* toolbars = findChild<QMenu*>(QStringLiteral("menuToolbar"));
    const std::pair<QToolBar*, const char*> items[] = {{m_toolsBar, "&General"},
                                                       {m_connectionsBar, "&Connections"},
                                                       {m_directoryBar, "&Directory"}};
    for (const auto& [toolBar, text] : items) {
        // Each toolbar's own show/hide action goes into View > Toolbar, named after the toolbar,
        // for example "toolBarToolsToggle".
        QAction* toggle = toolBar->toggleViewAction();
        toggle->setText(QString::fromLatin1(text));
        toggle->setObjectName(toolBar->objectName() + QStringLiteral("Toggle"));
        toolbars->addAction(toggle);
    }
}

void CMainFrame::createStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->showMessage(QStringLiteral("Ready"));
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("clockPane"));
    m_clock->setAlignment(Qt::AlignCenter);
    statusBar()->addPermanentWidget(m_clock);
    m_clockTimer = new QTimer(this);
    // The pane is filled once now, so it is not blank during the first second before the timer
    // fires.
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &CMainFrame::updateClock);
    m_clockTimer->start();
    updateClock();
}

void CMainFrame::updateClock()
{
    m_clock->setText(localClockText());
}

void CMainFrame::restoreDockState()
{
    // closeEvent stores the layout as base64 text; an empty value means nothing has been saved yet
    // and the default layout stays.
    const QString saved = m_settings.read(settings::key::DockState);
    if (!saved.isEmpty())
        restoreState(QByteArray::fromBase64(saved.toLatin1()));
}

// With sessions still open, the first close is refused, the user is asked, m_exiting is set and
// all sessions are told to end. Any further close is refused until allSessionsEnded clears the
// flag and closes again, and that close then saves the layout and emits closed.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_exiting) {
        event->ignore(); // the sessions are ending; the window closes when they have
        return;
    }
    // Attached, the server goes on without this console.
    if (m_local && m_local->sessions.size() != 0) {
        event->ignore();
        if (!m_prompter.askOkCancel(
                QStringLiteral("There are still users connected.  Really exit?")))
            return;
        m_exiting = true;
        m_local->endAllSessions();
        return;
    }
    // Only a close that is accepted gets here, so the layout is saved once, when the window really
    // goes.
    m_clockTimer->stop();
    m_settings.write(settings::key::DockState, QString::fromLatin1(saveState().toBase64()));
    event->accept();
    emit closed();
}

// The flag must be cleared before close(), or closeEvent would refuse this close too.
void CMainFrame::allSessionsEnded()
{
    m_exiting = false;
    close();
}

void CMainFrame::bringToFront()
{
    // show() alone does not undo minimizing, so a minimized window is restored first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::openSettings()
{
    // Accepting may have changed log switches, and the link reloads them so they take effect.
    CSettingsDialog dialog(m_settings, m_prompter, m_service, this);
    if (dialog.exec() == QDialog::Accepted)
        m_link->reloadLogSwitches();
}

void CMainFrame::showAbout()
{
    CAboutDialog about(this);
    about.exec();
}

// The candidates are tried in order, and the first one that exists and is opened by the desktop
// ends the search. canonicalFilePath resolves the ".." parts before the path becomes a URL.
void CMainFrame::openHelp()
{
    // The README, installed beside the program or found in the source tree of a build.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        programDir.filePath(QStringLiteral("../share/doc/wharfside/README.md")),
        programDir.filePath(QStringLiteral("../../README.md")),
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path) &&
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath())))
            return;
    }
    m_prompter.showMessage(QStringLiteral("Unable to open the help file."));
}

QMdiSubWindow* CMainFrame::addWindow(QWidget* content)
{
    QMdiSubWindow* window = m_mdi->addSubWindow(content);
    // Closing destroys the sub-window and its content; its destroyed signal is what the toggles
    // connect to updateViewItems.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(content->windowIcon());
    // The size hint is raised to at least 420 by 220 in each direction, for example a 300 by 400
    // hint becomes 420 by 400.
    window->resize(window->sizeHint().expandedTo(QSize(420, 220)));
    window->show();
    m_mdi->setActiveSubWindow(window);
    showWindowMenu(window);
    return window;
}

// Each known kind of window brings its own menus. They are inserted once before Help and
// afterwards only shown or hidden, so only the active window's menus are visible.
void CMainFrame::showWindowMenu(QMdiSubWindow* active)
{
    // New domains join the tree: only while the Directories window is the active one.
    findChild<QAction*>(QStringLiteral("actionAddDomain"))
        ->setEnabled(active && qobject_cast<CDirectoriesWindow*>(active->widget()));
    for (const QMdiSubWindow* window : m_mdi->subWindowList()) {
        QList<QMenu*> menus;
        if (const auto* connections = qobject_cast<CConnectionsWindow*>(window->widget()))
            menus = {connections->menu()};
        else if (const auto* console = qobject_cast<CConsoleWindow*>(window->widget()))
            menus = {console->menu()};
        else if (const auto* directories = qobject_cast<CDirectoriesWindow*>(window->widget()))
            menus = {directories->domainMenu(), directories->fileMenu()};
        for (QMenu* menu : menus) {
            // A window's menus stay in the bar after they are first inserted, so this check keeps
            // them from being added a second time.
            if (!menuBar()->actions().contains(menu->menuAction()))
                menuBar()->insertMenu(m_helpMenu->menuAction(), menu);
            menu->menuAction()->setVisible(window == active);
        }
    }
}

// Keeps each view item's check in step with whether its window is open, whichever way the window
// was opened or closed.
void CMainFrame::updateViewItems()
{
    findChild<QAction*>(QStringLiteral("actionViewConnections"))
        ->setChecked(!m_connections.isNull());
    findChild<QAction*>(QStringLiteral("actionViewConsole"))->setChecked(!m_console.isNull());
    findChild<QAction*>(QStringLiteral("actionViewDomains"))->setChecked(!m_directories.isNull());
    findChild<QAction*>(QStringLiteral("actionViewUsers"))->setChecked(!m_users.isNull());
    findChild<QAction*>(QStringLiteral("actionViewGroups"))->setChecked(!m_groups.isNull());
}

CDirectoriesWindow* CMainFrame::directoriesWindow() const
{
    return m_directories ? qobject_cast<CDirectoriesWindow*>(m_directories->widget()) : nullptr;
}

// A second trigger closes the window. Opening needs a tools connection; if openToolsConnection
// returns null nothing opens. The factory lambda lets the window make further connections of its
// own.
void CMainFrame::toggleDirectories()
{
    if (m_directories) {
        m_directories->close();
        m_directories.clear();
    } else if (std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter)) {
        auto* content = new CDirectoriesWindow(
            std::move(db), [this] { return openToolsConnection(m_settings, m_prompter); },
            m_settings, m_prompter);
        // The window passes itself as origin, so showAddedUser updates the other open windows but
        // not the one that made the change.
        connect(content, &CDirectoriesWindow::userAdded, this,
                [this, content](const admin::UserListRow& user) { showAddedUser(user, content); });
        connect(
            content, &CDirectoriesWindow::groupAdded, this,
            [this, content](const admin::GroupListRow& group) { showAddedGroup(group, content); });
        m_directories = addWindow(content);
        // Overrides the size addWindow chose.
        m_directories->resize(640, 360);
        // Queued so updateViewItems runs after the deletion has finished, when the handle reads as
        // null.
        connect(m_directories, &QObject::destroyed, this, &CMainFrame::updateViewItems,
                Qt::QueuedConnection);
    }
    updateViewItems();
}

CUsersWindow* CMainFrame::usersWindow() const
{
    return m_users ? qobject_cast<CUsersWindow*>(m_users->widget()) : nullptr;
}

CGroupsWindow* CMainFrame::groupsWindow() const
{
    return m_groups ? qobject_cast<CGroupsWindow*>(m_groups->widget()) : nullptr;
}

void CMainFrame::toggleUsers()
{
    if (m_users) {
        m_users->close();
        // Cleared at once so that updateViewItems below sees the window as gone.
        m_users.clear();
    } else if (std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter)) {
        auto* content = new CUsersWindow(std::move(db), m_settings, m_prompter);
        connect(content, &CUsersWindow::userAdded, this,
                [this, content](const admin::UserListRow& user) { showAddedUser(user, content); });
        m_users = addWindow(content);
        connect(m_users, &QObject::destroyed, this, &CMainFrame::updateViewItems,
                Qt::QueuedConnection);
    }
    updateViewItems();
}

void CMainFrame::toggleGroups()
{
    if (m_groups) {
        m_groups->close();
        m_groups.clear();
    } else if (std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter)) {
        auto* content = new CGroupsWindow(std::move(db), m_settings, m_prompter);
        connect(
            content, &CGroupsWindow::groupAdded, this,
            [this, content](const admin::GroupListRow& group) { showAddedGroup(group, content); });
        m_groups = addWindow(content);
        connect(m_groups, &QObject::destroyed, this, &CMainFrame::updateViewItems,
                Qt::QueuedConnection);
    }
    updateViewItems();
}

// Non-null only when the Directories window is both open and the active sub-window.
CDirectoriesWindow* CMainFrame::activeDirectories() const
{
    const QMdiSubWindow* active = m_mdi->activeSubWindow();
    return active && active == m_directories ? directoriesWindow() : nullptr;
}

// With a group selected in the active Directories window, that window adds the user itself.
// Otherwise the account sheet runs on a fresh tools connection that lasts only for this call. A
// user that was added is passed on with no origin, so every open list shows it, and database
// errors are shown as messages.
void CMainFrame::addUser()
{
    // A group selected in the Directories window gives the new user's group and domain.
    if (CDirectoriesWindow* directories = activeDirectories()) {
        const admin::TreeNode* node = directories->selectedNode();
        if (node && node->kind == admin::TreeNode::Kind::Group) {
            directories->addUser();
            return;
        }
    }
    const std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter);
    if (!db)
        return;
    try {
        if (const auto added = CAccountSheets(*db, m_prompter, this).addUser(0, 0))
            showAddedUser(*added, nullptr);
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

// Same flow as addUser, but the Directories window takes over only when a domain is selected.
void CMainFrame::addGroup()
{
    if (CDirectoriesWindow* directories = activeDirectories()) {
        const admin::TreeNode* node = directories->selectedNode();
        if (node && node->kind == admin::TreeNode::Kind::Domain) {
            directories->addGroup();
            return;
        }
    }
    const std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter);
    if (!db)
        return;
    try {
        if (const auto added = CAccountSheets(*db, m_prompter, this).addGroup(0))
            showAddedGroup(*added, nullptr);
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

// A null origin matches no window, so both the Users and Directories windows are updated when they
// are open.
void CMainFrame::showAddedUser(const admin::UserListRow& user, const QObject* origin)
{
    if (CUsersWindow* users = usersWindow(); users && users != origin)
        users->model().addUser(user);
    if (CDirectoriesWindow* directories = directoriesWindow(); directories && directories != origin)
        directories->showAddedUser(user);
}

void CMainFrame::showAddedGroup(const admin::GroupListRow& group, const QObject* origin)
{
    if (CGroupsWindow* groups = groupsWindow(); groups && groups != origin)
        groups->model().addGroup(group);
    if (CDirectoriesWindow* directories = directoriesWindow(); directories && directories != origin)
        directories->showAddedGroup(group);
}

// Needs no database: the window works through the link, and ban and other-node options come from
// settings.
void CMainFrame::toggleConnections()
{
    if (m_connections) {
        m_connections->close();
        m_connections.clear();
    } else {
        auto* content = new CConnectionsWindow(*m_link, m_prompter);
        content->allowBans(m_settings);
        content->followOtherNodes(m_settings);
        connect(content, &CConnectionsWindow::spyRequested, this, &CMainFrame::openSpy);
        m_connections = addWindow(content);
        connect(m_connections, &QObject::destroyed, this, &CMainFrame::updateViewItems,
                Qt::QueuedConnection);
    }
    updateViewItems();
}

void CMainFrame::toggleConsole()
{
    if (m_console) {
        m_console->close();
        m_console.clear();
    } else {
        m_console = addWindow(new CConsoleWindow(*m_link));
        connect(m_console, &QObject::destroyed, this, &CMainFrame::updateViewItems,
                Qt::QueuedConnection);
    }
    updateViewItems();
}

// Spy windows are not held by a handle, so several can be open at once. The returned window is
// null when the link gives no log for that connection.
QMdiSubWindow* CMainFrame::openSpy(quint16 connectionId)
{
    monitor::CSpyLog* log = m_link->spy(connectionId, nullptr);
    if (!log)
        return nullptr; // the connection ended meanwhile: its row is going too
    auto* content = new CSpyWindow(log);
    QMdiSubWindow* window = addWindow(content);
    // The sub-window is the context of this connection, so the lambda cannot run after the window
    // has been destroyed.
    connect(content, &CSpyWindow::ended, window,
            [window, content] { window->setWindowIcon(content->windowIcon()); });
    return window;
}

void CMainFrame::broadcast()
{
    CMessageDialog dialog(this);
    // A cancelled dialog sends nothing; a problem reported by the broadcast is shown to the user.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const monitor::CSessionOperations::Outcome outcome =
        monitor::CSessionOperations(m_link->sessionControl()).broadcast(dialog.text());
    if (!outcome.problem.isEmpty())
        m_prompter.showMessage(outcome.problem);
}

void CMainFrame::openAutoRefresh()
{
    // Attached, the server elsewhere takes a changed rate in at its next tick.
    CAutoRefreshDialog dialog(m_settings, m_local ? m_local->rescheduleAutoRefresh : nullptr, this);
    dialog.exec();
}

void CMainFrame::clearLog()
{
    const std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter);
    if (!db)
        return;
    try {
        tools::CReports(*db, m_prompter).clearLog();
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

void CMainFrame::openReport(tools::ReportKind kind)
{
    const std::unique_ptr<data::CDatabase> db = openToolsConnection(m_settings, m_prompter);
    if (!db)
        return;
    // reports refers to *db and the dialog to reports; they are declared in that order, so they
    // are destroyed in reverse and the database outlives both.
    tools::CReports reports(*db, m_prompter);
    CReportDialog dialog(kind, reports, m_prompter, this);
    // The dialog starts from whatever the Directories window has selected.
    dialog.setSelection(directorySelection());
    dialog.exec();
}

tools::ReportSelection CMainFrame::directorySelection() const
{
    // What the Directories window has selected; with none open nothing is.
    const CDirectoriesWindow* directories = directoriesWindow();
    return directories ? directories->reportSelection() : tools::ReportSelection{};
}

} // namespace wharfside::console
