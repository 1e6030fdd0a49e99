/*
 * Provides the user and group list windows on a shared base window. The base owns its database
 * connection and builds a single-selection tree view over a CAccountListModel. It restores column
 * widths from three settings keys and saves them on close. It also turns Insert, Delete and Enter
 * into add, remove and properties. The two subclasses fill the model when constructed and
 * implement those actions with the admin classes and sheet dialogs. After a change succeeds they
 * update the model row by row instead of reloading it. Every database step runs through guarded(),
 * so a CDBException becomes a message.
 */
#include "account_list_windows.h"

#include "account_sheets.h"
#include "console_icons.h"
#include "database.h"
#include "db_exception.h"
#include "entry_admin.h"
#include "entry_sheet_dialog.h"
#include "prompter.h"
#include "settings_store.h"
#include "tree_admin.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace wharfside::console {

namespace {

// These are the settings keys for the saved widths of the three list columns, one array per window
// kind; the base indexes them by column number.
const settings::IntKey* const kUserWidths[] = {&settings::key::UserInfo0, &settings::key::UserInfo1,
                                               &settings::key::UserInfo2};
const settings::IntKey* const kGroupWidths[] = {
    &settings::key::GroupInfo0, &settings::key::GroupInfo1, &settings::key::GroupInfo2};

// Each menu item gets an object name so that it can be found by that name.
QAction* addItem(QMenu* menu, const char* objectName, const char* text)
{
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

} // namespace

// Only a pointer to widthKeys is kept, so the array must outlive the window; the ones passed below
// are namespace-level constants.
CAccountListWindow::CAccountListWindow(CAccountListModel::Kind kind,
                                       std::unique_ptr<data::CDatabase> db,
                                       settings::CSettingsStore& settings,
                                       data::IPrompter& prompter,
                                       const settings::IntKey* const (&widthKeys)[3],
                                       QWidget* parent)
    : QWidget(parent), m_db(std::move(db)), m_settings(settings), m_prompter(prompter),
      m_widthKeys(widthKeys)
{
    m_model = new CAccountListModel(kind, this);
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    // One height for every row: a long list is laid out without measuring each.
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setModel(m_model);
    m_view->header()->setSectionsClickable(true);
    m_view->header()->setStretchLastSection(true);
    // A saved width never hides a column's title.
    for (int column = 0; column < CAccountListModel::ColumnCount; ++column)
        m_view->header()->resizeSection(column,
                                        std::max(m_settings.read(*m_widthKeys[column]),
                                                 m_view->header()->sectionSizeHint(column)));
    // Clicks on a heading go straight to the model's headerClicked with the section number.
    connect(m_view->header(), &QHeaderView::sectionClicked, m_model,
            &CAccountListModel::headerClicked);
    connect(m_view, &QTreeView::doubleClicked, this, [this] { properties(); });
    // A right-click on a row first makes that row current, so the menu acts on it; a click on
    // empty space keeps the old selection. The returned menu is deleted once exec returns.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_view->indexAt(at);
        if (index.isValid())
            m_view->setCurrentIndex(index);
        contextMenu()->exec(m_view->viewport()->mapToGlobal(at));
    });
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(420, 260);
}

CAccountListWindow::~CAccountListWindow()
{
    // The view reads the model, which may read through the connection: both go first.
    delete m_view;
    delete m_model;
}

bool CAccountListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are taken only from the view. Returning true keeps the view from also handling them,
    // for example from treating Enter as its own edit key.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Insert:
            add();
            return true;
        case Qt::Key_Delete:
            remove();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            properties();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// 0 stands for "nothing selected", and every action returns early on it.
qint32 CAccountListWindow::selectedId() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : m_model->idAt(rows.first().row());
}

// An id that is not in the model leaves the selection as it was.
void CAccountListWindow::selectId(qint32 id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    m_view->setCurrentIndex(m_model->index(row, 0));
    m_view->scrollTo(m_model->index(row, 0));
}

// Only CDBException is caught; any other exception leaves the slot.
void CAccountListWindow::guarded(const std::function<void()>& change)
{
    try {
        change();
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

void CAccountListWindow::saveWidths()
{
    for (int column = 0; column < CAccountListModel::ColumnCount; ++column)
        m_settings.write(*m_widthKeys[column], m_view->header()->sectionSize(column));
}

// Widths are saved only here, so a window destroyed without a close event keeps the old values.
void CAccountListWindow::closeEvent(QCloseEvent* event)
{
    saveWidths();
    event->accept();
}

CUsersWindow::CUsersWindow(std::unique_ptr<data::CDatabase> db, settings::CSettingsStore& settings,
                           data::IPrompter& prompter, QWidget* parent)
    : CAccountListWindow(CAccountListModel::Kind::Users, std::move(db), settings, prompter,
                         kUserWidths, parent)
{
    setObjectName(QStringLiteral("usersWindow"));
    setWindowTitle(QStringLiteral("Users"));
    setWindowIcon(icons::treeNode(static_cast<int>(admin::TreeNode::Kind::User), false, this));
    view()->setObjectName(QStringLiteral("userList"));
    // Loading runs guarded, so a failing query leaves an empty list and shows one message.
    guarded([this] { model().setUsers(admin::CUserAdmin(*m_db, m_prompter).list()); });
}

// The three items are enabled only while a row is selected. The menu has no add item, so adding is
// reached through the Insert key.
std::unique_ptr<QMenu> CUsersWindow::contextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("userMenu"));
    const bool any = selectedId() != 0;
    QAction* items[] = {addItem(menu.get(), "actionUserProperties", "&Properties..."),
                        addItem(menu.get(), "actionUserRootProperties", "&Root Properties..."),
                        addItem(menu.get(), "actionUserDelete", "&Delete")};
    connect(items[0], &QAction::triggered, this, &CUsersWindow::properties);
    connect(items[1], &QAction::triggered, this, &CUsersWindow::rootProperties);
    connect(items[2], &QAction::triggered, this, &CUsersWindow::remove);
    for (QAction* item : items)
        item->setEnabled(any);
    return menu;
}

// Passing zero for both domain and group makes the sheets ask for each. The new row is added,
// selected and announced through userAdded.
void CUsersWindow::add()
{
    guarded([this] {
        if (const auto added = CAccountSheets(*m_db, m_prompter, this).addUser(0, 0)) {
            model().addUser(*added);
            selectId(added->id);
            emit userAdded(*added);
        }
    });
}

void CUsersWindow::properties()
{
    const qint32 id = selectedId();
    if (id == 0)
        return;
    // The lambda captures id by reference; this is safe because guarded runs it before returning.
    guarded([&] {
        // editUser gives the stored login only when the sheet was accepted and saved; only that
        // row's name changes.
        if (const auto login = CAccountSheets(*m_db, m_prompter, this).editUser(id))
            model().setName(id, *login);
    });
}

// Opens the properties of the root entry that the tree admin finds for the user. The choices
// offered are the users and groups of that entry's domain, and the sheet is written back only when
// accepted. If the entry is not found, nothing opens.
void CUsersWindow::rootProperties()
{
    const qint32 id = selectedId();
    if (id == 0)
        return;
    guarded([&] {
        const qint32 root = admin::CTreeAdmin(*m_db, m_prompter).rootOf(id);
        admin::CEntryAdmin entries(*m_db, m_prompter);
        const auto entry = entries.view(root);
        if (!entry)
            return;
        std::vector<Choice> users, groups;
        for (const admin::UserListRow& user :
             admin::CUserAdmin(*m_db, m_prompter).usersOf(entry->domainId))
            users.push_back({user.id, user.login});
        for (const admin::GroupListRow& group :
             admin::CGroupAdmin(*m_db, m_prompter).groupsOf(entry->domainId))
            groups.push_back({group.id, group.name});
        CEntrySheetDialog sheet(*entry, std::move(users), std::move(groups), this);
        if (sheet.exec() == QDialog::Accepted)
            entries.setProperties(root, sheet.sheet());
    });
}

void CUsersWindow::remove()
{
    const qint32 id = selectedId();
    if (id == 0)
        return;
    guarded([&] {
        // The row leaves the model only when removeFromList reports true.
        if (admin::CUserAdmin(*m_db, m_prompter).removeFromList(id))
            model().removeId(id);
    });
}

CGroupsWindow::CGroupsWindow(std::unique_ptr<data::CDatabase> db,
                             settings::CSettingsStore& settings, data::IPrompter& prompter,
                             QWidget* parent)
    : CAccountListWindow(CAccountListModel::Kind::Groups, std::move(db), settings, prompter,
                         kGroupWidths, parent)
{
    setObjectName(QStringLiteral("groupsWindow"));
    setWindowTitle(QStringLiteral("Groups"));
    setWindowIcon(icons::treeNode(static_cast<int>(admin::TreeNode::Kind::Group), false, this));
    view()->setObjectName(QStringLiteral("groupList"));
    // As with users, a failing load leaves an empty list with one message.
    guarded([this] { model().setGroups(admin::CGroupAdmin(*m_db, m_prompter).list()); });
}

// Groups have no Root Properties item; both items need a selected row.
std::unique_ptr<QMenu> CGroupsWindow::contextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("groupMenu"));
    const bool any = selectedId() != 0;
    QAction* items[] = {addItem(menu.get(), "actionGroupProperties", "&Properties..."),
                        addItem(menu.get(), "actionGroupDelete", "&Delete")};
    connect(items[0], &QAction::triggered, this, &CGroupsWindow::properties);
    connect(items[1], &QAction::triggered, this, &CGroupsWindow::remove);
    for (QAction* item : items)
        item->setEnabled(any);
    return menu;
}

// A zero domain makes the sheet ask for one before the group sheet opens.
void CGroupsWindow::add()
{
    guarded([this] {
        if (const auto added = CAccountSheets(*m_db, m_prompter, this).addGroup(0)) {
            model().addGroup(*added);
            selectId(added->id);
            emit groupAdded(*added);
        }
    });
}

void CGroupsWindow::properties()
{
    const qint32 id = selectedId();
    if (id == 0)
        return;
    guarded([&] {
        // editGroup returns the saved sheet, so both the name and the comment columns are
        // refreshed from it.
        if (const auto stored = CAccountSheets(*m_db, m_prompter, this).editGroup(id)) {
            model().setName(id, stored->name);
            model().setComment(id, stored->comment);
        }
    });
}

void CGroupsWindow::remove()
{
    const qint32 id = selectedId();
    if (id == 0)
        return;
    guarded([&] {
        // The row leaves the model only when removeFromList reports true.
        if (admin::CGroupAdmin(*m_db, m_prompter).removeFromList(id))
            model().removeId(id);
    });
}

} // namespace wharfside::console
