#include "main_frame.h"

#include "about_dialog.h"
#include "message_box_prompter.h"
#include "settings_dialog.h"
#include "status_clock.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace wharfside::console {

namespace {

const QString kTitle = QStringLiteral("Wharfside");

// A menu item. Items whose windows are not part of the console yet stay visible but
// disabled, so the menus keep their shape.
QAction* addItem(QMenu* menu, const char* objectName, const QString& text,
                 const QKeySequence& shortcut = {}, bool enabled = false)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

QIcon themed(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            widget->style()->standardIcon(fallback));
}

} // namespace

CMainFrame::CMainFrame(ConsoleServer server, CMessageBoxPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_server(std::move(server)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(kTitle);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    createMenus();
    createToolBars();
    createStatusBar();
    restoreDockState();
    resize(760, 520);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::createMenus()
{
    QMenu* system = menuBar()->addMenu(QStringLiteral("&System"));
    system->setObjectName(QStringLiteral("menuSystem"));
    QAction* settings = addItem(system, "actionSettings", QStringLiteral("&Settings..."), {}, true);
    settings->setIcon(themed("preferences-system", QStyle::SP_FileDialogDetailedView, this));
    connect(settings, &QAction::triggered, this, &CMainFrame::openSettings);
    addItem(system, "actionAutoRefresh", QStringLiteral("&Auto Refresh..."));
    addItem(system, "actionClearLog", QStringLiteral("Clear &Log"));
    addItem(system, "actionBroadcast", QStringLiteral("&Broadcast..."));
    system->addSeparator();
    QAction* exit = addItem(system, "actionExit", QStringLiteral("E&xit"), {}, true);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Reports"));
    reports->setObjectName(QStringLiteral("menuReports"));
    addItem(reports, "actionReportUsers", QStringLiteral("&Users..."));
    addItem(reports, "actionReportFiles", QStringLiteral("&Files..."));
    addItem(reports, "actionReportTree", QStringLiteral("&Directory Tree..."));
    addItem(reports, "actionReportLog", QStringLiteral("&Log..."));

    QMenu* add = menuBar()->addMenu(QStringLiteral("&Add"));
    add->setObjectName(QStringLiteral("menuAdd"));
    addItem(add, "actionAddUser", QStringLiteral("&User..."), QKeySequence(Qt::CTRL | Qt::Key_U))
        ->setIcon(themed("list-add-user", QStyle::SP_FileIcon, this));
    addItem(add, "actionAddDomain", QStringLiteral("&Domain..."),
            QKeySequence(Qt::CTRL | Qt::Key_D))
        ->setIcon(themed("network-server", QStyle::SP_DriveNetIcon, this));
    addItem(add, "actionAddGroup", QStringLiteral("&Group..."), QKeySequence(Qt::CTRL | Qt::Key_G))
        ->setIcon(themed("system-users", QStyle::SP_DirIcon, this));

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
    addItem(view, "actionViewDomains", QStringLiteral("&Domains"))
        ->setIcon(themed("folder", QStyle::SP_DirIcon, this));
    addItem(view, "actionViewGroups", QStringLiteral("&Groups"))
        ->setIcon(themed("system-users", QStyle::SP_FileDialogListView, this));
    addItem(view, "actionViewUsers", QStringLiteral("&Users"))
        ->setIcon(themed("user-identity", QStyle::SP_FileDialogContentsView, this));
    addItem(view, "actionViewConnections", QStringLiteral("&Connections"))
        ->setIcon(themed("network-workgroup", QStyle::SP_DriveNetIcon, this));
    addItem(view, "actionViewConsole", QStringLiteral("C&onsole"))
        ->setIcon(themed("utilities-terminal", QStyle::SP_ComputerIcon, this));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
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
    const QString saved = m_server.settings.read(settings::key::DockState);
    if (!saved.isEmpty())
        restoreState(QByteArray::fromBase64(saved.toLatin1()));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_exiting) {
        event->ignore(); // the sessions are ending; the window closes when they have
        return;
    }
    if (m_server.sessions.size() != 0) {
        event->ignore();
        if (!m_prompter.askOkCancel(
                QStringLiteral("There are still users connected.  Really exit?")))
            return;
        m_exiting = true;
        m_server.endAllSessions();
        return;
    }
    m_clockTimer->stop();
    m_server.settings.write(settings::key::DockState, QString::fromLatin1(saveState().toBase64()));
    event->accept();
    emit closed();
}

void CMainFrame::allSessionsEnded()
{
    m_exiting = false;
    close();
}

void CMainFrame::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::openSettings()
{
    CSettingsDialog dialog(m_server.settings, m_prompter, m_server.service, this);
    if (dialog.exec() == QDialog::Accepted) {
        // New switches count from the next log entry on.
        m_server.activityLog.loadSwitches([this](const QString& name) {
            const settings::IntKey* key = settings::findIntKey("Settings", name);
            return key ? m_server.settings.read(*key) : 0;
        });
    }
}

void CMainFrame::showAbout()
{
    CAboutDialog about(this);
    about.exec();
}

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

} // namespace wharfside::console
