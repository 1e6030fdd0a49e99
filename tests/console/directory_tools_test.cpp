// The maintenance tools started from the Directories window's tree: a refresh of the
// selected directory with the Refresh Status window, Create Index, Add Descriptions,
// and the selection the report windows take from the tree.
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "file_list_model.h"
#include "message_box_prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using Kind = admin::TreeNode::Kind;

namespace {

// Accepts the next window after `prepare` has set its boxes.
void acceptNext(std::function<void(QDialog&)> prepare = {})
{
    testing::whenModalOpens([prepare](QDialog& dialog) {
        if (prepare)
            prepare(dialog);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

void writeHostFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class DirectoryToolsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    CMessageBoxPrompter m_prompter;
    std::unique_ptr<CDirectoriesWindow> m_window;

    testing::CDirectoryFixture& fx() { return *m_fixture; }
    // Selects pub with its children read.
    QModelIndex selectPub()
    {
        CDirectoryTreeModel& tree = m_window->treeModel();
        tree.fetchMore(tree.find(Kind::Domain, fx().defaultDomain));
        tree.fetchMore(tree.find(Kind::Group, fx().system));
        tree.fetchMore(tree.find(Kind::User, fx().ann));
        const QModelIndex pub = tree.find(Kind::Directory, fx().pub);
        tree.fetchMore(pub);
        m_window->select(pub);
        return pub;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
        m_window = std::make_unique<CDirectoriesWindow>(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        m_window->show();
    }
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // New host entries come in; a new directory below a read node has the node read
    // again, and the file list shows the new file.
    void refreshFromTheTree()
    {
        const QString host = fx().hostPathOf(fx().pub);
        writeHostFile(host + QStringLiteral("/fresh.txt"), "new");
        QDir().mkpath(host + QStringLiteral("/arrived"));
        const QModelIndex pub = selectPub();
        acceptNext([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Refresh Directory"));
        });
        m_window->findChild<QAction*>("actionDirRefresh")->trigger();
        QVERIFY(fx().idOf(fx().pub, QStringLiteral("fresh.txt")) != 0);
        QVERIFY(fx().idOf(fx().pub, QStringLiteral("arrived")) != 0);
        QVERIFY(
            m_prompter.texts().contains(QStringLiteral("Tree structure changed.  Refreshing.")));
        QVERIFY(m_window->treeModel().canFetchMore(pub));
        bool listed = false;
        for (int row = 0; row < m_window->fileModel().rowCount(); ++row)
            listed |= m_window->fileModel().rowAt(row).name == QStringLiteral("fresh.txt");
        QVERIFY(listed);
    }

    void createIndexWritesIndexFiles()
    {
        m_window->createIndex();
        QCOMPARE(m_prompter.texts().value(0), QStringLiteral("Please select a directory."));
        selectPub();
        acceptNext([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Index"));
        });
        m_window->findChild<QAction*>("actionDirCreateIndex")->trigger();
        QFile index(fx().hostPathOf(fx().pub) + QStringLiteral("/index.txt"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QVERIFY(index.readAll().contains("Read me first"));
        QVERIFY(QFileInfo::exists(fx().hostPathOf(fx().sub) + QStringLiteral("/index.txt")));
    }

    // Without a source nothing is searched; a matching .TXT file fills the long
    // description.
    void addDescriptionsFromTheTree()
    {
        writeHostFile(fx().hostPathOf(fx().pub) + QStringLiteral("/Archive.txt"), "Everything.");
        selectPub();
        acceptNext();
        m_window->findChild<QAction*>("actionDirAddDescriptions")->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{"You need to select something to search."});
        acceptNext([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Descriptions"));
            dialog.findChild<QCheckBox*>("describeTxt")->setChecked(true);
        });
        m_window->addDescriptions();
        data::CDBFile archive(*fx().db);
        QVERIFY(archive.openById(fx().archive));
        QCOMPARE(archive.m_Description, QStringLiteral("Everything."));
    }

    // The report windows take the selected node and what lies above it.
    void reportsTakeTheTreeSelection()
    {
        QCOMPARE(m_window->reportSelection().domain, 0);
        selectPub();
        const tools::ReportSelection selection = m_window->reportSelection();
        QCOMPARE(selection.domain, fx().defaultDomain);
        QCOMPARE(selection.group, fx().system);
        QCOMPARE(selection.user, fx().ann);
        QCOMPARE(selection.directory, fx().pub);
    }
};

QTEST_MAIN(DirectoryToolsTest)
#include "directory_tools_test.moc"
