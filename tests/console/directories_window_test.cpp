// The Directories window: the tree read a level at a time, the file list of the
// selected directory with its sort keys, and the window inside the main window.
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "file_list_model.h"
#include "main_frame.h"
#include "message_box_prompter.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTreeView>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using admin::FileSortKey;
using Kind = admin::TreeNode::Kind;

Q_DECLARE_METATYPE(admin::FileSortKey)

namespace {

QStringList texts(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

QModelIndex child(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == text)
            return model.index(row, 0, parent);
    return {};
}

} // namespace

class DirectoriesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    CMessageBoxPrompter m_prompter;

    testing::CDirectoryFixture& fx() { return *m_fixture; }
    std::unique_ptr<CDirectoriesWindow> openWindow()
    {
        auto window = std::make_unique<CDirectoriesWindow>(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        window->show();
        return window;
    }
    // Expands the path of node texts from the top, returning the last node.
    static QModelIndex expandPath(QTreeView& tree, const QStringList& path)
    {
        QModelIndex at;
        for (const QString& text : path) {
            tree.expand(at);
            at = child(*tree.model(), at, text);
            if (!at.isValid())
                return {};
        }
        tree.expand(at);
        return at;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
    }
    void cleanup() { m_fixture.reset(); }

    void theModelPassesTheItemModelChecks()
    {
        CDirectoryTreeModel model(*fx().db, m_prompter);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester reads every level; then nodes come and go.
        const QModelIndex defaultDomain = model.find(Kind::Domain, fx().defaultDomain);
        QVERIFY(defaultDomain.isValid());
        const QModelIndex pub = model.find(Kind::Directory, fx().pub);
        QVERIFY(pub.isValid());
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
        QCOMPARE(texts(model), (QStringList{"Default", "Harbour"}));
        const QModelIndex domain = model.index(0, 0);
        QVERIFY(model.hasChildren(domain) && model.canFetchMore(domain));
        QCOMPARE(model.rowCount(domain), 0);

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
                if (model.canFetchMore(at))
                    model.fetchMore(at);
                at = child(model, at, text);
                QVERIFY2(at.isValid(), qPrintable(text));
            }
            QVERIFY(model.canFetchMore(at));
            model.fetchMore(at);
            QStringList children = texts(model, at); // as the data source returns them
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
        QVERIFY(!model.hasChildren(docs));
        QCOMPARE(model.find(Kind::Link, fx().toPub).data(CDirectoryTreeModel::IdRole).toInt(),
                 fx().toPub);
    }

    void domainsAreBoldAndEveryNodeHasItsIcon()
    {
        const auto window = openWindow();
        QTreeView& tree = *window->tree();
        const QModelIndex pub = expandPath(tree, {"Default", "system", "ann", "pub"});
        QVERIFY(pub.isValid());
        QVERIFY(tree.model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!pub.data(Qt::FontRole).value<QFont>().bold());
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
        window->select(expandPath(tree, {"Default", "system", "ann", "pub"}));
        QCOMPARE(texts(files), (QStringList{"Archive.zip", "notes.txt", "readme.txt"}));
        QCOMPARE(files.index(2, CFileListModel::Size).data().toString(), QStringLiteral("300"));
        QCOMPARE(files.index(2, CFileListModel::Flags).data().toString(),
                 QStringLiteral("rw/r-/--"));
        QCOMPARE(files.index(2, CFileListModel::Owner).data().toString(), QStringLiteral("ann"));
        QCOMPARE(files.index(2, CFileListModel::Group).data().toString(), QStringLiteral("system"));
        QCOMPARE(files.index(2, CFileListModel::Comment).data().toString(),
                 QStringLiteral("Read me first"));

        window->select(expandPath(tree, {"Default", "system", "bob", "to-pub"}));
        QCOMPARE(files.directory(), fx().pub);
        QCOMPARE(files.rowCount(), 3);
        window->select(expandPath(tree, {"Default", "system", "bob"}));
        QCOMPARE(files.rowCount(), 0);
    }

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
        QAction* keyItem = orderMenu->actions().at(static_cast<int>(key));
        keyItem->trigger();
        QCOMPARE(texts(window->fileModel()), order);
        QVERIFY(keyItem->isChecked());
        QAction* reverse = window->fileMenu()->findChild<QAction*>("actionSortReverse");
        reverse->trigger();
        QVERIFY(reverse->isChecked());
        std::reverse(order.begin(), order.end());
        QCOMPARE(texts(window->fileModel()), order);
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
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        click(CFileListModel::Name);
        QCOMPARE(texts(files), (QStringList{"readme.txt", "notes.txt", "Archive.zip"}));
        click(CFileListModel::Flags);
        QCOMPARE(files.sortKey(), FileSortKey::Name);
        click(CFileListModel::Size);
        QCOMPARE(texts(files), (QStringList{"notes.txt", "readme.txt", "Archive.zip"}));
        QVERIFY(!files.reversed());
        click(CFileListModel::Size);
        QVERIFY(files.reversed());
    }

    // View › Domains opens the one window with its menus beside the main window's, and
    // closes it again; the pane widths are kept.
    void theMainWindowKeepsOneDirectoriesWindow()
    {
        settings::CSettingsStore& store = fx().settings.store();
        store.write(settings::key::Database, fx().database.dsn());
        store.write(settings::key::DBLogin, fx().database.login());
        store.write(settings::key::DBPassword, fx().database.password());
        store.write(settings::key::VSplit, 150);
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        QTemporaryDir root;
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
        QVERIFY(frame.menuBar()->actions().contains(window->domainMenu()->menuAction()));
        QVERIFY(window->fileMenu()->menuAction()->isVisible());
        QCOMPARE(window->findChild<QSplitter*>()->sizes().value(0), 150);

        window->findChild<QSplitter*>()->setSizes({180, 300});
        toggle->trigger();
        QTRY_VERIFY(!frame.directoriesWindow());
        QTRY_VERIFY(!toggle->isChecked());
        QCOMPARE(store.read(settings::key::VSplit), 180);
        QVERIFY(m_prompter.texts().isEmpty());
    }
};

QTEST_MAIN(DirectoriesWindowTest)
#include "directories_window_test.moc"
