// Renders the console's windows to PNG files for review without a desktop:
//   render_screenshots DIR
// Run it offscreen (scripts/screenshots does); QT_SCALE_FACTOR gives other scales.
// Everything it touches is scratch: its own settings store and systemd root.
#include "about_dialog.h"
#include "account_list_windows.h"
#include "auto_refresh_dialog.h"
#include "database.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tool_dialogs.h"
#include "directory_tree_model.h"
#include "domain_admin.h"
#include "domain_sheet_dialog.h"
#include "entry_sheet_dialog.h"
#include "group_sheet_dialog.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "message_dialog.h"
#include "progress_relay.h"
#include "refresh_status_dialog.h"
#include "report_dialog.h"
#include "rule_lines.h"
#include "select_dialogs.h"
#include "settings_dialog.h"
#include "splash_window.h"
#include "spy_log.h"
#include "spy_window.h"
#include "user_sheet_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// Shows the widget, lets pending events run so the grab sees it as shown, then writes it as
// DIR/name.png; on a failed write it reports on stderr and returns false, and each caller folds
// that result into its ok with &= so one failure marks the run without stopping the remaining
// pictures.
bool save(QWidget& widget, const QDir& dir, const QString& name)
{
    widget.show();
    // Queued show, resize and layout events are handled here, before grab(), so the picture holds
    // the widget's laid-out state rather than whatever was pending.
    QApplication::processEvents();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "render_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    // Each written path goes to stdout on its own line, so whoever runs the program gets the list
    // of files produced.
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Sessions as the connection table lists them; their threads are stand-ins that
// take whatever is posted to them.
void addSessions(engine::CSessionDirectory& sessions, QObject& standIn)
{
    // One row of the connection table to seed; download is read once per download and never when
    // downloads is zero, so it may be null there, and activity is set only for logged-in clients.
    struct Client {
        const char* address;
        const char* login; // none: not logged in yet
        const char* download;
        int downloads, uploads;
        const char* activity;
    };
    const Client clients[] = {
        {"192.0.2.14", "Anon 192.0.2.14", "release-notes.txt", 3, 0, ""},
        {"198.51.100.7", "alice", "holiday-2024.tar.gz", 12, 4, "RETR holiday-2024.tar.gz (64%)"},
        {"203.0.113.40", "build-bot", nullptr, 0, 27, "STOR nightly.zip (812 KB)"},
        {"192.0.2.99", nullptr, nullptr, 0, 0, ""},
    };
    for (const Client& client : clients) {
        // Each session gets its own handle whose receiver is the caller's standIn object.
        auto handle = std::make_shared<engine::CSessionHandle>();
        handle->setReceiver(&standIn);
        engine::ConnectionRow row;
        row.domain = QStringLiteral("Default");
        row.when = QLocale::system().toString(QTime(9, 41, 7), QLocale::ShortFormat);
        engine::SessionInfo info;
        info.peerAddress = QString::fromLatin1(client.address);
        // The id returned by add is the key for every later update to this session's row.
        const quint16 id = sessions.add(row, info, handle);
        // A client with no login stops after add, so the last entry appears connected but not
        // logged in, with no counts or activity.
        if (!client.login)
            continue;
        info.loggedIn = true;
        info.loginName = QString::fromLatin1(client.login);
        // Logging in is a separate step after add, using the same info with loggedIn set and the
        // login name filled in.
        sessions.loggedIn(id, info, info.loginName);
        // Counts are replayed one call per event: the second client gets 12 downloadStarted calls
        // and 4 uploadCounted calls.
        for (int i = 0; i < client.downloads; ++i)
            sessions.downloadStarted(id, QString::fromLatin1(client.download));
        for (int i = 0; i < client.uploads; ++i)
            sessions.uploadCounted(id);
        sessions.setActivity(id, QString::fromLatin1(client.activity));
    }
}

// A spy on alice halfway through her download.
monitor::CSpyLog* aliceSpy()
{
    using K = engine::SpyEvent::Kind;
    // The log is created with new and returned to main, which hands it to a CSpyWindow.
    auto* log = new monitor::CSpyLog(QStringLiteral("Default:alice (198.51.100.7)"));
    // Commands and replies in the order they pass on the control connection, with the download
    // start placed between the retrieval command and its 150 reply.
    const std::pair<K, const char*> traffic[] = {
        {K::Text, "CWD /pub/photos\r\n"},
        {K::Text, "250 CWD command successful.\r\n"},
        {K::Text, "TYPE I\r\n"},
        {K::Text, "200 Type set to I.\r\n"},
        {K::Text, "PASV\r\n"},
        {K::Text, "227 Entering Passive mode (198,51,100,1,195,80)\r\n"},
        {K::Text, "RETR holiday-2024.tar.gz\r\n"},
        {K::DownloadStarted, "holiday-2024.tar.gz"},
        {K::Text, "150 Opening BINARY mode data connection for holiday-2024.tar.gz.\r\n"},
    };
    // Each entry becomes a SpyEvent with a percentage of 0; only the last event below carries a
    // percentage.
    for (const auto& [kind, text] : traffic)
        log->apply(engine::SpyEvent{kind, QString::fromLatin1(text), 0});
    // An event with empty text sets the download at 64 percent, the same figure the connection
    // table's activity text shows.
    log->apply(engine::SpyEvent{K::DownloadPercent, {}, 64});
    return log;
}

// The Directories window over a small installation, with alice's pub open, and the
// sheets and windows it opens.
bool saveDirectoryWindows(CMainFrame& frame, settings::CSettingsStore& store,
                          CMessageBoxPrompter& prompter, const QDir& dir)
{
    testing::CDirectoryFixture seeded;
    const qint32 photos = seeded.dir(seeded.pub, QStringLiteral("photos"));
    seeded.dir(photos, QStringLiteral("2024"));
    seeded.dir(seeded.docs, QStringLiteral("manuals"));
    seeded.file(seeded.pub, QStringLiteral("release-notes.txt"), 18211, "2025-11-02T09:12:00",
                QStringLiteral("What changed in 2.4"));
    // Three more users in the default domain, so the lists in the tree have several rows to show.
    for (const char* login : {"build-bot", "carol", "dave"})
        seeded.addUser(seeded.defaultDomain, QString::fromLatin1(login));

    bool ok = true;
    // The frame's MDI area is emptied first, so the Directories window is its only child in the
    // picture.
    frame.mdiArea()->closeAllSubWindows();
    // The second argument opens a fresh connection on each call and captures seeded by reference,
    // so it must not run after seeded goes out of scope at the end of this function.
    auto* directories = new CDirectoriesWindow(
        seeded.connect(), [&seeded] { return seeded.connect(); }, store, prompter);
    QMdiSubWindow* window = frame.mdiArea()->addSubWindow(directories);
    window->setWindowIcon(directories->windowIcon());
    window->showMaximized();
    CDirectoryTreeModel& tree = directories->treeModel();
    using Kind = admin::TreeNode::Kind;
    const std::pair<Kind, qint32> open[] = {{Kind::Domain, seeded.defaultDomain},
                                            {Kind::Group, seeded.system},
                                            {Kind::User, seeded.ann},
                                            {Kind::Directory, seeded.pub},
                                            {Kind::User, seeded.bob}};
    // Each node is found, fetched and expanded in the order listed, so the tree shows these
    // branches open in the picture.
    for (const auto& [kind, id] : open) {
        const QModelIndex index = tree.find(kind, id);
        tree.fetchMore(index);
        directories->tree()->expand(index);
    }
    // The pub directory is left as the current selection when the frame is grabbed.
    directories->select(tree.find(Kind::Directory, seeded.pub));
    ok &= save(frame, dir, QStringLiteral("directories"));

    admin::CEntryAdmin entries(*seeded.db, prompter);
    const std::pair<qint32, const char*> sheets[] = {{seeded.pub, "entry_directory"},
                                                     {seeded.toPub, "entry_link"},
                                                     {seeded.readme, "entry_file"}};
    // Each sheet is saved once per tab, named by its entry kind and the tab's suffix, such as
    // entry_link_security; suffixes map to tabs by position.
    for (const auto& [id, name] : sheets) {
        CEntrySheetDialog sheet(*entries.view(id), {}, {}, &frame);
        auto* pages = sheet.findChild<QTabWidget*>();
        const char* const suffixes[] = {"_general", "_security", "_description"};
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            ok &= save(sheet, dir, QString::fromLatin1(name) + QString::fromLatin1(suffixes[page]));
        }
    }
    // The domain sheet of a domain with texts and rules, every page.
    admin::DomainTexts harbour =
        *admin::CDomainAdmin(*seeded.db, seeded.silent).texts(seeded.harbour);
    harbour.ip = QStringLiteral("192.0.2.80");
    harbour.motd = QStringLiteral("Welcome to the Harbour archive.\nUploads go to /incoming.");
    harbour.textHeader = QStringLiteral("**  Harbour archive: mirrored nightly");
    harbour.textFooter = QStringLiteral("**  Questions to ftp-admin@harbour.example");
    admin::CRuleList rules(seeded.silent);
    // Admit rules are added first, then block rules, and the edit below stores them in that order.
    rules.admit(QStringLiteral("192.168.1.*"));
    rules.admit(QStringLiteral("2001:db8::*"));
    rules.block(QStringLiteral("10.0-127.*.*"));
    rules.block(QStringLiteral("*.*.*.*"));
    admin::CDomainAdmin(*seeded.db, seeded.silent).edit(seeded.harbour, harbour, &rules);
    // The callback passed to the sheet returns false for any texts and rules it is given.
    CDomainSheetDialog domainSheet(
        harbour, seeded.harbour, *seeded.db, prompter,
        [](const admin::DomainTexts&, const admin::CRuleList*) { return false; }, &frame);
    for (int page = 0; page < domainSheet.pages()->count(); ++page) {
        domainSheet.pages()->setCurrentIndex(page);
        // A page made just now lays its texts out once it has its size.
        domainSheet.show();
        QApplication::processEvents();
        // The file name comes from the tab title, lowercased with spaces turned into underscores:
        // a title such as "Welcome Text" gives domain_welcome_text.png.
        ok &= save(domainSheet, dir,
                   QStringLiteral("domain_") +
                       domainSheet.pages()->tabText(page).toLower().replace(u' ', u'_'));
    }
    // The tool dialogs are saved as they open, with their default contents.
    CSecuritySettingsDialog security(&frame);
    ok &= save(security, dir, QStringLiteral("security_settings"));
    CRefreshDirectoryDialog refresh(&frame);
    ok &= save(refresh, dir, QStringLiteral("refresh_directory"));
    CCreateIndexDialog index(&frame);
    ok &= save(index, dir, QStringLiteral("create_index"));
    CAddDescriptionsDialog descriptions(&frame);
    ok &= save(descriptions, dir, QStringLiteral("add_descriptions"));
    // The MDI area is emptied again, so the next caller starts from an empty frame.
    frame.mdiArea()->closeAllSubWindows();
    return ok;
}

// The "Users" and "Groups" windows, the user and group sheets page by page, and the
// "Select ..." dialogs, over a small installation.
bool saveAccountWindows(CMainFrame& frame, settings::CSettingsStore& store,
                        CMessageBoxPrompter& prompter, const QDir& dir)
{
    // Its own fixture, independent of the one the directory pictures used.
    testing::CDirectoryFixture seeded;
    for (const char* login : {"build-bot", "carol", "dave"})
        seeded.addUser(seeded.defaultDomain, QString::fromLatin1(login));
    admin::CGroupAdmin groups(*seeded.db, prompter);
    groups.add(seeded.defaultDomain,
               {QStringLiteral("webmasters"), QStringLiteral("Keep the public pages"),
                std::vector<qint32>{9, 2}});
    groups.add(seeded.harbour, {QStringLiteral("crew"), QStringLiteral("Deck hands"), {}});
    admin::CUserAdmin users(*seeded.db, prompter);
    // A copy of the stored sheet is filled in and written back with edit, so the user sheet opened
    // below reads the new values from the database.
    admin::UserSheet ann = *users.sheet(seeded.ann);
    ann.name = QStringLiteral("Ann Example");
    ann.address1 = QStringLiteral("1 Harbour Road");
    ann.city = QStringLiteral("Portsmouth");
    ann.state = QStringLiteral("HA");
    ann.postal = QStringLiteral("PO1 3LJ");
    ann.country = QStringLiteral("United Kingdom");
    ann.phoneWork = QStringLiteral("+44 23 9200 0000");
    ann.email = QStringLiteral("ann@example.org");
    ann.message = QStringLiteral("Welcome back, Ann.");
    ann.notes = QStringLiteral("Maintains the release archive.");
    ann.downloadRate = 512;
    users.edit(seeded.ann, ann);

    bool ok = true;
    frame.mdiArea()->closeAllSubWindows();
    // Both list windows are created with new and handed to the MDI area by addSubWindow in the
    // loop.
    const std::pair<CAccountListWindow*, const char*> lists[] = {
        {new CUsersWindow(seeded.connect(), store, prompter), "users"},
        {new CGroupsWindow(seeded.connect(), store, prompter), "groups"}};
    for (const auto& [content, name] : lists) {
        QMdiSubWindow* window = frame.mdiArea()->addSubWindow(content);
        window->setWindowIcon(content->windowIcon());
        window->resize(460, 300);
        window->show();
        // Row 1, the second row, is made current so the picture shows a selection; the list needs
        // at least two rows for that index to be valid.
        content->view()->setCurrentIndex(content->model().index(1, 0));
        ok &= save(*window, dir, QString::fromLatin1(name));
    }

    CUserSheetDialog userSheet(*users.sheet(seeded.ann), groups.groupsOf(seeded.defaultDomain),
                               users, prompter, &frame);
    // Page names map to the sheet's tabs by position, as do the group sheet's below.
    const char* const userPages[] = {"connection", "file_limits", "accounting", "login_message",
                                     "notes"};
    for (int page = 0; page < userSheet.tabs()->count(); ++page) {
        userSheet.tabs()->setCurrentIndex(page);
        ok &= save(userSheet, dir,
                   QStringLiteral("user_sheet_") + QString::fromLatin1(userPages[page]));
    }
    // The group's id is looked up by name through SQL, since the add call above does not keep one.
    const qint32 webmasters =
        seeded.valueOf(QStringLiteral("select id from groups where name='webmasters'"));
    CGroupSheetDialog groupSheet(*groups.sheet(webmasters), groups.siteCommands(),
                                 groups.rightsOf(webmasters), groups, prompter, &frame);
    const char* const groupPages[] = {"general", "site_commands"};
    for (int page = 0; page < groupSheet.tabs()->count(); ++page) {
        groupSheet.tabs()->setCurrentIndex(page);
        ok &= save(groupSheet, dir,
                   QStringLiteral("group_sheet_") + QString::fromLatin1(groupPages[page]));
    }

    // Domain rows carry one column and group and user rows two, matching the header counts given
    // for each dialog below.
    std::vector<SelectRow> domainRows, groupRows, userRows;
    for (const admin::DomainRow& domain : admin::CDomainAdmin(*seeded.db, prompter).list())
        domainRows.push_back({domain.id, {domain.texts.name}});
    for (const admin::GroupListRow& group : groups.groupsOf(seeded.defaultDomain))
        groupRows.push_back({group.id, {group.name, group.comment}});
    for (const admin::UserListRow& user : users.usersOf(seeded.defaultDomain))
        userRows.push_back({user.id, {user.login, user.groupName}});
    const std::tuple<const char*, QStringList, std::vector<SelectRow>*, const char*> selects[] = {
        {"Select Domain", {QStringLiteral("Name")}, &domainRows, "select_domain"},
        {"Select Group",
         {QStringLiteral("Name"), QStringLiteral("Comment")},
         &groupRows,
         "select_group"},
        {"Select User",
         {QStringLiteral("Name"), QStringLiteral("Group")},
         &userRows,
         "select_user"}};
    for (const auto& [title, headers, rows, name] : selects) {
        CSelectDialog select(QString::fromLatin1(title), headers, *rows, &frame);
        // The first row is made current so the picture shows a selection.
        select.list()->setCurrentItem(select.list()->topLevelItem(0));
        ok &= save(select, dir, QString::fromLatin1(name));
    }
    frame.mdiArea()->closeAllSubWindows();
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application object exists before the argument check, so usage errors still go through a
    // constructed QApplication.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_screenshots DIR\n");
        // Exit codes: 2 for wrong usage, 1 if any picture failed to save, 0 when all were written.
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // DIR and any missing parent directories are created before the first write.
    QDir().mkpath(dir.path());
    // The settings file and service root live inside this directory, which is removed when main
    // returns.
    QTemporaryDir scratch;
    settings::CSettingsStore store(scratch.filePath(QStringLiteral("Wharfside.conf")));
    engine::CSessionDirectory sessions;
    data::CActivityLog activityLog(nullptr);
    CMessageBoxPrompter prompter;
    prompter.setScripted();
    const CSystemdService::Options service{scratch.filePath(QStringLiteral("root")), {}, {}};

    bool ok = true;
    // The frame is built over the scratch store, the session directory, the activity log, a
    // callback that does nothing and the scratch service options.
    CMainFrame frame({store, sessions, activityLog, [] {}, service, {}}, prompter);
    frame.resize(800, 560);
    // The first picture is taken before any session exists, so the main window is empty.
    ok &= save(frame, dir, QStringLiteral("main_window"));

    // The monitoring windows over live sessions.
    QObject standIn;
    addSessions(sessions, standIn);
    frame.resize(980, 680);
    // Triggering these actions opens the connections and console windows that connectionsWindow()
    // and consoleWindow() return below.
    frame.findChild<QAction*>(QStringLiteral("actionViewConnections"))->trigger();
    frame.findChild<QAction*>(QStringLiteral("actionViewConsole"))->trigger();
    for (const char* text : {"Anon(192.0.2.14): Is there a mirror of the 2023 archive?",
                             "alice: Uploads of the photos are done, thanks!",
                             "build-bot: nightly build 1187 uploaded"})
        sessions.consoleText(QString::fromLatin1(text));
    // Lets the console lines posted above reach their window before the layout and grabs.
    QApplication::processEvents();
    auto* spy = new CSpyWindow(aliceSpy());
    QMdiSubWindow* spyFrame = frame.mdiArea()->addSubWindow(spy);
    spyFrame->setWindowIcon(spy->windowIcon());
    spyFrame->resize(360, 330);
    // Connections sit at the top, 480 by 200, with the console below filling the rest of the
    // viewport but at least 160 high: a viewport 600 high gives a console 400 high; the spy window
    // sits to the right at x 490.
    const QRect area = frame.mdiArea()->viewport()->rect();
    frame.connectionsWindow()->setGeometry(0, 0, 480, 200);
    frame.consoleWindow()->setGeometry(0, 200, 480, std::max(area.height() - 200, 160));
    spyFrame->move(490, 0);
    spyFrame->show();
    // The connections window is made active, so its title bar is drawn as the active one.
    frame.mdiArea()->setActiveSubWindow(frame.connectionsWindow());
    // The whole frame is saved first, then each monitoring window on its own.
    ok &= save(frame, dir, QStringLiteral("monitoring"));
    ok &= save(*frame.connectionsWindow(), dir, QStringLiteral("connections"));
    ok &= save(*frame.consoleWindow(), dir, QStringLiteral("message_console"));
    ok &= save(*spyFrame, dir, QStringLiteral("spy"));
    CMessageDialog message(&frame);
    message.findChild<QLineEdit*>(QStringLiteral("messageText"))
        ->setText(QStringLiteral("The server restarts at 18:00 for maintenance."));
    ok &= save(message, dir, QStringLiteral("send_message"));

    // Created with new and closed right after its picture.
    CSplashWindow* splash = new CSplashWindow;
    ok &= save(*splash, dir, QStringLiteral("splash"));
    splash->close();

    CAboutDialog about(&frame);
    ok &= save(about, dir, QStringLiteral("about"));

    CSettingsDialog settingsDialog(store, prompter, service, &frame);
    auto* pages = settingsDialog.findChild<QTabWidget*>(QStringLiteral("settingsPages"));
    // Named by the tab's own title, so a page added later gets its picture too.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // The tab title loses its & accelerator marks and is lowercased: "&General" would give
        // settings_general.png.
        ok &= save(settingsDialog, dir,
                   QStringLiteral("settings_") + pages->tabText(i).remove(u'&').toLower());
    }

    CAutoRefreshDialog autoRefresh(store, nullptr, &frame);
    ok &= save(autoRefresh, dir, QStringLiteral("auto_refresh"));

    // The progress is opened and given a deep directory path and an item line before the dialog
    // follows it through CProgressRelay.
    tools::CRefreshProgress progress;
    progress.open();
    progress.showDirectory(QStringLiteral("/srv/ftp/alice/photos/2024/holidays/north coast"));
    progress.showItem(QStringLiteral("Adding IMG_20240611_184512.jpg"));
    CRefreshStatusDialog status(CProgressRelay::follow(progress), nullptr, &frame);
    ok &= save(status, dir, QStringLiteral("refresh_status"));

    // The report windows write nothing until OK: an unopened connection does.
    data::CDatabase unopened;
    tools::CReports reports(unopened, prompter);
    const std::pair<tools::ReportKind, const char*> reportWindows[] = {
        {tools::ReportKind::Users, "report_users"},
        {tools::ReportKind::Files, "report_files"},
        {tools::ReportKind::Tree, "report_tree"},
        {tools::ReportKind::Log, "report_log"}};
    for (const auto& [kind, name] : reportWindows) {
        CReportDialog report(kind, reports, prompter, &frame);
        ok &= save(report, dir, QString::fromLatin1(name));
    }
    // Each helper seeds its own installation and leaves the MDI area empty when it returns.
    ok &= saveDirectoryWindows(frame, store, prompter, dir);
    ok &= saveAccountWindows(frame, store, prompter, dir);
    return ok ? 0 : 1;
}
