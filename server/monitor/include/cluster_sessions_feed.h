#pragma once

#include "cluster_store.h"
#include "session_directory.h"
#include "session_operations.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace wharfside::data {
class CDatabase;
}
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::monitor {

// The sessions of the other nodes on a shared (PostgreSQL) database, read every
// `interval` on a connection of its own, for a connection table that shows them beside
// this server's. Nothing is read where the database is not shared or cannot be opened.
// Main thread only.
class CClusterSessionsFeed : public QObject {
    Q_OBJECT
public:
    CClusterSessionsFeed(const settings::CSettingsStore& settings,
                         std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~CClusterSessionsFeed() override;

    bool active() const { return m_db != nullptr; }
    const QString& ownNode() const { return m_ownNode; }
    // Reads now (also done by the timer).
    void read();

    // A node's sessions, reached through requests the node carries out within a second
    // or so; the call waits for its answer.
    std::unique_ptr<ISessionControl> controlOf(const QString& node) const;

signals:
    void sessionsRead(const std::vector<engine::ConnectionRow>& rows);

private:
    std::unique_ptr<data::CDatabase> m_db;
    QString m_ownNode;
    QTimer m_timer;
    bool m_failing = false;
};

} // namespace wharfside::monitor
