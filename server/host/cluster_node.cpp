/*
 * Keeps this server's place among the nodes sharing one database. The constructor registers the
 * node and starts a one-second timer. On each tick, poll() carries out queued kick and message
 * requests, writes the session rows that changed, and beats when a beat is due. Account slots and
 * client connections are counted in the database through take() and release(). This node keeps its
 * own tallies, so that after being taken as gone it can write them back. Leases named in m_leases
 * are renewed by each heartbeat until endLease(). Database errors are caught and logged.
 */
#include "cluster_node.h"

#include "clock.h"
#include "node_name.h"
#include "session_operations.h"

#include <algorithm>

namespace wharfside::host {

using data::CClusterStore;
using data::NodeRequest;
using data::NodeSessionRow;

namespace {

// Requests nobody answered (their node went, or their asker gave up) are kept this long.
constexpr int kRequestLifeSeconds = 60;

// The setting is floored at two seconds; for example, a stored 0 gives 2.
int timeoutSeconds(const settings::CSettingsStore& settings)
{
    return std::max(2, settings.read(settings::key::NodeTimeout));
}

// Compares every field except the node name and the connection id, because writeSessions keys rows
// by id within one node.
bool sameRow(const NodeSessionRow& a, const NodeSessionRow& b)
{
    return a.domain == b.domain && a.name == b.name && a.address == b.address &&
           a.since == b.since && a.downloads == b.downloads && a.uploads == b.uploads &&
           a.activity == b.activity;
}

} // namespace

CClusterNode::CClusterNode(engine::CServerContext& context, QObject* parent)
    : QObject(parent), m_ctx(context)
{
    // Without a database, or on a store not shared by nodes, m_active stays false: no timer runs
    // and the destructor removes nothing.
    if (!m_ctx.data)
        return;
    try {
        CClusterStore store(m_ctx.db());
        if (!store.sharedByNodes())
            return;
        m_name = settings::nodeName(m_ctx.settings);
        store.registerNode(m_name, data::clock().now());
    } catch (const data::CDBException& e) {
        qWarning("This server could not join the other nodes on its database: %s",
                 qPrintable(e.message()));
        return;
    }
    // Set only after registration succeeded, so only a registered node removes its rows on
    // destruction.
    m_active = true;
    m_nextBeat = std::chrono::steady_clock::now();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CClusterNode::poll);
    m_timer.start();
}

CClusterNode::~CClusterNode()
{
    if (!m_active)
        return;
    try {
        CClusterStore(m_ctx.db()).removeNode(m_name);
    } catch (const data::CDBException& e) {
        qWarning("The node %s stays listed until the others take it as gone: %s",
                 qPrintable(m_name), qPrintable(e.message()));
    }
}

bool CClusterNode::take(qint32 userId, int maxUsers)
{
    try {
        return CClusterStore(m_ctx.db()).takeSlot(m_name, userId, maxUsers);
    } catch (const data::CDBException& e) {
        qWarning("A slot of account %d could not be counted: %s", userId, qPrintable(e.message()));
        // On a database error the slot is refused rather than granted uncounted.
        return false;
    }
}

void CClusterNode::release(qint32 userId)
{
    try {
        CClusterStore(m_ctx.db()).releaseSlot(m_name, userId);
    } catch (const data::CDBException& e) {
        // The slot stays counted until this node's slots are written anew (after it
        // was taken as gone) or it ends.
        qWarning("A slot of account %d could not be released: %s", userId, qPrintable(e.message()));
    }
}

data::ConnectionCount CClusterNode::take(const QString& address, int maxConnections,
                                         int maxPerAddress)
{
    try {
        const data::ConnectionCount count =
            CClusterStore(m_ctx.db())
                .takeConnection(m_name, address, maxConnections, maxPerAddress);
        // Only a taken connection enters m_connections, so heartbeat() writes back exactly the
        // connections the database granted.
        if (count == data::ConnectionCount::Taken)
            ++m_connections[address];
        return count;
    } catch (const data::CDBException& e) {
        warnOnce(QStringLiteral("connections"), e.message());
        return data::ConnectionCount::TooMany;
    }
}

void CClusterNode::release(const QString& address)
{
    const auto it = m_connections.find(address);
    if (it == m_connections.end())
        return;
    if (--it->second <= 0)
        m_connections.erase(it);
    try {
        CClusterStore(m_ctx.db()).releaseConnection(m_name, address);
    } catch (const data::CDBException& e) {
        // Counted until this node's connections are written anew or it ends.
        warnOnce(QStringLiteral("connections"), e.message());
    }
}

bool CClusterNode::takeLease(const QString& job)
{
    // With no shared database there is one server, so every lease is granted.
    if (!m_active)
        return true;
    const QDateTime now = data::clock().now();
    try {
        if (!CClusterStore(m_ctx.db())
                 .takeLease(job, m_name, now, now.addSecs(timeoutSeconds(m_ctx.settings))))
            return false;
    } catch (const data::CDBException& e) {
        // Another node's insert won, or the database is away: no run here this time.
        warnOnce(QStringLiteral("lease ") + job, e.message());
        return false;
    }
    // Remembered so that each heartbeat renews it for another timeout.
    m_leases.insert(job);
    return true;
}

void CClusterNode::endLease(const QString& job, int keepSeconds)
{
    if (!m_active)
        return;
    m_leases.erase(job);
    try {
        CClusterStore store(m_ctx.db());
        const QDateTime now = data::clock().now();
        // A positive keepSeconds rewrites the lease with a later expiry, so it stays held after
        // the job ends; otherwise it is released at once.
        if (keepSeconds > 0)
            store.takeLease(job, m_name, now, now.addSecs(keepSeconds));
        else
            store.releaseLease(job, m_name);
    } catch (const data::CDBException& e) {
        warnOnce(QStringLiteral("lease ") + job, e.message());
    }
}

void CClusterNode::poll()
{
    try {
        // Requests and session rows are handled on every one-second tick, but the heartbeat only
        // once m_nextBeat has passed.
        if (std::chrono::steady_clock::now() >= m_nextBeat)
            heartbeat();
        carryOutRequests();
        writeSessions();
        // A round without errors re-arms warnOnce, so the next failure is logged again.
        m_failing = false;
    } catch (const data::CDBException& e) {
        warnOnce(QStringLiteral("node"), e.message());
    }
}

void CClusterNode::warnOnce(const QString& what, const QString& why)
{
    // Logs only the first failure since the last clean round; an outage lasting minutes logs one
    // line, not one per second.
    if (!std::exchange(m_failing, true))
        qWarning("Cluster %s: %s", qPrintable(what), qPrintable(why));
}

void CClusterNode::heartbeat()
{
    const int timeout = timeoutSeconds(m_ctx.settings);
    // Three beats fit in the limit, so one late beat never makes the node look gone.
    m_nextBeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout * 1000 / 3);
    CClusterStore store(m_ctx.db());
    const QDateTime now = data::clock().now();
    if (!store.beat(m_name, now)) {
        // The others took this node as gone (it was paused, or cut off from the
        // database) and removed its rows: it registers again and writes back what it
        // still holds.
        qWarning("The node %s was taken as gone; it joins again", qPrintable(m_name));
        store.registerNode(m_name, now);
        store.writeSlots(m_name, m_ctx.userSlots.counts());
        store.writeConnections(m_name, m_connections);
        // An empty m_written makes the next writeSessions send every current row again.
        m_written.clear();
    }
    for (const QString& job : m_leases)
        store.takeLease(job, m_name, now, now.addSecs(timeout));
    // A node whose last beat is older than one timeout loses its rows.
    for (const QString& gone : store.removeGone(now.addSecs(-timeout)))
        qWarning("The node %s stopped beating: its sessions and slots are released",
                 qPrintable(gone));
    store.dropRequestsBefore(now.addSecs(-kRequestLifeSeconds));
}

void CClusterNode::carryOutRequests()
{
    CClusterStore store(m_ctx.db());
    monitor::CLocalSessionControl local(m_ctx.sessions);
    for (const NodeRequest& request : store.pendingRequests(m_name)) {
        std::vector<quint16> reached;
        const bool everyone = request.connectionId == NodeRequest::kEveryConnection;
        // An id outside 0..65535 becomes an empty id list; a message request for the
        // every-connection marker is broadcast instead.
        const bool known = request.connectionId >= 0 && request.connectionId <= 0xffff;
        const std::vector<quint16> ids =
            known ? std::vector<quint16>{static_cast<quint16>(request.connectionId)}
                  : std::vector<quint16>{};
        if (request.kind == NodeRequest::Kind::Kick)
            reached = local.endSessions(ids);
        else if (everyone)
            reached = local.broadcast(request.text);
        else
            reached = local.sendMessage(ids, request.text);
        // Every pending request is answered, including one that reached no session.
        store.answer(request.id, static_cast<int>(reached.size()));
    }
}

void CClusterNode::writeSessions()
{
    std::map<quint16, NodeSessionRow> current;
    m_ctx.sessions.forEach([&](const engine::CSessionDirectory::Entry& e) {
        current[e.row.id] = NodeSessionRow{m_name,          e.row.id,           e.row.domain,
                                           e.row.name,      e.info.peerAddress, e.row.accepted,
                                           e.row.downloads, e.row.uploads,      e.row.activity};
    });
    std::vector<NodeSessionRow> changed;
    std::vector<int> removed;
    // Only rows that are new or differ from m_written go into changed; ids no longer present go
    // into removed.
    for (const auto& [id, row] : current) {
        const auto it = m_written.find(id);
        if (it == m_written.end() || !sameRow(it->second, row))
            changed.push_back(row);
    }
    for (const auto& [id, row] : m_written)
        if (!current.count(id))
            removed.push_back(id);
    CClusterStore(m_ctx.db()).writeSessions(m_name, changed, removed);
    // Replaced only after the write returns; an exception leaves m_written as it was, so the same
    // changes are sent again next round.
    m_written = std::move(current);
}

} // namespace wharfside::host
