/*
 * Main window for browsing and editing the directory tree. It shows domains, groups, users,
 * directories and links in a tree on the left and the files of the chosen directory on the right.
 * Changing the current tree node drives the file model through selectionChanged. Each menu action
 * reads the current node, runs its database change inside guarded so a CDBException becomes a
 * message, then patches the tree model in place. Drops and pastes lead to addEntry for links or
 * moveDirectory for moves. Splitter and column widths are restored from settings when built and
 * saved on close.
 */
#include "directories_window.h"

#include "account_sheets.h"
#include "console_icons.h"
#include "database.h"
#include "db_exception.h"
#include "directory_tool_dialogs.h"
#include "directory_tree_model.h"
#include "domain_admin.h"
#include "domain_sheet_dialog.h"
#include "entry_sheet_dialog.h"
#include "file_list_model.h"
#include "group_admin.h"
#include "prompter.h"
#include "refresh_with_status.h"
#include "settings_store.h"
#include "user_admin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDataStream>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace wharfside::console {

using admin::FileSortKey;
using admin::TreeNode;
using Kind = TreeNode::Kind;

namespace {

// Saved width keys for the file list's columns, indexed by column number. restoreLayout and
// saveLayout walk columns 0 to ColumnCount-1 over this array, so it needs at least as many entries
// as CFileListModel::ColumnCount.
const settings::IntKey* const kColumnWidthKeys[] = {
    &settings::key::FileInfo0, &settings::key::FileInfo1, &settings::key::FileInfo2,
    &settings::key::FileInfo3, &settings::key::FileInfo4, &settings::key::FileInfo5,
    &settings::key::FileInfo6,
};

// The object names matter: updateFileActions, updateTreeActions and showFileMenu find these
// actions again by name.
QAction* addItem(QMenu* menu, const char* objectName, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

} // namespace

CDirectoriesWindow::CDirectoriesWindow(std::unique_ptr<data::CDatabase> db, Connector connector,
                                       settings::CSettingsStore& settings,
                                       data::IPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_db(std::move(db)), m_connector(std::move(connector)),
      m_settings(settings), m_prompter(prompter)
{
    setObjectName(QStringLiteral("directoriesWindow"));
    setWindowTitle(QStringLiteral("Directories"));
    // The window icon is the closed-directory look from the node icon table.
    setWindowIcon(icons::treeNode(static_cast<int>(Kind::Directory), false, this));

    m_treeModel = new CDirectoryTreeModel(*m_db, m_prompter, this);
    // The tree model asks this callback for per-kind looks. Icons follow kind and open state,
    // domain rows get a bold copy of the window font, and any other role gets an empty QVariant.
    m_treeModel->setLook([this](Kind kind, bool open, int role) -> QVariant {
        if (role == Qt::DecorationRole)
            return icons::treeNode(static_cast<int>(kind), open, this);
        if (role == Qt::FontRole && kind == Kind::Domain) {
            QFont bold = font();
            bold.setBold(true);
            return bold;
        }
        return {};
    });
    m_fileModel = new CFileListModel(*m_db, m_prompter, this);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("directoriesSplitter"));
    m_tree = new QTreeView(m_splitter);
    m_tree->setObjectName(QStringLiteral("directoryTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setModel(m_treeModel);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drags within the tree default to a move; the model reports the results through nodeDropped
    // and foldersDropped, handled below.
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->setDropIndicatorShown(true);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CDirectoriesWindow::showTreeMenu);
    // A drop asks questions: they come once the drag has ended.
    connect(m_treeModel, &CDirectoryTreeModel::nodeDropped, this, &CDirectoriesWindow::dropNode,
            Qt::QueuedConnection);
    connect(m_treeModel, &CDirectoryTreeModel::foldersDropped, this,
            &CDirectoriesWindow::dropFolders, Qt::QueuedConnection);
    // The model records each node's open state, which feeds the open flag of the look callback
    // above.
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_treeModel->setOpen(index, true); });
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_treeModel->setOpen(index, false); });
    // currentChanged is used, not selectionChanged, because every tree action works on the current
    // index alone.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CDirectoriesWindow::selectionChanged);

    m_files = new QTreeView(m_splitter);
    m_files->setObjectName(QStringLiteral("fileList"));
    m_files->setRootIsDecorated(false);
    m_files->setItemsExpandable(false);
    m_files->setUniformRowHeights(true);
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_files->setContextMenuPolicy(Qt::CustomContextMenu);
    m_files->setModel(m_fileModel);
    m_files->header()->setSectionsClickable(true);
    m_files->header()->setStretchLastSection(true);
    // Header clicks go straight to the model, which owns the sort order and reports it back
    // through orderChanged.
    connect(m_files->header(), &QHeaderView::sectionClicked, m_fileModel,
            &CFileListModel::headerClicked);
    connect(m_files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDirectoriesWindow::updateFileActions);
    // A model reset clears the view's selection, so file actions are disabled again after each
    // refill.
    connect(m_fileModel, &QAbstractItemModel::modelReset, this,
            &CDirectoriesWindow::updateFileActions);
    // Runs after each reset so the Date column fits the new rows.
    connect(m_fileModel, &QAbstractItemModel::modelReset, this, &CDirectoriesWindow::fitDates);
    // Activating one row opens sheets for the whole selection, not just that row.
    connect(m_files, &QTreeView::activated, this, &CDirectoriesWindow::fileProperties);
    connect(m_files, &QWidget::customContextMenuRequested, this, &CDirectoriesWindow::showFileMenu);

    // Only the file list grows or shrinks when the window is resized.
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    // createMenus must run before updateFileActions, which looks up its actions by name and
    // dereferences each result.
    createMenus();
    // The layout is restored against the window width at this moment, before the resize below.
    restoreLayout();
    resize(640, 360);
    updateFileActions();
}

// Releases the views with the splitter first, then the models.
CDirectoriesWindow::~CDirectoriesWindow()
{
    // The models read through the connection: they go first.
    delete m_splitter;
    // Both views were deleted with the splitter, so no view still refers to these models. m_db is
    // released only after this body ends, once the models are gone.
    delete m_treeModel;
    delete m_fileModel;
}

// Builds the Domain and File menus with named actions, including the Order submenu whose checks
// mirror the file model's sort state.
void CDirectoriesWindow::createMenus()
{
    m_domainMenu = new QMenu(QStringLiteral("&Domain"), this);
    m_domainMenu->setObjectName(QStringLiteral("menuDomain"));
    connect(addItem(m_domainMenu, "actionDirRefresh", QStringLiteral("Re&fresh...")),
            &QAction::triggered, this, &CDirectoriesWindow::refresh);
    connect(addItem(m_domainMenu, "actionDirProperties", QStringLiteral("&Properties...")),
            &QAction::triggered, this, &CDirectoriesWindow::properties);
    connect(addItem(m_domainMenu, "actionDirRootProperties", QStringLiteral("&Root Properties...")),
            &QAction::triggered, this, &CDirectoriesWindow::rootProperties);
    connect(addItem(m_domainMenu, "actionDirAddDirectory", QStringLiteral("&Add Directory...")),
            &QAction::triggered, this, &CDirectoriesWindow::addDirectory);
    connect(addItem(m_domainMenu, "actionDirCreateIndex", QStringLiteral("Create &Index...")),
            &QAction::triggered, this, &CDirectoriesWindow::createIndex);
    connect(
        addItem(m_domainMenu, "actionDirAddDescriptions", QStringLiteral("Add &Descriptions...")),
        &QAction::triggered, this, &CDirectoriesWindow::addDescriptions);
    // Runs once the Domain actions exist, so their enabled states match the current node from the
    // start.
    updateTreeActions();

    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    m_fileMenu->setObjectName(QStringLiteral("menuFile"));
    connect(addItem(m_fileMenu, "actionFileProperties", QStringLiteral("Properties...")),
            &QAction::triggered, this, &CDirectoriesWindow::fileProperties);
    connect(addItem(m_fileMenu, "actionFileSetUser", QStringLiteral("Set &User...")),
            &QAction::triggered, this, &CDirectoriesWindow::setFileOwner);
    connect(addItem(m_fileMenu, "actionFileSetGroup", QStringLiteral("Set &Group...")),
            &QAction::triggered, this, &CDirectoriesWindow::setFileGroup);
    connect(addItem(m_fileMenu, "actionFileSetSecurity", QStringLiteral("Set &Security...")),
            &QAction::triggered, this, &CDirectoriesWindow::setFileSecurity);
    // Only in the list's own context menu.
    QAction* deleteFiles = new QAction(QStringLiteral("&Delete"), this);
    deleteFiles->setObjectName(QStringLiteral("actionFileDelete"));
    connect(deleteFiles, &QAction::triggered, this, &CDirectoriesWindow::deleteFiles);
    QMenu* order = m_fileMenu->addMenu(QStringLiteral("&Order"));
    order->setObjectName(QStringLiteral("menuFileOrder"));
    // The group makes the sort keys mutually exclusive when checked.
    auto* keys = new QActionGroup(this);
    // showOrder finds a key's action by the key's integer value. These rows must stay in
    // FileSortKey order, ahead of the separator and Reverse.
    const std::tuple<const char*, const char*, FileSortKey> items[] = {
        {"actionSortName", "By &Name", FileSortKey::Name},
        {"actionSortSize", "By &Size", FileSortKey::Size},
        {"actionSortDate", "By &Date", FileSortKey::Date},
        {"actionSortGroup", "By &Group", FileSortKey::Group},
        {"actionSortOwner", "By &Owner", FileSortKey::Owner},
        {"actionSortComment", "By &Comment", FileSortKey::Comment},
    };
    for (const auto& [name, text, key] : items) {
        QAction* action = addItem(order, name, QString::fromLatin1(text));
        action->setCheckable(true);
        keys->addAction(action);
        // The key is captured by value so each action sets its own key; using the model as context
        // ties the connection's life to it.
        connect(action, &QAction::triggered, m_fileModel,
                [this, key = key] { m_fileModel->setSortKey(key); });
    }
    order->addSeparator();
    QAction* reverse = addItem(order, "actionSortReverse", QStringLiteral("&Reverse"));
    reverse->setCheckable(true);
    connect(reverse, &QAction::triggered, m_fileModel, &CFileListModel::toggleReverse);
    // Refreshes the checks from the model. It is connected to orderChanged so header-click sorting
    // keeps the menu in step.
    const auto showOrder = [this, order, reverse] {
        const QList<QAction*> actions = order->actions();
        actions.at(static_cast<int>(m_fileModel->sortKey()))->setChecked(true);
        reverse->setChecked(m_fileModel->reversed());
    };
    connect(m_fileModel, &CFileListModel::orderChanged, this, showOrder);
    // Called once here so the checks are right before any order change is signalled.
    showOrder();
}

void CDirectoriesWindow::restoreLayout()
{
    const int treeWidth = m_settings.read(settings::key::VSplit);
    // The file list gets the remaining width but never less than 200. For example, a width of 640
    // and a saved tree width of 500 gives sizes {500, 200}.
    m_splitter->setSizes({treeWidth, std::max(width() - treeWidth, 200)});
    // A saved width never hides a column's title.
    QHeaderView* header = m_files->header();
    for (int column = 0; column < CFileListModel::ColumnCount; ++column)
        header->resizeSection(column, std::max(m_settings.read(*kColumnWidthKeys[column]),
                                               header->sectionSizeHint(column)));
}

// Fits the Date column to its contents but never narrows it.
void CDirectoriesWindow::fitDates()
{
    // Dates are as wide as the locale writes them: the column never cuts them short.
    QHeaderView* header = m_files->header();
    const int before = header->sectionSize(CFileListModel::Date);
    m_files->resizeColumnToContents(CFileListModel::Date);
    // For example, a saved width of 150 whose contents need only 120 stays at 150, while contents
    // needing 180 widen it to 180.
    if (header->sectionSize(CFileListModel::Date) < before)
        header->resizeSection(CFileListModel::Date, before);
}

// Writes the same keys restoreLayout reads. It is called only from closeEvent, so the stored
// widths change only when the window closes.
void CDirectoriesWindow::saveLayout()
{
    m_settings.write(settings::key::VSplit, m_splitter->sizes().value(0));
    for (int column = 0; column < CFileListModel::ColumnCount; ++column)
        m_settings.write(*kColumnWidthKeys[column], m_files->header()->sectionSize(column));
}

void CDirectoriesWindow::closeEvent(QCloseEvent* event)
{
    saveLayout();
    event->accept();
}

// Uses the current index rather than the selection set; callers treat a null node from it as
// nothing chosen.
QModelIndex CDirectoriesWindow::selectedIndex() const
{
    return m_tree->selectionModel()->currentIndex();
}

const TreeNode* CDirectoriesWindow::selectedNode() const
{
    return m_treeModel->node(selectedIndex());
}

void CDirectoriesWindow::select(const QModelIndex& index)
{
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// A link shows the files of the directory it leads to. Domains, groups, users and no node at all
// show directory 0.
void CDirectoriesWindow::selectionChanged()
{
    // Runs first so the Domain actions match the new node even if showing files throws.
    updateTreeActions();
    const TreeNode* node = selectedNode();
    if (!node)
        m_fileModel->showDirectory(0);
    else if (node->kind == Kind::Directory)
        m_fileModel->showDirectory(node->id);
    else if (node->kind == Kind::Link)
        m_fileModel->showDirectory(node->linkTarget);
    else
        m_fileModel->showDirectory(0);
}

// Any file selection enables all five file actions, including Delete, which only the context menu
// shows. Each name must exist, since the lookup result is used unchecked.
void CDirectoriesWindow::updateFileActions()
{
    const bool anySelected = m_files->selectionModel()->hasSelection();
    for (const char* name : {"actionFileProperties", "actionFileSetUser", "actionFileSetGroup",
                             "actionFileSetSecurity", "actionFileDelete"})
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(anySelected);
}

// Returns the ids of the selected rows in list order, not click order. For example, selecting row
// 4 and then row 1 yields the ids of rows 1 and 4.
std::vector<qint32> CDirectoriesWindow::selectedFiles() const
{
    QModelIndexList rows = m_files->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<qint32> ids;
    for (const QModelIndex& row : rows)
        ids.push_back(m_fileModel->idAt(row.row()));
    return ids;
}

// Runs one database change and turns a CDBException into a message, returning false only in that
// case. Other exceptions pass through, and whatever the change did before throwing is not undone
// here.
bool CDirectoriesWindow::guarded(const std::function<void()>& change)
{
    try {
        change();
        return true;
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
        return false;
    }
}

// Choices for owner pickers: id and login of each user in the domain.
std::vector<Choice> CDirectoriesWindow::usersOf(qint32 domainId) const
{
    std::vector<Choice> choices;
    for (const admin::UserListRow& user : admin::CUserAdmin(*m_db, m_prompter).usersOf(domainId))
        choices.push_back({user.id, user.login});
    return choices;
}

// Choices for group pickers: id and name of each group in the domain.
std::vector<Choice> CDirectoriesWindow::groupsOf(qint32 domainId) const
{
    std::vector<Choice> choices;
    for (const admin::GroupListRow& group :
         admin::CGroupAdmin(*m_db, m_prompter).groupsOf(domainId))
        choices.push_back({group.id, group.name});
    return choices;
}

// Opens the entry sheet with owner and group choices from the entry's own domain. It returns
// setProperties's result, or nullopt when the entry can't be viewed or the sheet is cancelled.
std::optional<QString> CDirectoriesWindow::editEntry(qint32 entryId)
{
    admin::CEntryAdmin entries(*m_db, m_prompter);
    const auto entry = entries.view(entryId);
    if (!entry)
        return std::nullopt;
    CEntrySheetDialog sheet(*entry, usersOf(entry->domainId), groupsOf(entry->domainId), this);
    if (sheet.exec() != QDialog::Accepted)
        return std::nullopt;
    return entries.setProperties(entryId, sheet.sheet());
}

void CDirectoriesWindow::properties()
{
    const QModelIndex index = selectedIndex();
    const TreeNode* node = m_treeModel->node(index);
    // Domains, groups and users have sheets of their own.
    if (!node || (node->kind != Kind::Directory && node->kind != Kind::Link))
        return;
    guarded([&] {
        // After a stored change the tree label takes the returned name and selectionChanged shows
        // the node's files again.
        if (const auto name = editEntry(node->id)) {
            m_treeModel->setText(index, *name);
            selectionChanged();
        }
    });
}

// Edits the root directory of the current user. A user whose rootOf is 0 does nothing, and the
// user's own label stays as it is.
void CDirectoriesWindow::rootProperties()
{
    const TreeNode* node = selectedNode();
    if (!node || node->kind != Kind::User)
        return;
    guarded([&] {
        if (const qint32 root = admin::CTreeAdmin(*m_db, m_prompter).rootOf(node->id))
            editEntry(root);
    });
}

// Edits the selected files one at a time in row order and stops at the first sheet that returns
// nothing.
void CDirectoriesWindow::fileProperties()
{
    guarded([&] {
        for (const qint32 id : selectedFiles())
            if (!editEntry(id))
                break;
    });
    // A separate guarded call refills the list even when the editing loop threw.
    guarded([&] { m_fileModel->refill(); });
}

// Returns the domain of the directory the file list shows, or 0 when that directory can't be
// viewed.
qint32 CDirectoriesWindow::shownDomain() const
{
    const auto shown = admin::CEntryAdmin(*m_db, m_prompter).view(m_fileModel->directory());
    return shown ? shown->domainId : 0;
}

void CDirectoriesWindow::deleteFiles()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    guarded(
        [&] { admin::CEntryAdmin(*m_db, m_prompter).deleteFiles(m_fileModel->directory(), ids); });
    // The refill runs whether or not the delete succeeded, so the list matches the database either
    // way.
    guarded([&] { m_fileModel->refill(); });
}

// Picks one user from the shown directory's domain and makes it the owner of every selected file.
void CDirectoriesWindow::setFileOwner()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    // A cancelled picker changes nothing, but the list is still refilled below.
    guarded([&] {
        if (const auto user =
                selectFrom(QStringLiteral("Select User"), usersOf(shownDomain()), this))
            admin::CEntryAdmin(*m_db, m_prompter).setOwner(m_fileModel->directory(), ids, *user);
    });
    guarded([&] { m_fileModel->refill(); });
}

// Picks one group from the shown directory's domain and sets it on every selected file.
void CDirectoriesWindow::setFileGroup()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    guarded([&] {
        if (const auto group =
                selectFrom(QStringLiteral("Select Group"), groupsOf(shownDomain()), this))
            admin::CEntryAdmin(*m_db, m_prompter).setGroup(m_fileModel->directory(), ids, *group);
    });
    guarded([&] { m_fileModel->refill(); });
}

// Applies one security choice to every selected file.
void CDirectoriesWindow::setFileSecurity()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    // The dialog comes before any database work, so cancelling it skips the refill too.
    CSecuritySettingsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded([&] {
        admin::CEntryAdmin(*m_db, m_prompter)
            .setSecurity(m_fileModel->directory(), ids, dialog.choices());
    });
    guarded([&] { m_fileModel->refill(); });
}

// Enables the Domain menu by node kind. For example, a user node enables only Root Properties and
// Add Directory. Unlike updateFileActions, names it can't find are skipped.
void CDirectoriesWindow::updateTreeActions()
{
    const TreeNode* node = selectedNode();
    const bool directory = node && node->kind == Kind::Directory;
    const bool user = node && node->kind == Kind::User;
    const std::pair<const char*, bool> items[] = {
        {"actionDirRefresh", directory},
        {"actionDirProperties", directory || (node && node->kind == Kind::Link)},
        {"actionDirRootProperties", user},
        {"actionDirAddDirectory", directory || user},
        {"actionDirCreateIndex", directory},
        {"actionDirAddDescriptions", directory},
    };
    for (const auto& [name, enabled] : items)
        if (QAction* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(enabled);
}

// Builds a fresh context menu for each request. The caller owns it, so it is destroyed as soon as
// exec returns.
std::unique_ptr<QMenu> CDirectoriesWindow::treeMenu(const QModelIndex& index)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("treeMenu"));
    // A null slot gives a disabled item; otherwise the flag decides whether the item is enabled.
    const auto item = [&](const char* text, void (CDirectoriesWindow::*slot)(),
                          bool enabled = true) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setEnabled(enabled && slot != nullptr);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
    };
    using W = CDirectoriesWindow;
    const TreeNode* node = m_treeModel->node(index);
    const bool paste = clipboardHoldsNode();
    // With no node the switch enters Domain and breaks at once, so empty space offers only Add
    // Domain.
    switch (node ? node->kind : Kind::Domain) {
    case Kind::Domain:
        if (!node)
            break;
        item("Domain &Properties...", &W::domainProperties);
        item("&Delete", &W::deleteNode);
        item("&Add Group...", &W::addGroup);
        break;
    case Kind::Group:
        item("Group &Properties...", &W::accountProperties);
        item("&Delete", &W::deleteNode);
        item("&Add User...", &W::addUser);
        break;
    case Kind::User:
        item("&User Properties...", &W::accountProperties);
        item("&Root Properties...", &W::rootProperties);
        item("&Delete", &W::deleteNode);
        item("&Add Directory...", &W::addDirectory);
        break;
    case Kind::Directory:
        item("Directory &Properties...", &W::properties);
        item("&Refresh...", &W::refresh);
        item("Build &Indexes", &W::createIndex);
        item("&Add Directory", &W::addDirectory);
        break;
    case Kind::Link:
        item("Link &Properties...", &W::properties);
        item("&Delete", &W::deleteNode);
        break;
    }
    // Add Domain appears for every node and for empty space.
    item("Add D&omain...", &W::addDomain);
    // Paste is offered on users and directories, enabled only while the clipboard holds data in
    // clipFormat.
    if (node && node->kind == Kind::User)
        item("&Paste", &W::paste, paste);
    // Directories also get Delete, Cut, Copy and Paste after Add Domain.
    if (node && node->kind == Kind::Directory) {
        item("&Delete", &W::deleteNode);
        item("Cu&t", &W::cut);
        item("&Copy", &W::copy);
        item("&Paste", &W::paste, paste);
    }
    return menu;
}

void CDirectoriesWindow::showTreeMenu(const QPoint& at)
{
    // Right-clicking a row makes it current first, so the menu's slots act on the clicked node.
    // Empty space clears the current index, which runs selectionChanged with no node.
    const QModelIndex index = m_tree->indexAt(at);
    if (index.isValid())
        select(index);
    else
        m_tree->selectionModel()->clearCurrentIndex();
    treeMenu(index)->exec(m_tree->viewport()->mapToGlobal(at));
}

// Where new or moved entries land. A directory receives into itself, a user into its root
// directory, and any other kind gives 0, which callers treat as nowhere.
qint32 CDirectoriesWindow::receivingDirectory(const TreeNode& node) const
{
    if (node.kind == Kind::Directory)
        return node.id;
    if (node.kind == Kind::User)
        return admin::CTreeAdmin(*m_db, m_prompter).rootOf(node.id);
    return 0;
}

void CDirectoriesWindow::addDirectory()
{
    const TreeNode* node = selectedNode();
    const qint32 parent = node ? receivingDirectory(*node) : 0;
    // A user without a root directory also reaches this message, since rootOf then gives 0.
    if (parent == 0) {
        m_prompter.showMessage(admin::CTreeAdmin::nothingToAttachTo());
        return;
    }
    // New directories start with the name "New" and a path proposed from the parent's.
    addEntry(selectedIndex(), parent, QStringLiteral("New"), {}, 0);
}

// Creates a directory, or a link when linkTarget is non-zero, under parentId once the user accepts
// a sheet prefilled from the parent. On success a node is added to the tree under the given index.
void CDirectoriesWindow::addEntry(const QModelIndex& under, qint32 parentId, const QString& name,
                                  const QString& hostPath, qint32 linkTarget)
{
    // Kept persistent so it still points at the parent row after the modal sheet and the database
    // calls.
    const QPersistentModelIndex node(under);
    guarded([&] {
        admin::CEntryAdmin entries(*m_db, m_prompter);
        const auto parent = entries.view(parentId);
        if (!parent)
            return;
        // The new row as its parent's copy: owner, group, domain, bits.
        admin::EntryView entry = *parent;
        entry.id = 0;
        entry.parentId = parentId;
        entry.type = linkTarget != 0 ? QStringLiteral("Link") : QStringLiteral("Directory");
        entry.caption = name;
        entry.sheet.name = name;
        entry.sheet.title.clear();
        entry.sheet.description.clear();
        // The proposed path joins the parent's path and the name with exactly one slash. For
        // example, "/srv/pub" or "/srv/pub/" with "New" both give "/srv/pub/New", and an empty
        // parent path gives "New".
        QString inParent = parent->sheet.path;
        if (!inParent.isEmpty() && !inParent.endsWith(u'/'))
            inParent += u'/';
        // Links get no path. A host path from a folder drop is used as given, and otherwise the
        // proposed path is used.
        entry.sheet.path = linkTarget != 0      ? QString()
                           : hostPath.isEmpty() ? inParent + name
                                                : hostPath;
        // The sheet shows the link target's text, read from the database by id.
        entry.linkTarget = linkTarget != 0 ? entries.linkTargetText(linkTarget) : QString();
        CEntrySheetDialog sheetDialog(entry, usersOf(entry.domainId), groupsOf(entry.domainId),
                                      this);
        // Cancelling here leaves the database untouched.
        if (sheetDialog.exec() != QDialog::Accepted)
            return;
        admin::EntrySheet sheet = sheetDialog.sheet();
        admin::CTreeAdmin tree(*m_db, m_prompter);
        std::optional<qint32> added;
        if (linkTarget != 0) {
            added = tree.addLink(parentId, sheet.name, linkTarget);
        } else {
            // A path left as proposed follows the name the sheet ends with.
            const bool proposed = hostPath.isEmpty() && sheet.path == inParent + name;
            added = tree.addDirectory(parentId, sheet.name, proposed ? QString() : sheet.path);
        }
        if (!added)
            return;
        // The sheet's other values: descriptions, owner, group, bits.
        sheet.path = entries.view(*added)->sheet.path;
        entries.setProperties(*added, sheet);
        TreeNode shown =
            TreeNode::of(linkTarget != 0 ? Kind::Link : Kind::Directory, *added, sheet.name);
        // The new tree node keeps the link target and path, so later selection and reports can use
        // them without asking the database.
        shown.linkTarget = linkTarget;
        shown.hostPath = sheet.path;
        m_treeModel->addNode(node, shown);
    });
}

// Deletes the current node from the database by kind, then removes what the tree shows of it.
void CDirectoriesWindow::deleteNode()
{
    const QModelIndex index = selectedIndex();
    const TreeNode* node = m_treeModel->node(index);
    if (!node) {
        m_prompter.showMessage(admin::CTreeAdmin::cannotDelete());
        return;
    }
    // Copied because the removal calls below can drop the node this pointer refers to.
    const TreeNode shown = *node;
    guarded([&] {
        switch (shown.kind) {
        case Kind::Directory:
            // Every tree node showing this directory id goes, not just the selected row.
            if (admin::CTreeAdmin(*m_db, m_prompter).remove(shown))
                m_treeModel->removeNodesShowing(Kind::Directory, shown.id);
            break;
        case Kind::Link:
            // Only the selected link row goes; its target directory is untouched.
            if (admin::CTreeAdmin(*m_db, m_prompter).remove(shown))
                m_treeModel->removeNode(index);
            break;
        case Kind::User:
            // Every node showing this user goes.
            if (admin::CUserAdmin(*m_db, m_prompter).removeFromTree(shown.id))
                m_treeModel->removeNodesShowing(Kind::User, shown.id);
            break;
        case Kind::Group:
            // Its users move to the domain's "system" group: the domain is read again.
            if (admin::CGroupAdmin(*m_db, m_prompter).removeFromTree(shown.id)) {
                const QModelIndex domain = index.parent();
                m_tree->collapse(domain);
                m_treeModel->discardChildren(domain);
            }
            break;
        case Kind::Domain:
            if (admin::CDomainAdmin(*m_db, m_prompter).remove(shown.id))
                m_treeModel->removeNode(index);
            break;
        }
    });
    // Runs after any outcome so actions and the file list follow whatever is current now.
    selectionChanged();
}

// Opens a new-domain sheet whose store callback adds the domain and reports success. Only an
// accepted sheet adds a tree node, using the id that store recorded.
void CDirectoriesWindow::addDomain()
{
    std::optional<qint32> added;
    const auto store = [&](const admin::DomainTexts& texts, const admin::CRuleList* rules) {
        guarded([&] { added = admin::CDomainAdmin(*m_db, m_prompter).add(texts, rules); });
        return added.has_value();
    };
    CDomainSheetDialog sheet(admin::CDomainAdmin::newDomain(), 0, *m_db, m_prompter, store, this);
    if (sheet.exec() == QDialog::Accepted)
        m_treeModel->addDomain(TreeNode::of(Kind::Domain, *added, sheet.texts().name));
}

void CDirectoriesWindow::domainProperties()
{
    // Persistent so the label can still be set after the modal sheet, if that row survives.
    const QPersistentModelIndex index(selectedIndex());
    const TreeNode* node = m_treeModel->node(index);
    if (!node || node->kind != Kind::Domain)
        return;
    const qint32 domainId = node->id;
    std::optional<admin::DomainTexts> opened;
    // A database error, or no texts for this id, ends here before any dialog opens.
    if (!guarded([&] { opened = admin::CDomainAdmin(*m_db, m_prompter).texts(domainId); }) ||
        !opened)
        return;
    std::optional<QString> shown;
    // Each store attempt records the name edit returned; the label takes the last one once the
    // sheet is accepted.
    const auto store = [&](const admin::DomainTexts& texts, const admin::CRuleList* rules) {
        guarded(
            [&] { shown = admin::CDomainAdmin(*m_db, m_prompter).edit(domainId, texts, rules); });
        return shown.has_value();
    };
    CDomainSheetDialog sheet(*opened, domainId, *m_db, m_prompter, store, this);
    // The index is checked again because the row may be gone by the time the sheet closes.
    if (sheet.exec() == QDialog::Accepted && index.isValid())
        m_treeModel->setText(index, *shown);
}

// Needs a group node whose parent is a domain. The new user is placed under its group in the tree
// and announced by userAdded.
void CDirectoriesWindow::addUser()
{
    const QModelIndex index = selectedIndex();
    const TreeNode* group = m_treeModel->node(index);
    const TreeNode* domain = m_treeModel->node(index.parent());
    if (!group || group->kind != Kind::Group || !domain)
        return;
    const qint32 domainId = domain->id, groupId = group->id;
    guarded([&] {
        if (const auto added = CAccountSheets(*m_db, m_prompter, this).addUser(domainId, groupId)) {
            showAddedUser(*added);
            emit userAdded(*added);
        }
    });
}

// Needs a domain node. The new group is placed under its domain and announced by groupAdded.
void CDirectoriesWindow::addGroup()
{
    const TreeNode* domain = selectedNode();
    if (!domain || domain->kind != Kind::Domain)
        return;
    const qint32 domainId = domain->id;
    guarded([&] {
        if (const auto added = CAccountSheets(*m_db, m_prompter, this).addGroup(domainId)) {
            showAddedGroup(*added);
            emit groupAdded(*added);
        }
    });
}

// Finds the group by kind and id rather than by index, so the group need not be the current node.
void CDirectoriesWindow::showAddedUser(const admin::UserListRow& user)
{
    m_treeModel->addNodeUnder(Kind::Group, user.groupId,
                              TreeNode::of(Kind::User, user.id, user.login));
}

// Finds the domain by kind and id, in the same way as showAddedUser.
void CDirectoriesWindow::showAddedGroup(const admin::GroupListRow& group)
{
    m_treeModel->addNodeUnder(Kind::Domain, group.domainId,
                              TreeNode::of(Kind::Group, group.id, group.name));
}

// Edits a user or group sheet and, on success, relabels the row with the stored name.
void CDirectoriesWindow::accountProperties()
{
    const QPersistentModelIndex index(selectedIndex());
    const TreeNode* node = m_treeModel->node(index);
    if (!node || (node->kind != Kind::User && node->kind != Kind::Group))
        return;
    // Copied so the kind and id stay usable while the sheet is open.
    const TreeNode shown = *node;
    guarded([&] {
        CAccountSheets sheets(*m_db, m_prompter, this);
        std::optional<QString> name;
        if (shown.kind == Kind::User)
            name = sheets.editUser(shown.id);
        else if (const auto stored = sheets.editGroup(shown.id))
            name = stored->name;
        if (name && index.isValid())
            m_treeModel->setText(index, *name);
    });
}

// Moves a directory in the database into the target's receiving directory, then moves its row.
// Both indexes must map to nodes.
void CDirectoriesWindow::moveDirectory(const QModelIndex& source, const QModelIndex& target)
{
    // Copied before removeNode frees the row it was read from.
    const TreeNode moved = *m_treeModel->node(source);
    // Persistent because removing the source shifts rows. For example, removing row 1 under the
    // same parent moves a target at row 3 to row 2.
    const QPersistentModelIndex to(target);
    guarded([&] {
        const qint32 into = receivingDirectory(*m_treeModel->node(target));
        // If the database refuses the move, the tree is left as it was.
        if (!admin::CTreeAdmin(*m_db, m_prompter).moveDirectory(moved.id, into))
            return;
        m_treeModel->removeNode(source);
        m_treeModel->addNode(to, moved);
    });
}

// Receives serials rather than indexes, since it runs queued after the drag; both are looked up
// again and a node removed meanwhile ends it.
void CDirectoriesWindow::dropNode(quint64 sourceSerial, quint64 targetSerial)
{
    const QModelIndex source = m_treeModel->indexOfSerial(sourceSerial);
    const QModelIndex target = m_treeModel->indexOfSerial(targetSerial);
    const TreeNode* dragged = m_treeModel->node(source);
    const TreeNode* onto = m_treeModel->node(target);
    if (!dragged || !onto || source == target)
        return;
    // A user dropped on a group changes group without asking, and its row moves under that group.
    if (dragged->kind == Kind::User && onto->kind == Kind::Group) {
        const TreeNode user = *dragged;
        const QPersistentModelIndex group(target);
        guarded([&] {
            if (!admin::CUserAdmin(*m_db, m_prompter).moveToGroup(user.id, onto->id))
                return;
            m_treeModel->removeNode(source);
            m_treeModel->addNode(group, user);
        });
        return;
    }
    // Beyond that, only a directory dropped on a user or a directory goes on.
    if (dragged->kind != Kind::Directory ||
        (onto->kind != Kind::User && onto->kind != Kind::Directory))
        return;
    // Yes, the default answer, makes a link to the dragged directory; No moves it; Cancel or any
    // other answer does nothing.
    switch (
        m_prompter.askYesNoCancel(QStringLiteral("Create a link?"), data::IPrompter::Answer::Yes)) {
    case data::IPrompter::Answer::Yes:
        addEntry(target, receivingDirectory(*onto), dragged->text, {}, dragged->id);
        break;
    case data::IPrompter::Answer::No:
        moveDirectory(source, target);
        break;
    default:
        break;
    }
}

// Turns each dropped host folder into a new directory named after its path, under the drop
// target's receiving directory.
void CDirectoriesWindow::dropFolders(const QStringList& hostPaths, quint64 targetSerial)
{
    for (const QString& path : hostPaths) {
        // Looked up again for each folder because the previous addEntry may have changed rows; a
        // target that is gone or can't receive ends the loop.
        const QModelIndex target = m_treeModel->indexOfSerial(targetSerial);
        const TreeNode* onto = m_treeModel->node(target);
        if (!onto)
            return;
        const qint32 parent = receivingDirectory(*onto);
        if (parent == 0)
            return;
        addEntry(target, parent, CEntrySheetDialog::nameForPath(path), path, 0);
    }
}

// Puts the current node on the clipboard with a mode telling paste whether to move or link.
void CDirectoriesWindow::putOnClipboard(const QString& mode)
{
    const QModelIndex index = selectedIndex();
    const TreeNode* node = m_treeModel->node(index);
    if (!node)
        return;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The field order here is the order paste reads them back.
    out << mode << static_cast<int>(node->kind) << node->id << m_treeModel->serialOf(index);
    auto* data = new QMimeData;
    data->setData(clipFormat(), bytes);
    QApplication::clipboard()->setMimeData(data);
}

bool CDirectoriesWindow::clipboardHoldsNode() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(clipFormat());
}

// Any node can be cut, but paste acts only on directories.
void CDirectoriesWindow::cut()
{
    putOnClipboard(QStringLiteral("move"));
}

// Only directories can be copied, and a copy pastes as a link.
void CDirectoriesWindow::copy()
{
    const TreeNode* node = selectedNode();
    if (node && node->kind == Kind::Directory)
        putOnClipboard(QStringLiteral("link"));
}

void CDirectoriesWindow::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(clipFormat()))
        return;
    QByteArray bytes = data->data(clipFormat());
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QString mode;
    int kind = 0;
    qint32 id = 0;
    quint64 serial = 0;
    in >> mode >> kind >> id >> serial;
    // The clipboard is cleared before any check, so even a refused paste uses up the clip.
    QApplication::clipboard()->clear();
    const QModelIndex target = selectedIndex();
    const TreeNode* onto = m_treeModel->node(target);
    // The node is found by serial and must still carry the clipped id and kind.
    const QModelIndex source = m_treeModel->indexOfSerial(serial);
    const TreeNode* clipped = m_treeModel->node(source);
    // A node gone meanwhile, or a cut user (users change groups by a drop), does nothing.
    if (!onto || !clipped || clipped->id != id || clipped->kind != Kind::Directory ||
        static_cast<int>(clipped->kind) != kind || source == target)
        return;
    // Like a drop, a paste lands only on a user or a directory.
    if (onto->kind != Kind::User && onto->kind != Kind::Directory)
        return;
    // A copied directory becomes a link under the target; a cut one moves there.
    if (mode == QStringLiteral("link"))
        addEntry(target, receivingDirectory(*onto), clipped->text, {}, clipped->id);
    else
        moveDirectory(source, target);
}

// Refreshes the current directory through a dialog. Owner and group for new entries come from the
// dialog's ownership choice in the directory's domain.
void CDirectoriesWindow::refresh()
{
    // Persistent so the node can still be checked after the long run.
    const QPersistentModelIndex index(selectedIndex());
    const TreeNode* node = m_treeModel->node(index);
    if (!node || node->kind != Kind::Directory)
        return;
    const qint32 directory = node->id;
    CRefreshDirectoryDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    tools::RefreshOptions options = dialog.options();
    // Options are completed inside guarded, so a database error here stops the run before a
    // connection is opened.
    bool ready = guarded([&] {
        options.startDirectory = directory;
        options.domain = admin::CEntryAdmin(*m_db, m_prompter).view(directory)->domainId;
        const tools::OwnerAndGroup owner =
            tools::ownerForNewEntries(*m_db, options.domain, dialog.ownership());
        options.newOwner = owner.userId;
        options.newGroup = owner.groupId;
    });
    // The run has a connection of its own: the worker thread uses it alone.
    const std::unique_ptr<data::CDatabase> runDb = ready ? m_connector() : nullptr;
    if (!runDb)
        return;
    const auto outcome = runRefreshWithStatus(*runDb, m_prompter, options, this);
    // An empty outcome ends here without touching the tree or the file list.
    if (!outcome)
        return;
    // If the run changed subdirectories and this node had loaded its children, they are dropped so
    // the tree reads them again.
    if (outcome->treeChanged && index.isValid() && m_treeModel->isLoaded(index)) {
        m_prompter.showMessage(QStringLiteral("Tree structure changed.  Refreshing."));
        m_tree->collapse(index);
        m_treeModel->discardChildren(index);
    }
    // The file list is refilled whether or not the tree changed.
    guarded([&] { m_fileModel->refill(); });
}

// Builds indexes for the current directory, showing a message when no directory is current.
void CDirectoriesWindow::createIndex()
{
    const TreeNode* node = selectedNode();
    if (!node || node->kind != Kind::Directory) {
        m_prompter.showMessage(tools::CIndexFiles::selectDirectory());
        return;
    }
    const qint32 directory = node->id;
    CCreateIndexDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // restoreOverrideCursor follows guarded, so a database error still restores the cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] { tools::CIndexFiles(*m_db).createIndex(directory, dialog.options()); });
    QApplication::restoreOverrideCursor();
}

// Adds descriptions to the current directory's files; the prompter is passed on so the tool can
// ask or report while it runs.
void CDirectoriesWindow::addDescriptions()
{
    const TreeNode* node = selectedNode();
    if (!node || node->kind != Kind::Directory) {
        m_prompter.showMessage(tools::CIndexFiles::selectDirectory());
        return;
    }
    const qint32 directory = node->id;
    CAddDescriptionsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded([&] {
        tools::CIndexFiles(*m_db).addDescriptions(directory, dialog.options(), m_prompter);
    });
    guarded([&] { m_fileModel->refill(); });
}

// Walks from the current node up to the root, filling one field per level. For example, a
// directory under user 7 in group 3 of domain 1 gives domain 1, group 3, user 7 and that
// directory. Fields with no node on the path keep their defaults.
tools::ReportSelection CDirectoriesWindow::reportSelection() const
{
    tools::ReportSelection selection;
    for (QModelIndex at = selectedIndex(); at.isValid(); at = at.parent()) {
        const TreeNode* node = m_treeModel->node(at);
        switch (node->kind) {
        case Kind::Domain:
            selection.domain = node->id;
            break;
        case Kind::Group:
            selection.group = node->id;
            break;
        case Kind::User:
            selection.user = node->id;
            break;
        case Kind::Directory:
        case Kind::Link:
            // The nearest one: a link stands for the directory it leads to.
            if (selection.directory == 0)
                selection.directory = node->kind == Kind::Link ? node->linkTarget : node->id;
            break;
        }
    }
    return selection;
}

// Reuses the named actions and the Order submenu's own actions, including its separator and
// Reverse, so checks and enabled states match the File menu. Set User, Group and Security are left
// out here.
void CDirectoriesWindow::showFileMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(findChild<QAction*>(QStringLiteral("actionFileProperties")));
    menu.addAction(findChild<QAction*>(QStringLiteral("actionFileDelete")));
    QMenu* sort = menu.addMenu(QStringLiteral("Sort"));
    sort->addActions(m_fileMenu->findChild<QMenu*>(QStringLiteral("menuFileOrder"))->actions());
    // The menu lives on the stack and is destroyed once exec returns.
    menu.exec(m_files->viewport()->mapToGlobal(at));
}

} // namespace wharfside::console
