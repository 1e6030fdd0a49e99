// The Directories window: the tree read a level at a time, the file list of the
// selected directory with its sort keys, and the window inside the main window.
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "file_list_model.h"
#include "group_admin.h"
#include "main_frame.h"
#include "message_box_prompter.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using admin::FileSortKey;
using Kind = admin::TreeNode::Kind;

// Lets QVariant hold FileSortKey, which the data table of sortKeysAndReverse needs for
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(admin::FileSortKey)

namespace {

// Collects the column-0 text of each row under the parent, where an invalid parent means the top
// level. It lists only rows already read: a node that has not been fetched counts no rows.
QStringList texts(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

// Returns the first child whose column-0 text equals the text, or an invalid index when none does;
// expandPath and the tests treat the invalid index as "not found".
QModelIndex child(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == text)
            return model.index(row, 0, parent);
    return {};
}

// A menu's items as "text" or, disabled, "(text)".
QStringList itemsOf(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions())
        items << (action->isEnabled() ? action->text() : u'(' + action->text() + u')');
    return items;
}

// The entry sheet of a new entry, accepted as proposed or with another path and name.
void acceptSheet(const QString& path = {}, const QString& name = {})
{
    // whenModalOpens polls for the dialog, so this must be called before the action whose exec()
    // opens the sheet. The lambda captures path and name by value because acceptSheet returns
    // before the sheet exists.
    testing::whenModalOpens([=](QDialog& sheet) {
        // An empty argument leaves the sheet's proposed value in place.
        if (!path.isEmpty())
            sheet.findChild<QLineEdit*>("entryPath")->setText(path);
        if (!name.isEmpty())
            sheet.findChild<QLineEdit*>("entryName")->setText(name);
        // Clicking OK closes the modal sheet, so the exec() that opened it returns accepted and
        // the action goes on.
        sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

} // namespace

// Each test gets a new fixture and a new scripted prompter from init, so database rows and
// recorded prompter texts never carry over from one test to the next.
class DirectoriesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    // Passed by reference to every window and model made here. Scripted, so questions take the
    // preset answer instead of blocking, and each text shown is recorded for the tests to check.
    CMessageBoxPrompter m_prompter;

    // Valid only between init and cleanup, which create and reset the fixture.
    testing::CDirectoryFixture& fx() const { return *m_fixture; }
    std::unique_ptr<CDirectoriesWindow> openWindow()
    {
        // The window gets one connection now and a lambda that opens another from the fixture each
        // time it is called, plus the fixture's settings store and the scripted prompter.
        auto window = std::make_unique<CDirectoriesWindow>(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        // Shown so that expand, layout and the header clicks in headerClicksSortAndReverse act on
        // a real, visible view.
        window->show();
        return window;
    }
    // The node of a row, its way down read and expanded in the window's tree.
    static QModelIndex reveal(CDirectoriesWindow& window, Kind kind, qint32 id,
                              const QStringList& path)
    {
        // Expanding first reads each level down the path, so the row for kind and id exists in the
        // model by the time find looks for it.
        expandPath(*window.tree(), path);
        return window.treeModel().find(kind, id);
    }
    qint32 parentOf(qint32 id) const
    {
        // Reads the parent straight from the files table, so the tests check what was stored and
        // not only what the tree shows.
        return fx().valueOf(QStringLiteral("select parent from files where id=?"), {id});
    }
    // Drops one node on another as the tree view would, then lets the queued drop run.
    static bool drop(CDirectoryTreeModel& model, const QModelIndex& source,
                     const QModelIndex& target)
    {
        // mimeData hands back a new object; the unique_ptr frees it whether or not the drop is
        // taken.
        const std::unique_ptr<QMimeData> data(model.mimeData({source}));
        // Row and column -1 mean a drop onto the target node itself. A false answer is what a view
        // shows as a refused drop, and the model is then left untouched.
        if (!model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, target))
            return false;
        model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, target);
        QCoreApplication::processEvents();
        // True means only that the drop was accepted while dragging; the action may still be
        // cancelled or refused afterwards, as the Cancel and cross-domain cases show.
        return true;
    }
    // Expands the path of node texts from the top, returning the last node.
    static QModelIndex expandPath(QTreeView& tree, const QStringList& path)
    {
        // The view reads a node on its next layout; the model is asked at once.
        const auto open = [&tree](const QModelIndex& index) {
            tree.expand(index);
            // The guard keeps a node that has already been read from being fetched again.
            if (tree.model()->canFetchMore(index))
                tree.model()->fetchMore(index);
        };
        // Starts at the invalid root index, so the first open reads the top level (the domains).
        QModelIndex at;
        for (const QString& text : path) {
            // The parent is read before its children are searched; otherwise child() would see no
            // rows.
            open(at);
            at = child(*tree.model(), at, text);
            // A missing name stops the walk with an invalid index, which callers check with
            // QVERIFY.
            if (!at.isValid())
                return {};
        }
        // The last node is opened too, so its own children are listed and can be found.
        open(at);
        return at;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        // A fresh prompter drops the texts and preset answers of the previous test; tests that
        // expect texts().isEmpty() depend on this.
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
    }
    // Resetting the fixture between tests drops its database and host paths before the next init.
    void cleanup() { m_fixture.reset(); }

    void theModelPassesTheItemModelChecks()
    {
        // The model runs over the fixture's database directly, with no window or view.
        CDirectoryTreeModel model(*fx().db, m_prompter);
        // With QtTest reporting, any breach of the item-model rules during the calls below fails
        // this test at once.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester reads every level; then nodes come and go.
        const QModelIndex defaultDomain = model.find(Kind::Domain, fx().defaultDomain);
        QVERIFY(defaultDomain.isValid());
        const QModelIndex pub = model.find(Kind::Directory, fx().pub);
        QVERIFY(pub.isValid());
        // Id 999 is used only as the new node's id; the model is checked for consistency, not
        // against the database.
        model.addNode(pub, admin::TreeNode::of(Kind::Directory, 999, QStringLiteral("extra")));
        model.removeNodesShowing(Kind::Directory, fx().sub);
        QVERIFY(!model.find(Kind::Directory, fx().sub).isValid());
        model.discardChildren(model.find(Kind::Directory, fx().pub));
    }

    // Opening reads the domains only; each expansion reads that node's children and no
    // more, whatever its kind. A link shows the directories of its target.
    void eachExpansionReadsOnlyItsChildren()
    {
        CDirectoryTreeModel model(*fx().db, m_prompter);
        // Only the domains are read on opening; each domain's rows wait for a fetch.
        QCOMPARE(texts(model), (QStringList{"Default", "Harbour"}));
        const QModelIndex domain = model.index(0, 0);
        // The domain claims children yet reports no rows until fetchMore reads them; this is what
        // gives it an expand button without reading ahead.
        QVERIFY(model.hasChildren(domain) && model.canFetchMore(domain));
        QCOMPARE(model.rowCount(domain), 0);

        // Each entry is a path from the top and the sorted names expected one level below it. The
        // to-pub entry shows a link listing its target: bob's link to pub yields "sub", which is
        // pub's child.
        const struct {
            QStringList path;
            QStringList children;
        } levels[] = {
            {{"Default"}, {"system"}},
            {{"Default", "system"}, {"ann", "anonymous", "bob"}},
            {{"Default", "system", "ann"}, {"docs", "pub"}},
            {{"Default", "system", "ann", "pub"}, {"sub"}},
            {{"Default", "system", "bob"}, {"to-pub"}},
            {{"Default", "system", "bob", "to-pub"}, {"sub"}},
            {{"Harbour", "system"}, {"anonymous", "carl"}},
        };
        for (const auto& level : levels) {
            QModelIndex at;
            for (const QString& text : level.path) {
                // Each ancestor is read before its children are searched, the same way a view
                // would expand them.
                if (model.canFetchMore(at))
                    model.fetchMore(at);
                at = child(model, at, text);
                QVERIFY2(at.isValid(), qPrintable(text));
            }
            QVERIFY(model.canFetchMore(at));
            model.fetchMore(at);
            QStringList children = texts(model, at); // as the data source returns them
            // Sorted so that the comparison does not depend on the order the data source returns.
            children.sort();
            QCOMPARE(children, level.children);
            // The children themselves wait for their own expansion.
            for (int row = 0; row < model.rowCount(at); ++row) {
                QVERIFY(model.canFetchMore(model.index(row, 0, at)));
                QCOMPARE(model.rowCount(model.index(row, 0, at)), 0);
            }
        }
        // A node read empty loses its expand button.
        const QModelIndex docs = child(model, model.find(Kind::User, fx().ann), "docs");
        QVERIFY(model.hasChildren(docs));
        model.fetchMore(docs);
        // After an empty read, hasChildren turns false, so the view drops the expand button.
        QVERIFY(!model.hasChildren(docs));
        // A link node's IdRole carries the link's own id, not the id of its target.
        QCOMPARE(model.find(Kind::Link, fx().toPub).data(CDirectoryTreeModel::IdRole).toInt(),
                 fx().toPub);
    }

    void domainsAreBoldAndEveryNodeHasItsIcon()
    {
        const auto window = openWindow();
        QTreeView& tree = *window->tree();
        const QModelIndex pub = expandPath(tree, {"Default", "system", "ann", "pub"});
        QVERIFY(pub.isValid());
        // Row 0 at the top level is the Default domain, which is drawn bold; pub, a directory, is
        // not.
        QVERIFY(tree.model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!pub.data(Qt::FontRole).value<QFont>().bold());
        // Walks from pub up through its parents to the domain, checking the icon of every node on
        // the path.
        for (QModelIndex at = pub; at.isValid(); at = at.parent())
            QVERIFY(!at.data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    // Selecting a directory lists its files, a link those of its target, anything else
    // nothing.
    void theFileListFollowsTheTreeSelection()
    {
        const auto window = openWindow();
        QTreeView& tree = *window->tree();
        const CFileListModel& files = window->fileModel();
        // Selecting pub lists its three files in name order, so row 2 is readme.txt.
        window->select(expandPath(tree, {"Default", "system", "ann", "pub"}));
        QCOMPARE(texts(files), (QStringList{"Archive.zip", "notes.txt", "readme.txt"}));
        // Sizes and flags are shown as text; the flags string is split by '/' into three parts.
        QCOMPARE(files.index(2, CFileListModel::Size).data().toString(), QStringLiteral("300"));
        QCOMPARE(files.index(2, CFileListModel::Flags).data().toString(),
                 QStringLiteral("rw/r-/--"));
        QCOMPARE(files.index(2, CFileListModel::Owner).data().toString(), QStringLiteral("ann"));
        QCOMPARE(files.index(2, CFileListModel::Group).data().toString(), QStringLiteral("system"));
        QCOMPARE(files.index(2, CFileListModel::Comment).data().toString(),
                 QStringLiteral("Read me first"));

        // Selecting the link to-pub lists pub's files, and directory() reports pub's id, not the
        // link's.
        window->select(expandPath(tree, {"Default", "system", "bob", "to-pub"}));
        QCOMPARE(files.directory(), fx().pub);
        QCOMPARE(files.rowCount(), 3);
        // A user node is neither a directory nor a link, so the list empties.
        window->select(expandPath(tree, {"Default", "system", "bob"}));
        QCOMPARE(files.rowCount(), 0);
    }

    // Each row gives a key and the ascending order it produces; by size, for example, notes.txt
    // sorts below readme.txt at 300, and Archive.zip comes last.
    void sortKeysAndReverse_data()
    {
        QTest::addColumn<FileSortKey>("key");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("name") << FileSortKey::Name
                              << QStringList{"Archive.zip", "notes.txt", "readme.txt"};
        QTest::newRow("size") << FileSortKey::Size
                              << QStringList{"notes.txt", "readme.txt", "Archive.zip"};
        QTest::newRow("date") << FileSortKey::Date
                              << QStringList{"Archive.zip", "readme.txt", "notes.txt"};
        QTest::newRow("comment") << FileSortKey::Comment
                                 << QStringList{"notes.txt", "Archive.zip", "readme.txt"};
    }
    // A menu's key keeps the reverse flag; "&Reverse" toggles it; both checked in the
    // Order menu.
    void sortKeysAndReverse()
    {
        QFETCH(FileSortKey, key);
        QFETCH(QStringList, order);
        const auto window = openWindow();
        window->fileModel().showDirectory(fx().pub);
        QMenu* orderMenu = window->fileMenu()->findChild<QMenu*>("menuFileOrder");
        // Picks the Order menu item at the enum's index, so this relies on the menu listing the
        // keys in FileSortKey order.
        QAction* keyItem = orderMenu->actions().at(static_cast<int>(key));
        keyItem->trigger();
        QCOMPARE(texts(window->fileModel()), order);
        QVERIFY(keyItem->isChecked());
        QAction* reverse = window->fileMenu()->findChild<QAction*>("actionSortReverse");
        reverse->trigger();
        QVERIFY(reverse->isChecked());
        std::reverse(order.begin(), order.end());
        QCOMPARE(texts(window->fileModel()), order);
        // Choosing the current key again keeps the reverse flag, so the order stays reversed.
        keyItem->trigger();
        QCOMPARE(texts(window->fileModel()), order);
    }

    // The current key's header reverses, another header sorts ascending by its key;
    // the flags do not sort.
    void headerClicksSortAndReverse()
    {
        const auto window = openWindow();
        CFileListModel& files = window->fileModel();
        files.showDirectory(fx().pub);
        QHeaderView* header = window->fileList()->header();
        const auto click = [header](int column) {
            // The click lands 5 px inside the section from its left edge and 5 px down, within the
            // header.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        // The list starts sorted by name ascending, so a click on the current key's header
        // reverses it.
        click(CFileListModel::Name);
        QCOMPARE(texts(files), (QStringList{"readme.txt", "notes.txt", "Archive.zip"}));
        // A click on Flags leaves the key as Name, since the flags do not sort.
        click(CFileListModel::Flags);
        QCOMPARE(files.sortKey(), FileSortKey::Name);
        // A new key sorts ascending even though the name order was reversed before.
        click(CFileListModel::Size);
        QCOMPARE(texts(files), (QStringList{"notes.txt", "readme.txt", "Archive.zip"}));
        QVERIFY(!files.reversed());
        click(CFileListModel::Size);
        QVERIFY(files.reversed());
    }

    // Each kind's context menu, in order, with what is enabled; Paste waits for the
    // clipboard to hold a node.
    void contextMenusByNodeKind()
    {
        const auto window = openWindow();
        // An empty clipboard makes Paste start out disabled in every menu below.
        QApplication::clipboard()->clear();
        const QModelIndex user = reveal(*window, Kind::User, fx().ann, {"Default", "system"});
        const QModelIndex pub =
            reveal(*window, Kind::Directory, fx().pub, {"Default", "system", "ann"});
        const QModelIndex link =
            reveal(*window, Kind::Link, fx().toPub, {"Default", "system", "bob"});
        // Each entry is a node and its menu items in order, with a disabled item in brackets; the
        // invalid index stands for a click on empty space in the tree.
        const struct {
            QModelIndex index;
            QStringList items;
        } menus[] = {
            {window->treeModel().find(Kind::Domain, fx().defaultDomain),
             {"Domain &Properties...", "&Delete", "&Add Group...", "Add D&omain..."}},
            {window->treeModel().find(Kind::Group, fx().system),
             {"Group &Properties...", "&Delete", "&Add User...", "Add D&omain..."}},
            {user,
             {"&User Properties...", "&Root Properties...", "&Delete", "&Add Directory...",
              "Add D&omain...", "(&Paste)"}},
            {pub,
             {"Directory &Properties...", "&Refresh...", "Build &Indexes", "&Add Directory",
              "Add D&omain...", "&Delete", "Cu&t", "&Copy", "(&Paste)"}},
            {link, {"Link &Properties...", "&Delete", "Add D&omain..."}},
            {QModelIndex(), {"Add D&omain..."}},
        };
        for (const auto& menu : menus)
            QCOMPARE(itemsOf(*window->treeMenu(menu.index)), menu.items);

        window->select(pub);
        // Copy puts pub on the clipboard, which enables Paste for both a user and a directory.
        window->copy();
        QVERIFY(itemsOf(*window->treeMenu(user)).contains("&Paste"));
        QVERIFY(itemsOf(*window->treeMenu(pub)).contains("&Paste"));
        // The Domain menu follows the selection the same way.
        QVERIFY(window->findChild<QAction*>("actionDirProperties")->isEnabled());
        QVERIFY(!window->findChild<QAction*>("actionDirRootProperties")->isEnabled());
        window->select(user);
        QVERIFY(window->findChild<QAction*>("actionDirRootProperties")->isEnabled());
        QVERIFY(!window->findChild<QAction*>("actionDirProperties")->isEnabled());
    }

    // Add Directory under a user's root: a missing host path is created whole once the
    // question is answered OK; a path in use and nothing selected are refused.
    void addDirectoryAttachesAndCreatesTheHostPath()
    {
        const auto window = openWindow();
        // With nothing selected, Add Directory only shows the refusal text, which is the first
        // text recorded.
        window->addDirectory();
        QCOMPARE(m_prompter.texts().value(0),
                 QStringLiteral("Select a directory or user to attach to."));

        const QModelIndex user =
            reveal(*window, Kind::User, fx().ann, {"Default", "system", "ann"});
        window->select(user);
        // A host path two levels deep that does not exist yet, so both levels must be created.
        const QString missing = fx().host(QStringLiteral("fresh/deep"));
        // The preset OK answers the "Create?" question that the missing path raises.
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        acceptSheet(missing, QStringLiteral("deep"));
        window->findChild<QAction*>("actionDirAddDirectory")->trigger();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("Path does not exist.  Create?"));
        QVERIFY(QFileInfo(missing).isDir());
        // idOf finds the child named "deep" under ann's root in the database; 0 means it was not
        // stored.
        const qint32 deep = fx().idOf(fx().annRoot, QStringLiteral("deep"));
        QVERIFY(deep != 0);
        QCOMPARE(fx().hostPathOf(deep), missing);
        // A directory attached to a user's root appears in the tree directly under that user's
        // node.
        QVERIFY(window->treeModel().find(Kind::Directory, deep).parent() == user);

        // A new directory left with its proposed path follows the name it is given.
        window->select(window->treeModel().find(Kind::Directory, deep));
        // The path is left as proposed and only the name is set, so the host path becomes the
        // parent's path plus "/inner".
        acceptSheet({}, QStringLiteral("inner"));
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        window->addDirectory();
        QCOMPARE(fx().hostPathOf(fx().idOf(deep, QStringLiteral("inner"))),
                 missing + QStringLiteral("/inner"));

        // The filter "1=1" matches every row, so the count is the whole table before the refused
        // attempt.
        const int rows = fx().count(QStringLiteral("1=1"));
        window->select(user);
        // pub's host path is already in use, so this attach must be refused and add no row.
        acceptSheet(fx().hostPathOf(fx().pub), QStringLiteral("again"));
        window->addDirectory();
        QCOMPARE(m_prompter.texts().last(),
                 QStringLiteral("Directory already in use in the database."));
        QCOMPARE(fx().count(QStringLiteral("1=1")), rows);
    }

    // Deleting a link leaves its target; deleting a directory takes its tree and every
    // node showing it; a domain-less selection cannot be deleted.
    void deleteLinksAndDirectories()
    {
        const auto window = openWindow();
        CDirectoryTreeModel& model = window->treeModel();
        // The link is revealed under bob and selected; OK confirms the delete question.
        window->select(reveal(*window, Kind::Link, fx().toPub, {"Default", "system", "bob"}));
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        window->deleteNode();
        QCOMPARE(fx().count(QStringLiteral("id=?"), {fx().toPub}), 0);
        QCOMPARE(fx().count(QStringLiteral("id=?"), {fx().pub}), 1);
        QVERIFY(!model.find(Kind::Link, fx().toPub).isValid());

        const QModelIndex sub =
            reveal(*window, Kind::Directory, fx().sub, {"Default", "system", "ann", "pub"});
        window->select(sub);
        // Cancel on the question leaves both the row and the node in place.
        m_prompter.presetAnswer(data::IPrompter::Answer::Cancel);
        window->deleteNode();
        QCOMPARE(fx().count(QStringLiteral("id=?"), {fx().sub}), 1);
        QVERIFY(model.find(Kind::Directory, fx().sub).isValid());
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        window->deleteNode();
        QCOMPARE(fx().count(QStringLiteral("id=?"), {fx().sub}), 0);
        QVERIFY(!model.find(Kind::Directory, fx().sub).isValid());

        // With no current node there is nothing to delete, and only a refusal text is shown.
        window->tree()->selectionModel()->clearCurrentIndex();
        window->deleteNode();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("Can't delete that."));
    }

    // Which drops each node kind takes, and what they do.
    void dragsOntoEachNodeKind()
    {
        const auto window = openWindow();
        CDirectoryTreeModel& model = window->treeModel();
        const QModelIndex ann = reveal(*window, Kind::User, fx().ann, {"Default", "system"});
        const QModelIndex carl = reveal(*window, Kind::User, fx().carl, {"Harbour", "system"});
        const QModelIndex docs =
            reveal(*window, Kind::Directory, fx().docs, {"Default", "system", "ann"});
        // pub's level was read when docs was revealed, and fetching pub loads its child sub for
        // the drops below.
        const QModelIndex pub = model.find(Kind::Directory, fx().pub);
        model.fetchMore(pub);
        const QModelIndex harbourSystem = carl.parent();
        const QModelIndex defaultDomain = model.find(Kind::Domain, fx().defaultDomain);
        const QModelIndex toPub =
            reveal(*window, Kind::Link, fx().toPub, {"Default", "system", "bob"});

        // Refused while dragging: nothing is highlighted, nothing changes.
        const std::pair<QModelIndex, QModelIndex> refused[] = {
            {ann, carl},   {ann, defaultDomain},  {docs, docs}, {docs, harbourSystem},
            {docs, toPub}, {docs, defaultDomain}, {toPub, pub},
        };
        for (const auto& [source, target] : refused)
            QVERIFY(!drop(model, source, target));

        // A user onto another domain's group is refused with a message.
        QVERIFY(drop(model, ann, harbourSystem));
        QCOMPARE(m_prompter.texts().last(),
                 QStringLiteral("Users may not be moved between domains."));
        QVERIFY(model.find(Kind::User, fx().ann).isValid());

        // A directory onto a directory: Cancel does nothing, No moves it, Yes links it.
        m_prompter.presetAnswer(data::IPrompter::Answer::Cancel);
        // Cancel on "Create a link?" leaves docs under ann's root.
        QVERIFY(drop(model, model.find(Kind::Directory, fx().docs), pub));
        QCOMPARE(parentOf(fx().docs), fx().annRoot);
        m_prompter.presetAnswer(data::IPrompter::Answer::No);
        // No moves docs under pub. Its host path is renamed to "d" plus ann's root id plus
        // "-docs"; with a root id of 7 that would be d7-docs.
        QVERIFY(drop(model, model.find(Kind::Directory, fx().docs), pub));
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("Create a link?"));
        QCOMPARE(parentOf(fx().docs), fx().pub);
        QCOMPARE(fx().hostPathOf(fx().docs),
                 fx().host(QStringLiteral("d%1-docs").arg(fx().annRoot)));
        QCOMPARE(model.find(Kind::Directory, fx().docs).parent(),
                 model.find(Kind::Directory, fx().pub));

        // Yes makes a link instead, and the entry sheet accepted as proposed names it after its
        // target, sub.
        m_prompter.presetAnswer(data::IPrompter::Answer::Yes);
        acceptSheet();
        QVERIFY(
            drop(model, model.find(Kind::Directory, fx().sub), model.find(Kind::User, fx().bob)));
        const qint32 link = fx().idOf(fx().bobRoot, QStringLiteral("sub"));
        // The link row refers to sub through its link column and has no host path of its own.
        QCOMPARE(fx().valueOf(QStringLiteral("select link from files where id=?"), {link}),
                 fx().sub);
        QCOMPARE(fx().hostPathOf(link), QString());
        QVERIFY(model.find(Kind::Link, link).isValid());

        // A directory into its own subtree is refused by the service.
        m_prompter.presetAnswer(data::IPrompter::Answer::No);
        // pub dropped into its own child docs; the service refuses, so pub's parent is unchanged.
        QVERIFY(drop(model, model.find(Kind::Directory, fx().pub),
                     model.find(Kind::Directory, fx().docs)));
        QCOMPARE(parentOf(fx().pub), fx().annRoot);

        // Folders from a file manager attach under a user or a directory.
        const QString folder = fx().host(QStringLiteral("music"));
        QDir().mkpath(folder);
        QMimeData folders;
        folders.setUrls({QUrl::fromLocalFile(folder)});
        // Folder URLs are refused on a group and accepted on a user, where they attach under the
        // user's root.
        QVERIFY(!model.canDropMimeData(&folders, Qt::CopyAction, -1, -1, harbourSystem));
        QVERIFY(model.canDropMimeData(&folders, Qt::CopyAction, -1, -1, carl));
        acceptSheet();
        model.dropMimeData(&folders, Qt::CopyAction, -1, -1, carl);
        QCoreApplication::processEvents();
        // A CTreeAdmin over the same database finds carl's root, under which the music folder was
        // attached.
        const qint32 carlRoot = admin::CTreeAdmin(*fx().db, fx().silent).rootOf(fx().carl);
        QCOMPARE(fx().hostPathOf(fx().idOf(carlRoot, QStringLiteral("music"))), folder);

        // A user onto a group of its own domain changes only its group.
        admin::GroupSheet staff{QStringLiteral("staff"), {}, {}};
        // The group is added in the database, then given a node under Default so it can serve as a
        // drop target.
        const qint32 staffId =
            *admin::CGroupAdmin(*fx().db, fx().silent).add(fx().defaultDomain, staff);
        model.addNodeUnder(Kind::Domain, fx().defaultDomain,
                           admin::TreeNode::of(Kind::Group, staffId, QStringLiteral("staff")));
        const QModelIndex staffNode = model.find(Kind::Group, staffId);
        window->tree()->expand(staffNode);
        // A user dropped onto a group of its own domain moves under that group; only its group
        // column changes.
        QVERIFY(drop(model, model.find(Kind::User, fx().ann), staffNode));
        QCOMPARE(fx().valueOf(QStringLiteral("select \"group\" from users where id=?"), {fx().ann}),
                 staffId);
        QCOMPARE(model.find(Kind::User, fx().ann).parent(), model.find(Kind::Group, staffId));
    }

    // Cut and Paste move a directory, Copy and Paste link it; pasting empties the
    // clipboard, and a node gone meanwhile pastes nothing.
    void cutCopyAndPaste()
    {
        const auto window = openWindow();
        CDirectoryTreeModel& model = window->treeModel();
        const QModelIndex bob = reveal(*window, Kind::User, fx().bob, {"Default", "system", "bob"});
        window->select(reveal(*window, Kind::Directory, fx().docs, {"Default", "system", "ann"}));
        // Cut then Paste moves docs under bob's root, and the paste empties the clipboard.
        window->cut();
        window->select(bob);
        window->paste();
        QCOMPARE(parentOf(fx().docs), fx().bobRoot);
        const QMimeData* left = QApplication::clipboard()->mimeData();
        QVERIFY(!left || !left->hasFormat(CDirectoriesWindow::clipFormat()));
        QCOMPARE(model.find(Kind::Directory, fx().docs).parent(), model.find(Kind::User, fx().bob));

        // pub is fetched so that its child sub has a node to select.
        model.fetchMore(model.find(Kind::Directory, fx().pub));
        window->select(model.find(Kind::Directory, fx().sub));
        window->copy();
        window->select(model.find(Kind::Directory, fx().docs));
        acceptSheet();
        // Copy then Paste makes a link named sub under docs, asking no question.
        window->paste();
        const qint32 link = fx().idOf(fx().docs, QStringLiteral("sub"));
        QCOMPARE(fx().valueOf(QStringLiteral("select link from files where id=?"), {link}),
                 fx().sub);
        QVERIFY(m_prompter.texts().isEmpty()); // no question

        window->select(model.find(Kind::Directory, fx().sub));
        window->cut();
        // sub's nodes are removed after the cut, so the paste finds nothing to move and sub stays
        // under pub.
        model.removeNodesShowing(Kind::Directory, fx().sub);
        window->select(bob);
        window->paste();
        QCOMPARE(parentOf(fx().sub), fx().pub);
    }

    // View › Domains opens the one window with its menus beside the main window's, and
    // closes it again; the pane widths are kept.
    void theMainWindowKeepsOneDirectoriesWindow()
    {
        settings::CSettingsStore& store = fx().settings.store();
        // The database login is written to the store so that the main window can open its own
        // connection for the Directories window.
        store.write(settings::key::Database, fx().database.dsn());
        store.write(settings::key::DBLogin, fx().database.login());
        store.write(settings::key::DBPassword, fx().database.password());
        store.write(settings::key::VSplit, 150);
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        QTemporaryDir root;
        // The frame gets the store, an empty session directory, an activity log and a temporary
        // root path, plus the scripted prompter.
        CMainFrame frame({store, sessions, activityLog, [] {}, {root.path(), {}, {}}, {}},
                         m_prompter);
        frame.show();
        QAction* toggle = frame.findChild<QAction*>("actionViewDomains");
        QVERIFY(toggle->isEnabled());
        toggle->trigger();
        CDirectoriesWindow* window = frame.directoriesWindow();
        QVERIFY(window);
        QVERIFY(toggle->isChecked());
        QCOMPARE(window->windowTitle(), QStringLiteral("Directories"));
        QCOMPARE(texts(window->treeModel()), (QStringList{"Default", "Harbour"}));
        // The window's Domain menu is added to the main window's menu bar, beside its own menus.
        QVERIFY(frame.menuBar()->actions().contains(window->domainMenu()->menuAction()));
        QVERIFY(window->fileMenu()->menuAction()->isVisible());
        // The stored VSplit of 150 sets the width of the first pane.
        QCOMPARE(window->findChild<QSplitter*>()->sizes().value(0), 150);

        // Closing writes the current first pane width back to VSplit, so 180 is read afterwards.
        window->findChild<QSplitter*>()->setSizes({180, 300});
        toggle->trigger();
        QTRY_VERIFY(!frame.directoriesWindow());
        QTRY_VERIFY(!toggle->isChecked());
        QCOMPARE(store.read(settings::key::VSplit), 180);
        QVERIFY(m_prompter.texts().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication and runs each slot between init and cleanup; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(DirectoriesWindowTest)
#include "directories_window_test.moc"
