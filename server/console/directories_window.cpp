#include "directories_window.h"

#include "console_icons.h"
#include "database.h"
#include "db_exception.h"
#include "directory_tree_model.h"
#include "entry_sheet_dialog.h"
#include "file_list_model.h"
#include "group_admin.h"
#include "prompter.h"
#include "settings_store.h"
#include "user_admin.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace wharfside::console {

using admin::FileSortKey;
using admin::TreeNode;
using Kind = TreeNode::Kind;

namespace {

const settings::IntKey* const kColumnWidthKeys[] = {
    &settings::key::FileInfo0, &settings::key::FileInfo1, &settings::key::FileInfo2,
    &settings::key::FileInfo3, &settings::key::FileInfo4, &settings::key::FileInfo5,
    &settings::key::FileInfo6,
};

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
    setWindowIcon(icons::treeNode(static_cast<int>(Kind::Directory), false, this));

    m_treeModel = new CDirectoryTreeModel(*m_db, m_prompter, this);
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
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_treeModel->setOpen(index, true); });
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_treeModel->setOpen(index, false); });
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
    connect(m_files->header(), &QHeaderView::sectionClicked, m_fileModel,
            &CFileListModel::headerClicked);
    connect(m_files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDirectoriesWindow::updateFileActions);
    connect(m_fileModel, &QAbstractItemModel::modelReset, this,
            &CDirectoriesWindow::updateFileActions);
    connect(m_files, &QTreeView::activated, this, &CDirectoriesWindow::fileProperties);
    connect(m_files, &QWidget::customContextMenuRequested, this, &CDirectoriesWindow::showFileMenu);

    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    createMenus();
    restoreLayout();
    resize(640, 360);
    updateFileActions();
}

CDirectoriesWindow::~CDirectoriesWindow()
{
    // The models read through the connection: they go first.
    delete m_splitter;
    delete m_treeModel;
    delete m_fileModel;
}

void CDirectoriesWindow::createMenus()
{
    m_domainMenu = new QMenu(QStringLiteral("&Domain"), this);
    m_domainMenu->setObjectName(QStringLiteral("menuDomain"));
    addItem(m_domainMenu, "actionDirRefresh", QStringLiteral("Re&fresh..."));
    addItem(m_domainMenu, "actionDirProperties", QStringLiteral("&Properties..."));
    addItem(m_domainMenu, "actionDirRootProperties", QStringLiteral("&Root Properties..."));
    addItem(m_domainMenu, "actionDirAddDirectory", QStringLiteral("&Add Directory..."));
    addItem(m_domainMenu, "actionDirCreateIndex", QStringLiteral("Create &Index..."));
    addItem(m_domainMenu, "actionDirAddDescriptions", QStringLiteral("Add &Descriptions..."));
    for (QAction* action : m_domainMenu->actions())
        action->setEnabled(false); // until the tree's commands are there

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
    auto* keys = new QActionGroup(this);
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
        connect(action, &QAction::triggered, m_fileModel,
                [this, key = key] { m_fileModel->setSortKey(key); });
    }
    order->addSeparator();
    QAction* reverse = addItem(order, "actionSortReverse", QStringLiteral("&Reverse"));
    reverse->setCheckable(true);
    connect(reverse, &QAction::triggered, m_fileModel, &CFileListModel::toggleReverse);
    const auto showOrder = [this, order, reverse] {
        const QList<QAction*> actions = order->actions();
        actions.at(static_cast<int>(m_fileModel->sortKey()))->setChecked(true);
        reverse->setChecked(m_fileModel->reversed());
    };
    connect(m_fileModel, &CFileListModel::orderChanged, this, showOrder);
    showOrder();
}

void CDirectoriesWindow::restoreLayout()
{
    const int treeWidth = m_settings.read(settings::key::VSplit);
    m_splitter->setSizes({treeWidth, std::max(width() - treeWidth, 200)});
    for (int column = 0; column < CFileListModel::ColumnCount; ++column)
        m_files->header()->resizeSection(column, m_settings.read(*kColumnWidthKeys[column]));
}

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

void CDirectoriesWindow::selectionChanged()
{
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

void CDirectoriesWindow::updateFileActions()
{
    const bool anySelected = m_files->selectionModel()->hasSelection();
    for (const char* name : {"actionFileProperties", "actionFileSetUser", "actionFileSetGroup",
                             "actionFileSetSecurity", "actionFileDelete"})
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(anySelected);
}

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

std::vector<Choice> CDirectoriesWindow::usersOf(qint32 domainId) const
{
    std::vector<Choice> choices;
    for (const admin::UserListRow& user : admin::CUserAdmin(*m_db, m_prompter).usersOf(domainId))
        choices.push_back({user.id, user.login});
    return choices;
}

std::vector<Choice> CDirectoriesWindow::groupsOf(qint32 domainId) const
{
    std::vector<Choice> choices;
    for (const admin::GroupListRow& group :
         admin::CGroupAdmin(*m_db, m_prompter).groupsOf(domainId))
        choices.push_back({group.id, group.name});
    return choices;
}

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
        if (const auto name = editEntry(node->id)) {
            m_treeModel->setText(index, *name);
            selectionChanged();
        }
    });
}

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

void CDirectoriesWindow::fileProperties()
{
    guarded([&] {
        for (const qint32 id : selectedFiles())
            if (!editEntry(id))
                break;
    });
    guarded([&] { m_fileModel->refill(); });
}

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
    guarded([&] { m_fileModel->refill(); });
}

void CDirectoriesWindow::setFileOwner()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    guarded([&] {
        if (const auto user =
                selectFrom(QStringLiteral("Select User"), usersOf(shownDomain()), this))
            admin::CEntryAdmin(*m_db, m_prompter).setOwner(m_fileModel->directory(), ids, *user);
    });
    guarded([&] { m_fileModel->refill(); });
}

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

void CDirectoriesWindow::setFileSecurity()
{
    const std::vector<qint32> ids = selectedFiles();
    if (ids.empty())
        return;
    CSecuritySettingsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded([&] {
        admin::CEntryAdmin(*m_db, m_prompter)
            .setSecurity(m_fileModel->directory(), ids, dialog.choices());
    });
    guarded([&] { m_fileModel->refill(); });
}

void CDirectoriesWindow::showFileMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(findChild<QAction*>(QStringLiteral("actionFileProperties")));
    menu.addAction(findChild<QAction*>(QStringLiteral("actionFileDelete")));
    QMenu* sort = menu.addMenu(QStringLiteral("Sort"));
    sort->addActions(m_fileMenu->findChild<QMenu*>(QStringLiteral("menuFileOrder"))->actions());
    menu.exec(m_files->viewport()->mapToGlobal(at));
}

} // namespace wharfside::console
