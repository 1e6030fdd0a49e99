// The "Groups" window: every group of every domain, sorted by header with reverse,
// adding and editing through it, and the two ways of deleting a group: from this list
// (users and entries move to "system") and from the tree (only users move).
#include "account_list_windows.h"
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "group_admin.h"
#include "main_frame.h"
#include "message_box_prompter.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using Answer = data::IPrompter::Answer;
using Kind = admin::TreeNode::Kind;

namespace {

// Clicks OK on the first button box in the dialog. The dialog must have one with an OK button.
void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class GroupsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    CMessageBoxPrompter m_prompter;
    // Created by open(). In cleanup it is reset before the fixture, so the window goes while the
    // database it was connected to still exists.
    std::unique_ptr<CGroupsWindow> m_window;
    // Id of "web", which addWeb sets again in every init.
    qint32 m_web = 0;

    // Sessions, activity log and root directory exist only to build the ConsoleServer in
    // frameWith.
    engine::CSessionDirectory m_sessions;
    data::CActivityLog m_activityLog{nullptr};
    QTemporaryDir m_root;

    testing::CDirectoryFixture& fx() { return *m_fixture; }

    // The main window on the fixture's database, with the Directories window and `list`
    // (the "Users" or "Groups" item of the View menu) open.
    std::unique_ptr<CMainFrame> frameWith(const char* list)
    {
        // The database location and credentials are written into the settings store so the main
        // frame opens the fixture's own database.
        settings::CSettingsStore& store = fx().settings.store();
        store.write(settings::key::Database, fx().database.dsn());
        store.write(settings::key::DBLogin, fx().database.login());
        store.write(settings::key::DBPassword, fx().database.password());
        auto frame = std::make_unique<CMainFrame>(
            ConsoleServer{store, m_sessions, m_activityLog, [] {}, {m_root.path(), {}, {}}, {}},
            m_prompter);
        frame->show();
        // The list window is opened first, then the Directories window.
        frame->findChild<QAction*>(list)->trigger();
        frame->findChild<QAction*>("actionViewDomains")->trigger();
        return frame;
    }
    void open()
    {
        // Each call builds a new window on a new connection from the fixture.
        m_window =
            std::make_unique<CGroupsWindow>(fx().connect(), fx().settings.store(), m_prompter);
        m_window->show();
    }
    // "web" with ann as its member and pub's entries carrying it.
    void addWeb()
    {
        // Setup goes through fx().silent, so m_prompter.texts() holds only the test's own
        // messages.
        admin::CGroupAdmin groups(*fx().db, fx().silent);
        m_web =
            *groups.add(fx().defaultDomain, {QStringLiteral("web"), QStringLiteral("Pages"), {}});
        QVERIFY(admin::CUserAdmin(*fx().db, fx().silent).moveToGroup(fx().ann, m_web));
        // pub and its direct children get "web" as their group. This gives the delete tests
        // entries that carry the group.
        fx().db->execute(QStringLiteral("update files set groupid=? where parent=? or id=?"),
                         {m_web, fx().pub, fx().pub});
    }
    // "group" is quoted because it is an SQL keyword. The count is the number of users whose group
    // is the given id.
    int usersIn(qint32 group)
    {
        return fx().valueOf(QStringLiteral("select count(*) from users where \"group\"=?"),
                            {group});
    }
    // Reads the shown text of one column, row by row, in the model's current sort order.
    QStringList column(int column) const
    {
        QStringList shown;
        for (int row = 0; row < m_window->model().rowCount(); ++row)
            shown << m_window->model().index(row, column).data().toString();
        return shown;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
        // Every test starts with "web" added, ann as its member, and pub's entries carrying it.
        addWeb();
    }
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    void headersSortAndReverse()
    {
        // Four rows in all: "system" in each of the two domains, "web", and "crew" in harbour.
        admin::CGroupAdmin groups(*fx().db, fx().silent);
        groups.add(fx().harbour, {QStringLiteral("Crew"), QStringLiteral("deck hands"), {}});
        open();
        QCOMPARE(m_window->model().headerData(2, Qt::Horizontal).toString(), "Comment");
        QHeaderView* header = m_window->view()->header();
        header->sectionClicked(2);
        // "deck hands" sorts before "Pages", so the comparison ignores case; by raw code points,
        // "P" would come first. The two groups without a comment lead. A second click on the same
        // header reverses the order.
        QCOMPARE(column(2), (QStringList{"", "", "deck hands", "Pages"}));
        header->sectionClicked(2);
        QCOMPARE(column(2).first(), QStringLiteral("Pages"));
        header->sectionClicked(0);
        QCOMPARE(column(0), (QStringList{"crew", "system", "system", "web"}));
        header->sectionClicked(0);
        QCOMPARE(column(0).first(), QStringLiteral("web"));
    }

    void columnWidthsAreKept()
    {
        // GroupInfo0 holds the width of column 0 and is applied on open. Closing the window writes
        // each width back, here GroupInfo1 as 111.
        fx().settings.store().write(settings::key::GroupInfo0, 170);
        open();
        QCOMPARE(m_window->view()->header()->sectionSize(0), 170);
        m_window->view()->header()->resizeSection(1, 111);
        m_window->close();
        QCOMPARE(fx().settings.store().read(settings::key::GroupInfo1), 111);
    }

    // Insert: a domain, then the sheet; a double click edits the name and comment.
    void addAndEdit()
    {
        open();
        // Insert opens Select Domain first. The sheet's handler is registered inside it, before OK
        // is pressed on the domain dialog, because the sheet opens only after that dialog is
        // accepted.
        testing::whenModalOpens([](QDialog& domains) {
            QCOMPARE(domains.windowTitle(), QStringLiteral("Select Domain"));
            testing::whenModalOpens([](QDialog& sheet) {
                QCOMPARE(sheet.windowTitle(), QStringLiteral("Group Settings"));
                sheet.findChild<QLineEdit*>(QStringLiteral("groupName"))->setText("Sales Team");
                pressOk(sheet);
            });
            pressOk(domains); // the first domain is selected
        });
        QTest::keyClick(m_window->view(), Qt::Key_Insert);
        // "Sales Team" is stored as "sales", and the window selects the new row.
        const qint32 sales =
            fx().valueOf(QStringLiteral("select id from groups where name='sales'"));
        QVERIFY(sales != 0);
        QCOMPARE(m_window->selectedId(), sales);

        testing::whenModalOpens([](QDialog& sheet) {
            sheet.findChild<QLineEdit*>(QStringLiteral("groupName"))->setText("Buyers");
            sheet.findChild<QLineEdit*>(QStringLiteral("groupComment"))->setText("they buy");
            pressOk(sheet);
        });
        // rowOf gives -1 for an id that is not listed.
        const QModelIndex row = m_window->model().index(m_window->model().rowOf(sales), 0);
        // The view's doubleClicked signal is emitted directly, which opens the sheet for that row.
        emit m_window->view()->doubleClicked(row);
        QCOMPARE(row.data().toString(), QStringLiteral("buyers"));
        QCOMPARE(row.siblingAtColumn(2).data().toString(), QStringLiteral("they buy"));
    }

    // From the list: OK/Cancel; users and entries both move to "system".
    void deletingFromTheListMovesUsersAndEntries()
    {
        open();
        m_window->selectId(m_web);
        // With Cancel the question is asked but nothing changes: the row stays and ann is still a
        // member.
        m_prompter.presetAnswer(Answer::Cancel);
        QTest::keyClick(m_window->view(), Qt::Key_Delete);
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::listDeleteQuestion());
        QVERIFY(m_window->model().rowOf(m_web) >= 0);
        QCOMPARE(usersIn(m_web), 1);

        m_prompter.presetAnswer(Answer::Ok);
        // The delete action is reached through the context menu this time. With OK, the row goes,
        // ann leaves the group, and no entry keeps it.
        m_window->contextMenu()->findChild<QAction*>("actionGroupDelete")->trigger();
        QCOMPARE(m_window->model().rowOf(m_web), -1);
        QCOMPARE(usersIn(m_web), 0);
        QCOMPARE(fx().count(QStringLiteral("groupid=?"), {m_web}), 0);

        // Deleting "system" from the list is refused with systemFromList, even though OK was
        // preset, and its row stays.
        m_window->selectId(fx().system);
        m_prompter.presetAnswer(Answer::Ok);
        QTest::keyClick(m_window->view(), Qt::Key_Delete);
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::systemFromList());
        QVERIFY(m_window->model().rowOf(fx().system) >= 0);
    }

    // From the tree: "system" refused first, then Yes/No; entries keep the group.
    void deletingFromTheTreeMovesOnlyUsers()
    {
        // The tree window gets one connection, plus a factory it can call for more.
        CDirectoriesWindow tree(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        CDirectoryTreeModel& model = tree.treeModel();
        // Loads the default domain's children, so its group nodes exist for find().
        model.fetchMore(model.find(Kind::Domain, fx().defaultDomain));
        tree.select(model.find(Kind::Group, fx().system));
        // "system" is refused with systemFromTree before any question is asked.
        tree.deleteNode();
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::systemFromTree());

        tree.select(model.find(Kind::Group, m_web));
        // No leaves ann in "web". Yes moves ann out, but the entries still carry the group id
        // afterwards.
        m_prompter.presetAnswer(Answer::No);
        tree.deleteNode();
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::treeDeleteQuestion());
        QCOMPARE(usersIn(m_web), 1);
        m_prompter.presetAnswer(Answer::Yes);
        tree.deleteNode();
        QCOMPARE(usersIn(m_web), 0);
        QVERIFY(fx().count(QStringLiteral("groupid=?"), {m_web}) > 0);
    }

    // Add › Group... with a domain selected in the active Directories window adds to it
    // at once; the "Groups" window and the tree both show the group.
    void addMenuFollowsTheActiveWindow()
    {
        // The frame opens with both the Groups window and the Directories window.
        const auto frame = frameWith("actionViewGroups");
        QAction* addGroup = frame->findChild<QAction*>("actionAddGroup");
        QVERIFY(addGroup->isEnabled());
        CDirectoriesWindow* directories = frame->directoriesWindow();
        CDirectoryTreeModel& tree = directories->treeModel();
        const QModelIndex harbour = tree.find(Kind::Domain, fx().harbour);
        // With harbour's node loaded and selected, Add › Group opens the sheet directly, with no
        // domain dialog, and adds the group to harbour.
        tree.fetchMore(harbour);
        directories->select(harbour);
        testing::whenModalOpens([](QDialog& sheet) {
            QCOMPARE(sheet.windowTitle(), QStringLiteral("Group Settings"));
            sheet.findChild<QLineEdit*>(QStringLiteral("groupName"))->setText("pilots");
            pressOk(sheet);
        });
        addGroup->trigger();
        const qint32 pilots =
            fx().valueOf(QStringLiteral("select id from groups where name='pilots' and domain=?"),
                         {fx().harbour});
        QVERIFY(pilots != 0);
        // The new group appears both as a tree node and as a row of the Groups window.
        QVERIFY(tree.find(Kind::Group, pilots).isValid());
        QVERIFY(frame->groupsWindow()->model().rowOf(pilots) >= 0);

        // A group node's sheet from the tree renames the node.
        directories->select(tree.find(Kind::Group, pilots));
        testing::whenModalOpens([](QDialog& sheet) {
            sheet.findChild<QLineEdit*>(QStringLiteral("groupName"))->setText("Captains");
            pressOk(sheet);
        });
        // accountProperties opens the group's sheet. After OK the node shows the stored,
        // lowercased name "captains".
        directories->accountProperties();
        QCOMPARE(tree.find(Kind::Group, pilots).data().toString(), QStringLiteral("captains"));

        // Elsewhere the domain is chosen first.
        frame->mdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(frame->groupsWindow()->parentWidget()));
        // With the Groups window active, the domain must be chosen first. The dialog is rejected,
        // so no group is added.
        testing::whenModalOpens([](QDialog& domains) {
            QCOMPARE(domains.windowTitle(), QStringLiteral("Select Domain"));
            domains.reject();
        });
        addGroup->trigger();
    }
};

// Creates the application, runs every private slot of GroupsWindowTest, and returns the failure
// count as the exit status.
QTEST_MAIN(GroupsWindowTest)
#include "groups_window_test.moc"
