// The "Users" window: every user of every domain, sorted by header with reverse, the
// column widths kept, and adding, editing and deleting through its keys and menu with
// preset answers.
#include "account_list_windows.h"
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "settings_store.h"
#include "status_clock.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using Answer = data::IPrompter::Answer;
using Kind = admin::TreeNode::Kind;

namespace {

// Clicks the OK button of the dialog's button box, as a user would.
void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Makes the first exact first-column match current. Unlike the sheet test's helper, it does not
// check that a row was found.
void pick(QDialog& dialog, const QString& text)
{
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("selectList"));
    list->setCurrentItem(list->findItems(text, Qt::MatchExactly).value(0));
}

} // namespace

// Tests build either a standalone Users window through open() or a whole main frame through
// frameWith. The prompter records messages and gives preset answers.
class UsersWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    CMessageBoxPrompter m_prompter;
    // Built by open() and reset in cleanup before the fixture, since it was made on the fixture's
    // connection and settings store.
    std::unique_ptr<CUsersWindow> m_window;

    // Together with the activity log and the temporary root, used only to build the ConsoleServer
    // in frameWith.
    engine::CSessionDirectory m_sessions;
    data::CActivityLog m_activityLog{nullptr};
    QTemporaryDir m_root;

    testing::CDirectoryFixture& fx() { return *m_fixture; }

    // The main window on the fixture's database, with the Directories window and `list`
    // (the "Users" or "Groups" item of the View menu) open.
    std::unique_ptr<CMainFrame> frameWith(const char* list)
    {
        settings::CSettingsStore& store = fx().settings.store();
        store.write(settings::key::Database, fx().database.dsn());
        store.write(settings::key::DBLogin, fx().database.login());
        store.write(settings::key::DBPassword, fx().database.password());
        auto frame = std::make_unique<CMainFrame>(
            ConsoleServer{store, m_sessions, m_activityLog, [] {}, {m_root.path(), {}, {}}, {}},
            m_prompter);
        frame->show();
        frame->findChild<QAction*>(list)->trigger();
        frame->findChild<QAction*>("actionViewDomains")->trigger();
        return frame;
    }
    void open()
    {
        // A new connection from the fixture each time. Column widths are read from and written to
        // the fixture's settings store.
        m_window =
            std::make_unique<CUsersWindow>(fx().connect(), fx().settings.store(), m_prompter);
        m_window->show();
    }
    // The rows as "login@domain", top to bottom.
    QStringList rows() const
    {
        const CAccountListModel& model = m_window->model();
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, 0).data().toString() + u'@' +
                         model.index(row, 1).data().toString();
        return shown;
    }
    void key(int key) { QTest::keyClick(m_window->view(), static_cast<Qt::Key>(key)); }
    // The column name "last on" holds a space, so it is quoted in the SQL. The time is parsed from
    // ISO text.
    void setLastOn(qint32 user, const char* when)
    {
        fx().db->execute(QStringLiteral("update users set \"last on\"=? where id=?"),
                         {QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate), user});
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
    }
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // Names and domains without regard to case, Last On by time; the same header again
    // reverses, another sorts ascending.
    void headersSortAndReverse()
    {
        const qint32 apple = fx().addDomain(QStringLiteral("apple"));
        Q_UNUSED(apple);
        // Three different Last On times give a known order: bob, then carl, then ann.
        setLastOn(fx().ann, "2025-03-01T10:00:00");
        setLastOn(fx().bob, "2024-12-31T23:00:00");
        setLastOn(fx().carl, "2025-01-15T08:00:00");
        open();
        // Checks the model's consistency with QtTest failures while the sorts below move rows.
        QAbstractItemModelTester tester(&m_window->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(rows().size(), 6);
        QCOMPARE(m_window->model().headerData(2, Qt::Horizontal).toString(), "Last On");
        const int annRow = m_window->model().rowOf(fx().ann);
        QCOMPARE(m_window->model().index(annRow, 2).data().toString(),
                 lastOnText(QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate)));

        QHeaderView* header = m_window->view()->header();
        // carl is selected before sorting, to check that the selection moves with its row.
        m_window->selectId(fx().carl);
        // By domain: apple comes before Default, and the Harbour rows sort last.
        header->sectionClicked(1);
        QCOMPARE(rows().mid(0, 1), QStringList{"anonymous@apple"});
        QCOMPARE(rows().mid(4), (QStringList{"anonymous@Harbour", "carl@Harbour"}));
        QCOMPARE(m_window->selectedId(), fx().carl); // the selection follows its row
        // By login: "ann" comes before "anonymous", and the three anonymous rows follow in domain
        // order.
        header->sectionClicked(0);
        QCOMPARE(rows(), (QStringList{"ann@Default", "anonymous@apple", "anonymous@Default",
                                      "anonymous@Harbour", "bob@Default", "carl@Harbour"}));
        // Clicking the same header again reverses the order.
        header->sectionClicked(0);
        QCOMPARE(rows().first(), QStringLiteral("carl@Harbour"));
        QCOMPARE(rows().last(), QStringLiteral("ann@Default"));
        // The built-in users were made with their domains: later than every time set here.
        header->sectionClicked(2);
        QCOMPARE(rows().mid(0, 3), (QStringList{"bob@Default", "carl@Harbour", "ann@Default"}));
        // A second click on Last On reverses it, leaving bob last and reversed() set.
        header->sectionClicked(2);
        QCOMPARE(rows().last(), QStringLiteral("bob@Default"));
        QVERIFY(m_window->model().reversed());
    }

    void columnWidthsAreKept()
    {
        settings::CSettingsStore& store = fx().settings.store();
        // UserInfo1 holds column 1's width, so setting it before open must set that column to 150.
        store.write(settings::key::UserInfo1, 150);
        open();
        QCOMPARE(m_window->view()->header()->sectionSize(1), 150);
        m_window->view()->header()->resizeSection(0, 123);
        // Closing writes the widths back, so column 0's 123 lands in UserInfo0.
        m_window->close();
        QCOMPARE(store.read(settings::key::UserInfo0), 123);
    }

    // Insert asks for the domain and group, then the sheet; the row and the news follow.
    void insertAddsAUser()
    {
        open();
        // The new user is reported through userAdded, whose first argument carries the
        // UserListRow.
        QSignalSpy added(m_window.get(), &CUsersWindow::userAdded);
        testing::whenModalOpens([](QDialog& domains) {
            pick(domains, QStringLiteral("Harbour"));
            testing::whenModalOpens([](QDialog& groups) {
                pick(groups, QStringLiteral("system"));
                testing::whenModalOpens([](QDialog& sheet) {
                    sheet.findChild<QLineEdit*>(QStringLiteral("userLogin"))->setText("Dora");
                    pressOk(sheet);
                });
                pressOk(groups);
            });
            pressOk(domains);
        });
        // Insert opens the domain dialog, then the group dialog, then the sheet. The handlers are
        // nested in that order.
        key(Qt::Key_Insert);
        QCOMPARE(added.size(), 1);
        const auto row = added.first().first().value<admin::UserListRow>();
        QCOMPARE(row.login, QStringLiteral("dora"));
        QCOMPARE(m_window->selectedId(), row.id);
        // The new row is the last one and is selected; "Dora" is stored as "dora".
        QCOMPARE(rows().last(), QStringLiteral("dora@Harbour"));
    }

    // Enter opens the sheet of the selected row; the row shows the login stored.
    void enterEditsTheSelectedUser()
    {
        open();
        m_window->selectId(fx().bob);
        testing::whenModalOpens([](QDialog& sheet) {
            QCOMPARE(sheet.windowTitle(), QStringLiteral("User Settings"));
            sheet.findChild<QLineEdit*>(QStringLiteral("userLogin"))->setText("Robert Jones");
            pressOk(sheet);
        });
        // Return opens the sheet of the selected row, bob's. "Robert Jones" is stored and shown as
        // "robert".
        key(Qt::Key_Return);
        QCOMPARE(m_window->model().index(m_window->model().rowOf(fx().bob), 0).data(),
                 QVariant(QStringLiteral("robert")));
    }

    // Delete asks first; "anonymous" stays; a deleted user's entries go, host files stay.
    void deleteAsksAndKeepsAnonymous()
    {
        open();
        const int before = m_window->model().rowCount();
        m_window->selectId(fx().ann);
        // The answer is preset before the key, because the question is asked while Delete is
        // handled.
        m_prompter.presetAnswer(Answer::No);
        key(Qt::Key_Delete);
        QCOMPARE(m_window->model().rowCount(), before);
        // With No, the row stays, and bob's... ann's rows matching userid=? remain too.
        QVERIFY(fx().count(QStringLiteral("userid=?"), {fx().ann}) > 0);

        m_prompter.presetAnswer(Answer::Yes);
        const QString readme = fx().hostPathOf(fx().pub) + QStringLiteral("/readme.txt");
        // The context menu's Delete asks the same deleteQuestion as the key.
        m_window->contextMenu()->findChild<QAction*>("actionUserDelete")->trigger();
        QCOMPARE(m_prompter.texts().last(), admin::CUserAdmin::deleteQuestion());
        QCOMPARE(m_window->model().rowOf(fx().ann), -1);
        QCOMPARE(fx().count(QStringLiteral("userid=?"), {fx().ann}), 0);
        // The host file under pub is still there after ann is deleted.
        QVERIFY(QFileInfo::exists(readme));

        const qint32 anonymous = fx().valueOf(
            QStringLiteral("select id from users where login='anonymous' and domain=?"),
            {fx().harbour});
        m_window->selectId(anonymous);
        m_prompter.presetAnswer(Answer::Yes);
        // Even with Yes, deleting an anonymous user only shows anonymousFromList, and the row
        // stays.
        key(Qt::Key_Delete);
        QCOMPARE(m_prompter.texts().last(), admin::CUserAdmin::anonymousFromList());
        QVERIFY(m_window->model().rowOf(anonymous) >= 0);
    }

    void contextMenuItems()
    {
        open();
        // Each call builds a fresh menu and collects its titles and whether every action is
        // enabled.
        const auto titles = [this] {
            QStringList texts;
            bool enabled = true;
            const std::unique_ptr<QMenu> menu = m_window->contextMenu();
            for (const QAction* action : menu->actions()) {
                texts << action->text();
                enabled = enabled && action->isEnabled();
            }
            return std::pair{texts, enabled};
        };
        QCOMPARE(titles().first, (QStringList{"&Properties...", "&Root Properties...", "&Delete"}));
        // With nothing selected, at least one item is disabled.
        QVERIFY(!titles().second); // nothing selected
        m_window->selectId(fx().bob);
        QVERIFY(titles().second);
    }

    // Add › User... is always there: with a group selected in the active Directories
    // window it adds to that group at once, elsewhere it asks for the domain first. The
    // open windows show the new user.
    void addMenuFollowsTheActiveWindow()
    {
        // A frame with the Users window open and the Directories window active.
        const auto frame = frameWith("actionViewUsers");
        QAction* addUser = frame->findChild<QAction*>("actionAddUser");
        QVERIFY(addUser->isEnabled());
        CDirectoriesWindow* directories = frame->directoriesWindow();
        CDirectoryTreeModel& tree = directories->treeModel();
        // The tree fetches its children on demand, so Harbour is fetched before its group can be
        // found, and the group before it is selected.
        tree.fetchMore(tree.find(Kind::Domain, fx().harbour));
        const QModelIndex harbourSystem = tree.find(Kind::Group, fx().groupOf(fx().harbour));
        tree.fetchMore(harbourSystem);
        directories->select(harbourSystem);

        // With a group selected, Add User goes straight to the sheet, so only a sheet handler is
        // set.
        testing::whenModalOpens([](QDialog& sheet) {
            QCOMPARE(sheet.windowTitle(), QStringLiteral("User Settings"));
            sheet.findChild<QLineEdit*>(QStringLiteral("userLogin"))->setText("finn");
            pressOk(sheet);
        });
        addUser->trigger();
        const qint32 finn = fx().valueOf(
            QStringLiteral("select id from users where login='finn' and domain=?"), {fx().harbour});
        QVERIFY(finn != 0);
        // The new user shows both in the tree and in the Users window.
        QVERIFY(tree.find(Kind::User, finn).isValid());
        QVERIFY(frame->usersWindow()->model().rowOf(finn) >= 0);

        // Anywhere else: the domain is chosen first.
        frame->mdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(frame->usersWindow()->parentWidget()));
        testing::whenModalOpens([](QDialog& domains) {
            QCOMPARE(domains.windowTitle(), QStringLiteral("Select Domain"));
            domains.reject();
        });
        addUser->trigger();
        // Rejecting the domain dialog adds nothing and shows no message.
        QVERIFY(m_prompter.texts().isEmpty());

        // A user added in the "Users" window appears in the tree.
        testing::whenModalOpens([](QDialog& domains) {
            pick(domains, QStringLiteral("Harbour"));
            testing::whenModalOpens([](QDialog& groups) {
                pick(groups, QStringLiteral("system"));
                testing::whenModalOpens([](QDialog& sheet) {
                    sheet.findChild<QLineEdit*>(QStringLiteral("userLogin"))->setText("gus");
                    pressOk(sheet);
                });
                pressOk(groups);
            });
            pressOk(domains);
        });
        // Adding from the Users window also puts gus into the Directories tree.
        frame->usersWindow()->add();
        const qint32 gus = fx().valueOf(QStringLiteral("select id from users where login='gus'"));
        QVERIFY(tree.find(Kind::User, gus).isValid());
        QVERIFY(frame->usersWindow()->model().rowOf(gus) >= 0);
    }
};

QTEST_MAIN(UsersWindowTest)
#include "users_window_test.moc"
