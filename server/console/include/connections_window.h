#pragma once

#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTreeView;

namespace wharfside::data {
class IPrompter;
}
namespace wharfside::monitor {
class CClusterSessionsFeed;
class CConnectionTableModel;
class ISessionControl;
} // namespace wharfside::monitor
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::console {

class IServerLink;

// "Connections": the connection table as a list, one selectable row at a time, with
// the Connection menu (Kill, Spy, Message..., Ban address) in the main menu bar while the window is
// active and as a context menu (right click, the context-menu key, Shift+F10). What
// the orders do is the monitor's business; this window only hands them on.
class CConnectionsWindow : public QWidget {
    Q_OBJECT
public:
    // Initial widths of Domain, Name, When, TLS, Downloads, Uploads, Activity and Node.
    static constexpr int kColumnWidths[] = {80, 80, 90, 40, 50, 50, 50, 60};

    CConnectionsWindow(IServerLink& link, data::IPrompter& prompter, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QTreeView* view() const { return m_view; }
    const monitor::CConnectionTableModel& model() const { return *m_model; }
    std::vector<quint16> selectedConnections() const;
    // "Ban address" works on the database these settings name; without them it stays
    // disabled.
    void allowBans(const settings::CSettingsStore& settings);
    // Lists the sessions of the other nodes on the database these settings name as well
    // (read every `interval`), and lets Kill and Message reach them; nothing where the
    // database is not shared.
    void followOtherNodes(const settings::CSettingsStore& settings,
                          std::chrono::milliseconds interval = std::chrono::seconds(2));

public slots:
    void kill();
    void spy();
    void message();
    // Asks, then bans the selected connection's client address for BanMinutes.
    void banAddress();

signals:
    // The administrator wants to watch this connection.
    void spyRequested(quint16 connectionId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateActions();
    // Opens the context menu at a global position.
    void showContextMenu(const QPoint& at);
    // The node of the selected row (empty: this server's) and that node's sessions.
    QString selectedNode() const;
    std::unique_ptr<monitor::ISessionControl> remoteControl(const QString& node) const;

    IServerLink& m_link;
    data::IPrompter& m_prompter;
    monitor::CConnectionTableModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_kill = nullptr;
    QAction* m_spy = nullptr;
    QAction* m_message = nullptr;
    QAction* m_ban = nullptr;
    const settings::CSettingsStore* m_settings = nullptr;
    monitor::CClusterSessionsFeed* m_otherNodes = nullptr;
};

} // namespace wharfside::console
