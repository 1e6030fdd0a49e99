// The entry sheet and the file list's commands: what the sheet lets each kind of entry
// change, the rename rules as the list's Properties... meets them, deleting files with
// and without their host files, and owner, group and bits set on a selection.
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "entry_sheet_dialog.h"
#include "file_list_model.h"
#include "message_box_prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using Kind = admin::TreeNode::Kind;

namespace {

// Goes through the dialog's button box as a user's click would, so whatever the dialog does on OK
// runs; the dialog must have a button box with an OK button.
void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// Each test slot gets a new fixture, prompter and window from init, and cleanup tears them down.
class EntrySheetTest : public QObject {
    Q_OBJECT

private:
    // Recreated for every test, so rows and host files one test adds never reach the next.
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    // Held by value and handed to the window by reference; its texts() collects every message the
    // window shows.
    CMessageBoxPrompter m_prompter;
    std::unique_ptr<CDirectoriesWindow> m_window;

    // Valid only between init and cleanup.
    testing::CDirectoryFixture& fx() { return *m_fixture; }
    // The window with pub's files listed and those named selected.
    void selectFiles(const QStringList& names)
    {
        // The tree loads children only for fetched nodes, so domain, group and user are fetched in
        // that order before pub can be found under ann.
        CDirectoryTreeModel& tree = m_window->treeModel();
        tree.fetchMore(tree.find(Kind::Domain, fx().defaultDomain));
        tree.fetchMore(tree.find(Kind::Group, fx().system));
        tree.fetchMore(tree.find(Kind::User, fx().ann));
        m_window->select(tree.find(Kind::Directory, fx().pub));
        CFileListModel& files = m_window->fileModel();
        // On failure QCOMPARE returns from this helper only; the failure is still recorded against
        // the running test.
        QCOMPARE(files.directory(), fx().pub);
        files.refill(); // rows added since
        QItemSelectionModel* selection = m_window->fileList()->selectionModel();
        // Clears what a previous call selected, since tests call this more than once on the same
        // window.
        selection->clearSelection();
        // Selects whole rows; a listed name with no row is skipped, leaving a smaller selection.
        for (int row = 0; row < files.rowCount(); ++row)
            if (names.contains(files.rowAt(row).name))
                selection->select(files.index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Gives an empty string when no row has this id, which lets a test see that a row was deleted.
    QString nameOf(qint32 id)
    {
        data::CDBFile row(*fx().db);
        return row.openById(id) ? row.m_Name : QString();
    }
    // What the tests read back of a row.
    struct Stored {
        QString title;
        qint32 userId = 0, groupId = 0;
        // Nine flags in the order user, group, other, each as read, write, execute, so index 7 is
        // m_OtherWrite.
        data::PermissionBits bits{};
    };
    Stored row(qint32 id)
    {
        data::CDBFile row(*fx().db);
        row.openById(id);
        return {row.m_Title,
                row.m_UserID,
                row.m_GroupID,
                {row.m_UserRead, row.m_UserWrite, row.m_UserExecute, row.m_GroupRead,
                 row.m_GroupWrite, row.m_GroupExecute, row.m_OtherRead, row.m_OtherWrite,
                 row.m_OtherExecute}};
    }

private slots:
    // The second argument lets the window open further connections; the lambda captures this,
    // which stays valid because cleanup destroys the window first.
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        // Scripted before the window receives it, so questions take the preset answers.
        m_prompter.setScripted();
        m_window = std::make_unique<CDirectoriesWindow>(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        m_window->show();
    }
    void cleanup()
    {
        // The window goes before the fixture whose connection and settings it was built on.
        m_window.reset();
        m_fixture.reset();
    }

    // Root, directory, link and file: what each kind shows and lets change.
    void theTypeDecidesWhatTheSheetEdits()
    {
        admin::CEntryAdmin entries(*fx().db, m_prompter);
        // One row per kind: root allows no edits, a directory allows name and path, a link and a
        // file allow only the name.
        const struct {
            qint32 id;
            const char* caption;
            const char* pathLabel;
            bool nameEditable, pathEditable;
            QString pathShown;
        } kinds[] = {
            {fx().annRoot, "Root (/)", "&Path", false, false, QString()},
            {fx().pub, "pub", "&Path", true, true, fx().hostPathOf(fx().pub)},
            {fx().toPub, "to-pub", "Link to:", true, false, QStringLiteral("ann:/pub")},
            {fx().readme, "readme.txt", "&Path", true, false, QString()},
        };
        for (const auto& kind : kinds) {
            CEntrySheetDialog sheet(*entries.view(kind.id), {}, {});
            QCOMPARE(sheet.windowTitle(), QString::fromLatin1(kind.caption));
            auto* path = sheet.findChild<QLineEdit*>("entryPath");
            QCOMPARE(sheet.findChild<QLineEdit*>("entryName")->isEnabled(), kind.nameEditable);
            QCOMPARE(path->isEnabled(), kind.pathEditable);
            QCOMPARE(sheet.findChild<QPushButton*>("entryBrowse")->isEnabled(), kind.pathEditable);
            QCOMPARE(path->text(), kind.pathShown);
            // The path field's label changes with the kind: a link shows "Link to:" where the
            // others show "&Path".
            bool labelled = false;
            for (const QLabel* label : sheet.findChildren<QLabel*>())
                labelled |= label->text() == QString::fromLatin1(kind.pathLabel);
            QVERIFY2(labelled, kind.caption);
        }
        // "..." takes the chosen folder and proposes its last name.
        CEntrySheetDialog sheet(*entries.view(fx().pub), {}, {});
        // Replaces the folder dialog; the returned path keeps its trailing slash.
        sheet.setDirectoryChooser([](QWidget*) { return QStringLiteral("/srv/ftp/music/"); });
        sheet.browse();
        QCOMPARE(sheet.sheet().path, QStringLiteral("/srv/ftp/music/"));
        // The proposed name is the last non-empty segment, "music", despite the trailing slash.
        QCOMPARE(sheet.sheet().name, QStringLiteral("music"));
        // "/" has no last segment, so the name falls back to "Root".
        QCOMPARE(CEntrySheetDialog::nameForPath(QStringLiteral("/")), QStringLiteral("Root"));
    }

    void renameRulesFromTheFileList_data()
    {
        // An empty message means the rename needs no message and succeeds.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("forbidden") << "bad?name"
                                   << "Invalid file name"
                                   << "readme.txt";
        QTest::newRow("taken") << "notes.txt"
                               << "Unable to rename.  An entry by this name exists."
                               << "readme.txt";
        QTest::newRow("free") << "README.md"
                              << ""
                              << "README.md";
    }
    // A refused name writes nothing and the host file keeps its name; a free one renames
    // the host file with the row.
    void renameRulesFromTheFileList()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        const QString hostDir = fx().hostPathOf(fx().pub);
        selectFiles({"readme.txt"});
        // Registered before the trigger, because the sheet is modal and trigger() returns only
        // after it closes.
        testing::whenModalOpens([&](QDialog& sheet) {
            sheet.findChild<QLineEdit*>("entryName")->setText(typed);
            sheet.findChild<QLineEdit*>("entryTitle")->setText(QStringLiteral("changed"));
            pressOk(sheet);
        });
        m_window->findChild<QAction*>("actionFileProperties")->trigger();
        QCOMPARE(m_prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(nameOf(fx().readme), stored);
        // A refused name discards the whole sheet, so the title typed with it is lost too and the
        // stored title stays "Read me first".
        QCOMPARE(row(fx().readme).title,
                 message.isEmpty() ? QStringLiteral("changed") : QStringLiteral("Read me first"));
        QVERIFY(QFileInfo::exists(hostDir + u'/' + stored));
        // The old host file survives only when the rename is refused.
        QCOMPARE(QFileInfo::exists(hostDir + QStringLiteral("/readme.txt")), !message.isEmpty());
        QVERIFY(m_window->fileModel().index(0, 0).isValid()); // refilled
    }

    void deletingFilesWithAndWithoutTheirHostFiles()
    {
        const QString hostDir = fx().hostPathOf(fx().pub);
        // False deletes only the rows; true also removes the host files. The second argument of
        // presetAnswer carries that choice.
        for (const bool physical : {false, true}) {
            // Recreated on each pass, because the previous pass deleted both rows.
            fx().file(fx().pub, QStringLiteral("a.txt"), 1, "2024-01-01T00:00:00", {});
            fx().file(fx().pub, QStringLiteral("b.txt"), 1, "2024-01-01T00:00:00", {});
            selectFiles({"a.txt", "b.txt"});
            m_prompter.presetAnswer(data::IPrompter::Answer::Ok, physical);
            m_window->findChild<QAction*>("actionFileDelete")->trigger();
            QCOMPARE(m_prompter.texts().last(), QStringLiteral("Delete file(s)."));
            QCOMPARE(
                fx().count(QStringLiteral("parent=? and name in ('a.txt','b.txt')"), {fx().pub}),
                0);
            QCOMPARE(QFileInfo::exists(hostDir + QStringLiteral("/a.txt")), !physical);
            QCOMPARE(QFileInfo::exists(hostDir + QStringLiteral("/b.txt")), !physical);
            // Only the rows go: pub still lists its three other entries.
            QCOMPARE(m_window->fileModel().rowCount(), 3);
            // Removes host files left by the row-only pass, so the next pass starts without them.
            QFile::remove(hostDir + QStringLiteral("/a.txt"));
            QFile::remove(hostDir + QStringLiteral("/b.txt"));
        }
        // Cancel deletes nothing.
        selectFiles({"notes.txt"});
        // The host-file flag is set, yet Cancel still removes nothing.
        m_prompter.presetAnswer(data::IPrompter::Answer::Cancel, true);
        m_window->findChild<QAction*>("actionFileDelete")->trigger();
        QCOMPARE(nameOf(fx().notes), QStringLiteral("notes.txt"));
    }

    // Only the bits whose boxes are not grey change, on every selected file.
    void securityOwnerAndGroupOnASelection()
    {
        const data::PermissionBits before = row(fx().readme).bits;
        // Other-write starts off on readme, and notes has identical bits, so one expected set
        // serves both files.
        QVERIFY(!before[7]);
        QCOMPARE(row(fx().notes).bits, before);
        selectFiles({"readme.txt", "notes.txt"});
        testing::whenModalOpens([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Security Settings"));
            // With two files selected, every box starts grey, meaning leave this bit as it is.
            for (const QCheckBox* box : dialog.findChildren<QCheckBox*>())
                QCOMPARE(box->checkState(), Qt::PartiallyChecked);
            // Only other-write is set; every other bit keeps its stored value.
            dialog.findChild<QCheckBox*>("securityBit7")->setCheckState(Qt::Checked);
            pressOk(dialog);
        });
        m_window->findChild<QAction*>("actionFileSetSecurity")->trigger();
        for (const qint32 id : {fx().readme, fx().notes}) {
            data::PermissionBits expected = before;
            expected[7] = true;
            QCOMPARE(row(id).bits, expected);
        }
        // archive was not selected, so its bits stay as they were.
        QVERIFY(!row(fx().archive).bits[7]);

        selectFiles({"readme.txt", "notes.txt"});
        testing::whenModalOpens([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Select User"));
            auto* list = dialog.findChild<QListWidget*>("selectList");
            // Picks bob by exact text; value(0) yields null when no item matches.
            list->setCurrentItem(list->findItems(QStringLiteral("bob"), Qt::MatchExactly).value(0));
            pressOk(dialog);
        });
        m_window->findChild<QAction*>("actionFileSetUser")->trigger();
        QCOMPARE(row(fx().readme).userId, fx().bob);
        QCOMPARE(row(fx().notes).userId, fx().bob);
        QCOMPARE(row(fx().archive).userId, fx().ann);

        // A group list without a choice changes nothing.
        const qint32 groupBefore = row(fx().readme).groupId;
        // The dialog is accepted without choosing a group, and readme's group stays as it was.
        testing::whenModalOpens([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Group"));
            pressOk(dialog);
        });
        m_window->findChild<QAction*>("actionFileSetGroup")->trigger();
        QCOMPARE(row(fx().readme).groupId, groupBefore);
        // No step of this test, neither the security, user nor group change, produced a message.
        QVERIFY(m_prompter.texts().isEmpty());
    }
};

// Builds the application and runs each private slot between init and cleanup.
QTEST_MAIN(EntrySheetTest)
#include "entry_sheet_test.moc"
