#pragma once

#include "cluster_store.h"
#include "command.h"
#include "session_operations.h"

#include <memory>
#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::cli {

// The other servers on the running server's database, for the commands that act on
// connections: their sessions, and requests that reach them. Empty where the database
// is not shared (SQLite) or cannot be reached: the running server's own connections
// are then all there is, as its admin channel tells them.
class CClusterView {
public:
    explicit CClusterView(CCommandContext& context);
    ~CClusterView();

    // Whether the database lists nodes besides the running server.
    bool hasOtherNodes() const { return !m_otherNodes.empty(); }
    const QString& ownNode() const { return m_ownNode; }
    const std::vector<QString>& otherNodes() const { return m_otherNodes; }
    bool knows(const QString& node) const;

    // The other nodes' sessions, by node, newest first within each.
    std::vector<data::NodeSessionRow> otherSessions() const;
    std::vector<data::NodeRow> nodes() const;

    // Queues the request for its node and waits for the node to carry it out (it looks
    // every second); nothing when it did not answer in time.
    std::optional<int> ask(const data::NodeRequest& request) const;

private:
    std::unique_ptr<data::CDatabase> m_db;
    QString m_ownNode;
    std::vector<QString> m_otherNodes;
};

// The sessions of another node, through requests in the database.
class CRemoteNodeControl : public monitor::ISessionControl {
public:
    CRemoteNodeControl(const CClusterView& cluster, QString node)
        : m_cluster(cluster), m_node(std::move(node))
    {
    }
    std::vector<quint16> endSessions(const std::vector<quint16>& ids) override;
    std::vector<quint16> sendMessage(const std::vector<quint16>& ids, const QString& text) override;
    // The node's sessions reached are not named one by one: as many zeros as there were.
    std::vector<quint16> broadcast(const QString& text) override;

private:
    std::vector<quint16> each(const std::vector<quint16>& ids, data::NodeRequest::Kind kind,
                              const QString& text);

    const CClusterView& m_cluster;
    QString m_node;
};

} // namespace wharfside::cli
