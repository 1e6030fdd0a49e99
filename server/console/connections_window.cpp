/*
 * Lists live connections in a tree view over a CConnectionTableModel that the server link keeps
 * filled, and acts on the selected row: kill, spy, message and ban. After followOtherNodes
 * succeeds, rows from other cluster nodes appear too, and a row's node decides whether an action
 * goes through the link's own session control or through the feed's control for that node. Banning
 * needs the settings passed to allowBans, and it opens a tools database connection for each ban.
 * Actions are enabled from the selection, and again after every model reset.
 */
#include "connections_window.h"

#include "ban_admin.h"
#include "cluster_sessions_feed.h"
#include "connection_table_model.h"
#include "console_icons.h"
#include "database.h"
#include "db_exception.h"
#include "message_dialog.h"
#include "prompter.h"
#include "server_link.h"
#include "session_operations.h"
#include "tools_connection.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace wharfside::console {

using monitor::CConnectionTableModel;
using monitor::CSessionOperations;

CConnectionsWindow::CConnectionsWindow(IServerLink& link, data::IPrompter& prompter,
                                       QWidget* parent)
    : QWidget(parent), m_link(link), m_prompter(prompter)
{
    setObjectName(QStringLiteral("connectionsWindow"));
    setWindowTitle(QStringLiteral("Connections"));
    setWindowIcon(icons::connections(this));

    m_model = new CConnectionTableModel(this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("connectionsList"));
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true); // rows are laid out without measuring each
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(m_model);
    m_view->header()->setStretchLastSection(true);
    // The columns start at their set widths, or wider where the heading would be cut.
    for (int column = 0; column < CConnectionTableModel::ColumnCount; ++column)
        m_view->setColumnWidth(
            column, std::max(kColumnWidths[column], m_view->header()->sectionSizeHint(column)));
    // Keys reach the view, mouse clicks its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The helper gives each action an object name and makes the window its owner.
    const auto item = [this](const char* name, const QString& text, const QIcon& icon) {
        auto* action = new QAction(icon, text, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_kill = item("actionKill", QStringLiteral("&Kill"), icons::kill(this));
    m_spy = item("actionSpy", QStringLiteral("&Spy"), icons::spy(this));
    m_message = item("actionMessage", QStringLiteral("&Message..."), icons::message(this));
    m_ban = item("actionBanAddress", QStringLiteral("&Ban address"), QIcon());
    connect(m_kill, &QAction::triggered, this, &CConnectionsWindow::kill);
    connect(m_spy, &QAction::triggered, this, &CConnectionsWindow::spy);
    connect(m_message, &QAction::triggered, this, &CConnectionsWindow::message);
    connect(m_ban, &QAction::triggered, this, &CConnectionsWindow::banAddress);
    m_menu = new QMenu(QStringLiteral("&Connection"), this);
    m_menu->setObjectName(QStringLiteral("menuConnection"));
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("connectionContextMenu"));
    // Both menus share the same actions, so enabling one action enables it in both menus.
    for (QMenu* menu : {m_menu, m_contextMenu})
        menu->addActions({m_kill, m_spy, m_message, m_ban});

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CConnectionsWindow::updateActions);
    // A model reset drops the selection without a selectionChanged signal, so the actions are
    // updated here too.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CConnectionsWindow::updateActions);
    m_link.followConnections(*m_model);
    updateActions();
}

// Rows that have no connection id are skipped, so the list can be shorter than the selection.
std::vector<quint16> CConnectionsWindow::selectedConnections() const
{
    std::vector<quint16> ids;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        if (const std::optional<quint16> id = m_model->connectionId(index.row()))
            ids.push_back(*id);
    return ids;
}

void CConnectionsWindow::updateActions()
{
    const bool selected = m_view->selectionModel()->hasSelection();
    for (QAction* action : {m_kill, m_spy, m_message})
        action->setEnabled(selected);
    // Banning also needs settings, which allowBans supplies.
    m_ban->setEnabled(selected && m_settings);
}

void CConnectionsWindow::allowBans(const settings::CSettingsStore& settings)
{
    m_settings = &settings;
    updateActions();
}

// Only one feed is ever set up; later calls return at once. A feed that is not active is deleted,
// leaving only the local rows. read() fills the other nodes' rows right away.
void CConnectionsWindow::followOtherNodes(const settings::CSettingsStore& settings,
                                          std::chrono::milliseconds interval)
{
    if (m_otherNodes)
        return;
    auto* feed = new monitor::CClusterSessionsFeed(settings, interval, this);
    if (!feed->active()) {
        delete feed;
        return;
    }
    m_otherNodes = feed;
    m_model->setOwnNode(feed->ownNode());
    connect(feed, &monitor::CClusterSessionsFeed::sessionsRead, m_model,
            &CConnectionTableModel::replaceOtherNodes);
    feed->read();
}

// An empty node marks a row that belongs to this server.
QString CConnectionsWindow::selectedNode() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : m_model->node(rows.front().row());
}

std::unique_ptr<monitor::ISessionControl>
CConnectionsWindow::remoteControl(const QString& node) const
{
    // Without a cluster feed there is no remote control, and callers do nothing for remote rows.
    return m_otherNodes ? m_otherNodes->controlOf(node) : nullptr;
}

void CConnectionsWindow::kill()
{
    // One row is selected at a time: its node's sessions are the ones reached.
    const QString node = selectedNode();
    if (node.isEmpty()) {
        CSessionOperations(m_link.sessionControl()).kill(selectedConnections(), m_prompter);
    } else if (const auto control = remoteControl(node)) {
        CSessionOperations(*control).kill(selectedConnections(), m_prompter);
        // Re-reading the other nodes makes the killed sessions leave the list; local rows are
        // refreshed by the link. A remote row without a control is left alone.
        if (m_otherNodes)
            m_otherNodes->read();
    }
}

void CConnectionsWindow::spy()
{
    for (const quint16 id : selectedConnections())
        emit spyRequested(id);
}

// The text is asked for first. If the row's node then has no control, the message is dropped
// without any notice.
void CConnectionsWindow::message()
{
    const std::vector<quint16> ids = selectedConnections();
    if (ids.empty())
        return;
    CMessageDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString node = selectedNode();
    const auto control = node.isEmpty() ? nullptr : remoteControl(node);
    if (!node.isEmpty() && !control)
        return;
    const CSessionOperations::Outcome outcome =
        CSessionOperations(control ? *control : m_link.sessionControl())
            .message(ids, dialog.text());
    if (!outcome.problem.isEmpty())
        m_prompter.showMessage(outcome.problem);
}

void CConnectionsWindow::showContextMenu(const QPoint& at)
{
    // popup does not block, unlike exec.
    m_contextMenu->popup(at);
}

bool CConnectionsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Menu key and Shift+F10 open the same menu as a right-click.
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            // From the keyboard the menu has no pointer to follow: it opens just inside
            // the window's corner.
            showContextMenu(mapToGlobal(QPoint(5, 5)));
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // Only a mouse request carries a useful position; other requests use the window corner.
        showContextMenu(request->reason() == QContextMenuEvent::Mouse ? request->globalPos()
                                                                      : mapToGlobal(QPoint(5, 5)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Bans the address of the first selected row, asking through CBanAdmin with the default minutes
// from the settings. Nothing happens without an address, settings or a database. The connection
// opened here is closed when the function returns, and a database error becomes a message.
void CConnectionsWindow::banAddress()
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_settings)
        return;
    const QString address =
        m_model->connections().at(static_cast<size_t>(rows.front().row())).address;
    if (address.isEmpty())
        return;
    const std::unique_ptr<data::CDatabase> db = openToolsConnection(*m_settings, m_prompter);
    if (!db)
        return;
    try {
        admin::CBanAdmin(*db, m_prompter)
            .banAsking(address, admin::CBanAdmin::defaultMinutes(*m_settings));
    } catch (const data::CDBException& e) {
        m_prompter.showMessage(e.message());
    }
}

} // namespace wharfside::console
