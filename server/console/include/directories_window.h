#pragma once

#include "group_admin.h"
#include "reports.h"
#include "tree_admin.h"
#include "user_admin.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QTreeView;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::console {

class CDirectoryTreeModel;
class CFileListModel;
struct Choice;

// "Directories": the tree of domains, groups, users and directories on the left, the
// files of the selected directory on the right. Its "&Domain" and "&File" menus join
// the main window's while it is active. Every change goes through the administration
// services with their questions and messages; the window only translates.
//
// It works on a connection of its own, from the settings the console runs with, so it
// works the same whether the server runs in this process or in another one.
class CDirectoriesWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens a connection for the window, and one for each refresh run; nothing when it
    // cannot (the operator has been told).
    using Connector = std::function<std::unique_ptr<data::CDatabase>()>;

    CDirectoriesWindow(std::unique_ptr<data::CDatabase> db, Connector connector,
                       settings::CSettingsStore& settings, data::IPrompter& prompter,
                       QWidget* parent = nullptr);
    ~CDirectoriesWindow() override;

    QMenu* domainMenu() const { return m_domainMenu; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QTreeView* tree() const { return m_tree; }
    QTreeView* fileList() const { return m_files; }
    CDirectoryTreeModel& treeModel() const { return *m_treeModel; }
    CFileListModel& fileModel() const { return *m_fileModel; }

    // The selected tree node; none when nothing is selected.
    const admin::TreeNode* selectedNode() const;
    QModelIndex selectedIndex() const;
    // Selects a node (and shows its files when it is a directory or a link).
    void select(const QModelIndex& index);
    // The IDs of the files selected in the list, in list order.
    std::vector<qint32> selectedFiles() const;
    // The context menu of a node (none: the tree's empty space), its items enabled as
    // the node's kind and the clipboard allow. The items act on the selected node.
    std::unique_ptr<QMenu> treeMenu(const QModelIndex& index);

    // What the report windows' "Selected ..." boxes take: the selected node and the
    // domain, group and user above it.
    tools::ReportSelection reportSelection() const;

    // The clipboard format of Cut and Copy: {mode, node}.
    static QString clipFormat() { return QStringLiteral("WHARFSIDETreeClip"); }

public slots:
    // The tree's commands, on the selected node.
    void properties();
    void rootProperties();
    void deleteNode();
    // "Add D&omain..." (seeded, and its node added at the end) and "Domain &Properties...".
    void addDomain();
    void domainProperties();
    void addDirectory();
    // A user of the selected group, a group of the selected domain, and the sheet of
    // the selected group or user.
    void addUser();
    void addGroup();
    void accountProperties();
    // A user or group added elsewhere: a node under each read node of its group or
    // domain.
    void showAddedUser(const admin::UserListRow& user);
    void showAddedGroup(const admin::GroupListRow& group);
    void cut();
    void copy();
    void paste();
    // The maintenance tools on the selected directory.
    void refresh();
    void createIndex();
    void addDescriptions();
    // The file list's commands, on the selected files.
    void fileProperties();
    void deleteFiles();
    void setFileOwner();
    void setFileGroup();
    void setFileSecurity();

signals:
    // A user or group was added here: the other windows show it too.
    void userAdded(const admin::UserListRow& user);
    void groupAdded(const admin::GroupListRow& group);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void restoreLayout();
    void fitDates();
    void saveLayout();
    void selectionChanged();
    void updateFileActions();
    // Shows the entry sheet of a stored entry and stores it through the entry service;
    // the name stored, or nothing when cancelled or refused.
    std::optional<QString> editEntry(qint32 entryId);
    std::vector<Choice> usersOf(qint32 domainId) const;
    std::vector<Choice> groupsOf(qint32 domainId) const;
    qint32 shownDomain() const;
    void showFileMenu(const QPoint& at);
    void showTreeMenu(const QPoint& at);
    void updateTreeActions();
    // Adds a directory (or, with a target, a link) under the parent row through the
    // entry sheet and the checks of a new entry; its node goes under `under`.
    void addEntry(const QModelIndex& under, qint32 parentId, const QString& name,
                  const QString& hostPath, qint32 linkTarget);
    // The directory row a node receives entries in: a directory's own, a user's root.
    qint32 receivingDirectory(const admin::TreeNode& node) const;
    void moveDirectory(const QModelIndex& source, const QModelIndex& target);
    void dropNode(quint64 sourceSerial, quint64 targetSerial);
    void dropFolders(const QStringList& hostPaths, quint64 targetSerial);
    void putOnClipboard(const QString& mode);
    bool clipboardHoldsNode() const;
    // Runs a change and reports a database error that ended it.
    bool guarded(const std::function<void()>& change);

    std::unique_ptr<data::CDatabase> m_db;
    Connector m_connector;
    settings::CSettingsStore& m_settings;
    data::IPrompter& m_prompter;
    CDirectoryTreeModel* m_treeModel = nullptr;
    CFileListModel* m_fileModel = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeView* m_tree = nullptr;
    QTreeView* m_files = nullptr;
    QMenu* m_domainMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
};

} // namespace wharfside::console
