/*
 * Gives the command line a view of the other nodes sharing the database, and a way to ask them to
 * end sessions or deliver messages. CClusterView opens its own connection and keeps it only when
 * the database is shared by nodes; without it every query returns empty or nullopt. A request goes
 * in as a row that the target node answers, and ask polls for that answer. CRemoteNodeControl
 * sends one request per connection id through a CClusterView.
 */
#include "cluster_view.h"

#include "clock.h"
#include "connection_opener.h"
#include "database.h"
#include "node_name.h"
#include "settings_store.h"

#include <QThread>

#include <chrono>

namespace wharfside::cli {

using data::CClusterStore;
using data::NodeRequest;

namespace {

// A node looks at its requests every second; this leaves room for a busy one.
constexpr auto kAnswerWait = std::chrono::seconds(3);

} // namespace

CClusterView::CClusterView(CCommandContext& context)
{
    const settings::CSettingsStore store(context.settingsPath());
    m_ownNode = settings::nodeName(store);
    try {
        auto db = data::openConnection(store);
        CClusterStore cluster(*db);
        // A database not shared by nodes is dropped here, leaving m_db null, so the view reports
        // no other nodes or sessions.
        if (!cluster.sharedByNodes())
            return;
        for (const data::NodeRow& node : cluster.nodes())
            if (node.name != m_ownNode)
                m_otherNodes.push_back(node.name);
        m_db = std::move(db);
    } catch (const data::CDBException&) {
        // Without the database the running server's own connections are still shown.
        m_otherNodes.clear();
    }
}

CClusterView::~CClusterView() = default;

bool CClusterView::knows(const QString& node) const
{
    return std::find(m_otherNodes.begin(), m_otherNodes.end(), node) != m_otherNodes.end();
}

std::vector<data::NodeSessionRow> CClusterView::otherSessions() const
{
    std::vector<data::NodeSessionRow> rows;
    if (!m_db)
        return rows;
    for (data::NodeSessionRow& row : CClusterStore(*m_db).sessions())
        if (row.node != m_ownNode)
            rows.push_back(std::move(row));
    return rows;
}

std::vector<data::NodeRow> CClusterView::nodes() const
{
    return m_db ? CClusterStore(*m_db).nodes() : std::vector<data::NodeRow>{};
}

// Posts the request, then polls for its answer every 50 ms until kAnswerWait has passed. Any
// answer ends the wait, and running out of time returns nullopt.
std::optional<int> CClusterView::ask(const NodeRequest& request) const
{
    if (!m_db)
        return std::nullopt;
    CClusterStore store(*m_db);
    const qint64 id = store.request(request, data::clock().now());
    const auto giveUp = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
        if (const std::optional<int> reached = store.answerOf(id))
            return reached;
        if (std::chrono::steady_clock::now() > giveUp)
            return std::nullopt;
        QThread::msleep(50);
    }
}

// A connection counts as reached when its node answers with a positive number; a timeout counts as
// 0.
std::vector<quint16> CRemoteNodeControl::each(const std::vector<quint16>& ids,
                                              NodeRequest::Kind kind, const QString& text)
{
    std::vector<quint16> reached;
    for (const quint16 id : ids)
        if (m_cluster.ask({0, m_node, id, kind, text}).value_or(0) > 0)
            reached.push_back(id);
    return reached;
}

std::vector<quint16> CRemoteNodeControl::endSessions(const std::vector<quint16>& ids)
{
    return each(ids, NodeRequest::Kind::Kick, {});
}

std::vector<quint16> CRemoteNodeControl::sendMessage(const std::vector<quint16>& ids,
                                                     const QString& text)
{
    return each(ids, NodeRequest::Kind::Message, text);
}

std::vector<quint16> CRemoteNodeControl::broadcast(const QString& text)
{
    const int reached =
        m_cluster.ask({0, m_node, NodeRequest::kEveryConnection, NodeRequest::Kind::Message, text})
            .value_or(0);
    // The answer is a count, not ids: three connections reached give {0, 0, 0}, so callers can
    // rely only on the size.
    return std::vector<quint16>(static_cast<size_t>(std::max(0, reached)), 0);
}

} // namespace wharfside::cli
