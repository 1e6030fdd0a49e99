#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace wharfside::data {

class CDatabase;

// One server process on the database, with the time it last said it was alive.
struct NodeRow {
    QString name;
    QDateTime started;
    QDateTime heartbeat;
};

// A session of some node as the connection table shows it, kept in the database so
// that every node can list it.
struct NodeSessionRow {
    QString node;
    int connectionId = 0;
    QString domain;
    QString name;
    QString address;
    QDateTime since;
    int downloads = 0;
    int uploads = 0;
    QString activity;
};

// What an administrator asks of a session on another node: end it, or show it a text.
// `connectionId` kEveryConnection with a message is a broadcast to the node's sessions.
struct NodeRequest {
    static constexpr int kEveryConnection = -1;
    enum class Kind { Kick, Message };
    qint64 id = 0;
    QString node;
    int connectionId = 0;
    Kind kind = Kind::Kick;
    QString text;
};

enum class ConnectionCount { Taken, TooMany, TooManyFromAddress };

// The state that several servers on one database share so that they act as one: which
// nodes are alive, their sessions, the account slots each holds, the requests waiting
// for them and the leases that let one node at a time do a job. A node that stops
// beating is taken as gone by the next one that cleans up, and everything it held goes
// with it, so a crashed machine never keeps slots.
//
// A cheap value over a connection. A node's frequent writes (its sessions, its slots) are
// single statements on that connection; the rare changes of several rows (a node
// registered or removed) run in units of work.
class CClusterStore {
public:
    explicit CClusterStore(CDatabase& db) : m_db(db) {}

    // Whether several servers may share the database (PostgreSQL); SQLite is one
    // machine's, and its single server keeps all of this in memory.
    bool sharedByNodes() const;

    // Creates the tables in a database made before they existed; does nothing where
    // they are there.
    void ensureTables();

    // Registers the node (again) as alive, dropping whatever an earlier run under the
    // same name left: a node that starts holds no sessions yet.
    void registerNode(const QString& node, const QDateTime& now);
    // Says the node is still alive; false when its row is gone (others took it as gone
    // while it was paused), in which case nothing was written.
    bool beat(const QString& node, const QDateTime& now);
    // Removes the nodes whose last beat is before `limit`, with all they held; returns
    // their names.
    std::vector<QString> removeGone(const QDateTime& limit);
    // Removes the node with all it held (its orderly end).
    void removeNode(const QString& node);
    std::vector<NodeRow> nodes() const;

    // The node's sessions are replaced by `rows` where they differ: rows of `removed`
    // go, the others are written whole.
    void writeSessions(const QString& node, const std::vector<NodeSessionRow>& rows,
                       const std::vector<int>& removed);
    // Every node's sessions, by node, newest first within each.
    std::vector<NodeSessionRow> sessions() const;

    // Takes one of the account's `maxUsers` slots for the node when all nodes together
    // hold fewer; two nodes can never both take the last one.
    bool takeSlot(const QString& node, qint32 userId, int maxUsers);
    void releaseSlot(const QString& node, qint32 userId);
    // Writes the node's slots as `counts` (user id to sessions), after it was taken as
    // gone and comes back.
    void writeSlots(const QString& node, const std::map<qint32, int>& counts);
    int slotsTaken(qint32 userId) const;

    // Counts a connection from `address` for the node when all nodes together hold
    // fewer than `maxConnections` and fewer than `maxPerAddress` from that address (0:
    // no limit); two nodes can never both take the last one.
    ConnectionCount takeConnection(const QString& node, const QString& address, int maxConnections,
                                   int maxPerAddress);
    void releaseConnection(const QString& node, const QString& address);
    // Writes the node's connections as `counts` (address to connections), after it was
    // taken as gone and comes back.
    void writeConnections(const QString& node, const std::map<QString, int>& counts);

    // Queues a request; returns its id.
    qint64 request(const NodeRequest& request, const QDateTime& now);
    // The node's requests not answered yet, oldest first.
    std::vector<NodeRequest> pendingRequests(const QString& node) const;
    // Records how many sessions the request reached.
    void answer(qint64 requestId, int reached);
    // How many sessions the request reached; nothing while it waits.
    std::optional<int> answerOf(qint64 requestId) const;
    // Drops the requests made before `limit`, answered or not.
    void dropRequestsBefore(const QDateTime& limit);

    // Takes the lease `name` for the node until `until` when nobody holds it past `now`,
    // or renews it when the node holds it already; false when another node does.
    bool takeLease(const QString& name, const QString& node, const QDateTime& now,
                   const QDateTime& until);
    void releaseLease(const QString& name, const QString& node);

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
