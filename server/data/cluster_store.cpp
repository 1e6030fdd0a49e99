/*
 * Records a cluster of server nodes in shared tables. These hold each node's row and heartbeat,
 * its sessions, the per-account login slots and per-address connection counts it holds, requests
 * addressed to it, and named leases. A node registers, beats and writes its own rows;
 * registerNode, removeGone and removeNode clear a node's holdings together with its row. Slot and
 * connection changes of this process share one mutex, and takeSlot and takeConnection also hold a
 * PostgreSQL advisory lock, so the check against a limit and the increment act as one step across
 * nodes. A request is inserted by one node, read by its target through pendingRequests, and
 * answered through answer and answerOf.
 */
#include "cluster_store.h"

#include "database.h"
#include "dialect.h"
#include "odbc_statement.h"
#include "unit_of_work.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace wharfside::data {

namespace {

// The advisory lock classes of the account slots (the second key is the account's id)
// and of the connection counts (one lock for all of them: the total is one figure).
constexpr int kSlotLockClass = 0x57530001;
constexpr int kConnectionLockClass = 0x57530002;

// Every ODBC call of the process runs under one lock, so a statement that waits for a
// row or advisory lock held by another transaction of this same process would wait
// forever: the holder could never commit. The slot changes of this process therefore
// wait for each other here, outside the database, and the lock between processes is
// only ever tried.
std::mutex& slotChanges()
{
    // A function-local static made on first call. Slot and connection changes share this one
    // mutex, so within a process a login's slot check also waits behind connection counting.
    static std::mutex mutex;
    return mutex;
}

// Holds an advisory lock on the connection, trying again until the other node's few
// statements are done. A session lock rather than a transaction's: the shared
// connection serves, so a login takes no connection of its own.
class CCountsLock {
public:
    // On success m_held is set so the destructor unlocks. If the constructor throws, the object
    // never exists and no unlock is attempted.
    CCountsLock(CDatabase& db, int lockClass, qint32 key)
        : m_db(db), m_lockClass(lockClass), m_key(key)
    {
        if (db.dialect().backend() != Backend::PostgreSQL)
            return; // SQLite is one server's, and this process's changes wait above
        using namespace std::chrono_literals;
        // steady_clock is used, so a change of the wall clock neither shortens nor stretches the
        // ten-second limit.
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const std::optional<SqlValue> got = db.queryValue(
                QStringLiteral("select case when pg_try_advisory_lock(?, ?) then 1 else 0 end"),
                {m_lockClass, m_key});
            // The case expression turns the boolean into 1 or 0, so it reads as an integer through
            // the column queryValue binds. No row, or any other value, counts as not held.
            if (got && got->toInt() == 1)
                break;
            // The limit is checked only after a failed try, so the last attempt may fall just past
            // ten seconds.
            if (std::chrono::steady_clock::now() > giveUp)
                throw CDBException(QStringLiteral("The cluster's counts stayed locked."));
            std::this_thread::sleep_for(2ms);
        }
        m_held = true;
    }
    // A session advisory lock outlives commits, so it must be released explicitly; the unlock's
    // result is ignored.
    ~CCountsLock()
    {
        if (!m_held)
            return;
        try {
            m_db.queryValue(QStringLiteral("select case when pg_advisory_unlock(?, ?) then 1 "
                                           "else 0 end"),
                            {m_lockClass, m_key});
        } catch (const CDBException&) {
            // A connection that failed has ended its session, and the lock with it.
        }
    }
    // Copying is deleted so that a copy's destructor cannot unlock a second time.
    CCountsLock(const CCountsLock&) = delete;
    CCountsLock& operator=(const CCountsLock&) = delete;

private:
    CDatabase& m_db;
    int m_lockClass;
    qint32 m_key;
    bool m_held = false;
};

// Only Kick is stored as "kick"; every other kind is written as "msg", and pendingRequests reads
// anything but "kick" back as Message.
const char* kindName(NodeRequest::Kind kind)
{
    return kind == NodeRequest::Kind::Kick ? "kick" : "msg";
}

// The rows of a query with bound columns, each handed to `take`.
template <typename Take>
void readRows(CDatabase& db, const QString& sql, const std::vector<SqlValue>& params,
              const std::vector<ColumnBinding>& columns, Take&& take)
{
    // The same row vector is handed to take on every fetch, so take must copy what it keeps. If
    // execute, fetch or take throws, the statement is destroyed instead of returned.
    std::unique_ptr<COdbcStatement> stmt = db.takeStatement(db.dialect().translate(sql));
    stmt->execute(params);
    if (!stmt->hasBoundColumns())
        stmt->bindColumns(columns);
    std::vector<SqlValue> row;
    while (stmt->fetch(row))
        take(row);
    db.returnStatement(std::move(stmt));
}

// Everything a node holds besides its own row.
void dropHoldings(CDatabase& db, const QString& node)
{
    // Not a transaction by itself. Each caller wraps it with the node row's deletion, so the five
    // tables and nodes change together.
    db.execute(QStringLiteral("delete from node_sessions where node=?"), {node});
    db.execute(QStringLiteral("delete from node_slots where node=?"), {node});
    db.execute(QStringLiteral("delete from node_connections where node=?"), {node});
    db.execute(QStringLiteral("delete from node_requests where node=?"), {node});
    db.execute(QStringLiteral("delete from leases where node=?"), {node});
}

} // namespace

// Only PostgreSQL is shared between nodes; a SQLite file serves one server.
bool CClusterStore::sharedByNodes() const
{
    return m_db.dialect().backend() == Backend::PostgreSQL;
}

void CClusterStore::ensureTables()
{
    const bool postgres = m_db.dialect().backend() == Backend::PostgreSQL;
    // PostgreSQL keeps whole seconds with no zone, the same column type that bans uses.
    const QString time =
        postgres ? QStringLiteral("timestamp(0) without time zone") : QStringLiteral("timestamp");
    m_db.execute(QStringLiteral("create table if not exists nodes ("
                                "name varchar(255) primary key, "
                                "started %1 not null, heartbeat %1 not null)")
                     .arg(time));
    m_db.execute(QStringLiteral("create table if not exists node_sessions ("
                                "node varchar(255) not null, connid integer not null, "
                                "domain varchar(255) default '', name varchar(255) default '', "
                                "address varchar(64) default '', since %1, "
                                "downloads integer default 0, uploads integer default 0, "
                                "activity varchar(255) default '', "
                                "primary key (node, connid))")
                     .arg(time));
    m_db.execute(QStringLiteral("create table if not exists node_slots ("
                                "node varchar(255) not null, userid integer not null, "
                                "taken integer not null, primary key (node, userid))"));
    // Lets the sum over all nodes for one account, in takeSlot and slotsTaken, find its rows by
    // userid.
    m_db.execute(QStringLiteral("create index if not exists \"node_slots userid\" "
                                "on node_slots (userid)"));
    m_db.execute(QStringLiteral("create table if not exists node_connections ("
                                "node varchar(255) not null, address varchar(64) not null, "
                                "taken integer not null, primary key (node, address))"));
    // Does the same for the per-address sum in takeConnection.
    m_db.execute(QStringLiteral("create index if not exists \"node_connections address\" "
                                "on node_connections (address)"));
    // The id is serial on PostgreSQL and an autoincrement integer on SQLite; insertReturningKey
    // reads it back. reached stays null until the target node answers.
    m_db.execute(
        QStringLiteral("create table if not exists node_requests (id %1, "
                       "node varchar(255) not null, connid integer not null, "
                       "kind varchar(8) not null, text varchar(255) default '', made %2 not null, "
                       "reached integer)")
            .arg(postgres ? QStringLiteral("serial primary key")
                          : QStringLiteral("integer primary key autoincrement"),
                 time));
    // Matches the node and unanswered filter of pendingRequests.
    m_db.execute(QStringLiteral("create index if not exists \"node_requests node\" "
                                "on node_requests (node, reached)"));
    // The primary key on name allows one row, and so one holder, per lease.
    m_db.execute(QStringLiteral("create table if not exists leases ("
                                "name varchar(64) primary key, node varchar(255) not null, "
                                "ends %1 not null)")
                     .arg(time));
}

void CClusterStore::registerNode(const QString& node, const QDateTime& now)
{
    // Clears whatever an earlier run under the same name left and writes a fresh row, so a
    // restarted node starts with no holdings and with started and heartbeat both set to now.
    inOneTransaction(m_db, [&](CDatabase& db) {
        dropHoldings(db, node);
        db.execute(QStringLiteral("delete from nodes where name=?"), {node});
        db.execute(QStringLiteral("insert into nodes (name, started, heartbeat) values (?, ?, ?)"),
                   {node, now, now});
    });
}

bool CClusterStore::beat(const QString& node, const QDateTime& now)
{
    // False when no node row has this name, as after removeGone or removeNode deleted it.
    return m_db.execute(QStringLiteral("update nodes set heartbeat=? where name=?"), {now, node}) >
           0;
}

std::vector<QString> CClusterStore::removeGone(const QDateTime& limit)
{
    std::vector<QString> gone;
    // The stale names are read first, then each node is removed in its own transaction, so a
    // failure on one node keeps the removals made before it.
    readRows(m_db, QStringLiteral("select name from nodes where heartbeat<? order by name"),
             {limit}, {{ColumnType::Text, 255}},
             [&](const std::vector<SqlValue>& row) { gone.push_back(row[0].toText()); });
    for (const QString& node : gone) {
        inOneTransaction(m_db, [&](CDatabase& db) {
            // Checked again inside: the node may have beaten since it was read.
            if (db.execute(QStringLiteral("delete from nodes where name=? and heartbeat<?"),
                           {node, limit}) > 0)
                dropHoldings(db, node);
        });
    }
    // Lists every name read as stale, including one that beat in between and was therefore kept.
    return gone;
}

void CClusterStore::removeNode(const QString& node)
{
    inOneTransaction(m_db, [&](CDatabase& db) {
        dropHoldings(db, node);
        db.execute(QStringLiteral("delete from nodes where name=?"), {node});
    });
}

std::vector<NodeRow> CClusterStore::nodes() const
{
    std::vector<NodeRow> nodes;
    readRows(m_db, QStringLiteral("select name, started, heartbeat from nodes order by name"), {},
             {{ColumnType::Text, 255}, {ColumnType::DateTime, 0}, {ColumnType::DateTime, 0}},
             [&](const std::vector<SqlValue>& row) {
                 nodes.push_back({row[0].toText(), row[1].toDateTime(), row[2].toDateTime()});
             });
    return nodes;
}

// The removed ids are deleted before the upserts, so an id found in both lists ends up present.
// Texts are cut to the column widths of 255 and 64. Each value appears twice because the update
// part has its own placeholders.
void CClusterStore::writeSessions(const QString& node, const std::vector<NodeSessionRow>& rows,
                                  const std::vector<int>& removed)
{
    // One statement a row, each whole by itself: a reader sees every row old or new,
    // and the node needs no connection besides the shared one.
    for (const int id : removed)
        m_db.execute(QStringLiteral("delete from node_sessions where node=? and connid=?"),
                     {node, id});
    for (const NodeSessionRow& r : rows)
        m_db.execute(QStringLiteral("insert into node_sessions (node, connid, domain, name, "
                                    "address, since, downloads, uploads, activity) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                    "on conflict (node, connid) do update set domain=?, name=?, "
                                    "address=?, since=?, downloads=?, uploads=?, activity=?"),
                     {node, r.connectionId, r.domain.left(255), r.name.left(255),
                      r.address.left(64), r.since, r.downloads, r.uploads, r.activity.left(255),
                      r.domain.left(255), r.name.left(255), r.address.left(64), r.since,
                      r.downloads, r.uploads, r.activity.left(255)});
}

std::vector<NodeSessionRow> CClusterStore::sessions() const
{
    std::vector<NodeSessionRow> rows;
    // Sessions are grouped by node, newest first; connid breaks ties between equal start times.
    readRows(m_db,
             QStringLiteral("select node, connid, domain, name, address, since, downloads, "
                            "uploads, activity from node_sessions order by node, since desc, "
                            "connid desc"),
             {},
             {{ColumnType::Text, 255},
              {ColumnType::Long, 0},
              {ColumnType::Text, 255},
              {ColumnType::Text, 255},
              {ColumnType::Text, 64},
              {ColumnType::DateTime, 0},
              {ColumnType::Long, 0},
              {ColumnType::Long, 0},
              {ColumnType::Text, 255}},
             [&](const std::vector<SqlValue>& row) {
                 rows.push_back({row[0].toText(), row[1].toInt(), row[2].toText(), row[3].toText(),
                                 row[4].toText(), row[5].toDateTime(), row[6].toInt(),
                                 row[7].toInt(), row[8].toText()});
             });
    return rows;
}

bool CClusterStore::takeSlot(const QString& node, qint32 userId, int maxUsers)
{
    // A limit of zero or less admits nobody, and the database is not touched.
    if (maxUsers <= 0)
        return false;
    // The process mutex is taken before the advisory lock and released after it, in reverse order
    // on return.
    std::lock_guard lock(slotChanges());
    // Logins to one account wait for each other here, on every node, until the slot is
    // counted; other accounts are not held up.
    const CCountsLock accountLock(m_db, kSlotLockClass, userId);
    // Sums the slots on all nodes. With maxUsers 3, node A holding 2 and node B 1, the sum is 3
    // and the login is refused. With B at 0 the sum is 2, and this node's count rises by one.
    const std::optional<SqlValue> taken = m_db.queryValue(
        QStringLiteral("select coalesce(sum(taken), 0) from node_slots where userid=?"), {userId});
    // A missing value skips the check, so the slot is taken.
    if (taken && taken->toInt() >= maxUsers)
        return false;
    // Only this node writes its own rows, so nobody inserts between the two.
    if (m_db.execute(
            QStringLiteral("update node_slots set taken=taken+1 where node=? and userid=?"),
            {node, userId}) == 0)
        m_db.execute(
            QStringLiteral("insert into node_slots (node, userid, taken) values (?, ?, 1)"),
            {node, userId});
    return true;
}

void CClusterStore::releaseSlot(const QString& node, qint32 userId)
{
    // Takes no advisory lock, because it only lowers counts. With no row, the update changes
    // nothing and no row is created. A row that reaches zero or below is deleted, so the sums
    // count only live holdings.
    std::lock_guard lock(slotChanges());
    m_db.execute(QStringLiteral("update node_slots set taken=taken-1 where node=? and userid=?"),
                 {node, userId});
    m_db.execute(QStringLiteral("delete from node_slots where node=? and userid=? and taken<=0"),
                 {node, userId});
}

void CClusterStore::writeSlots(const QString& node, const std::map<qint32, int>& counts)
{
    std::lock_guard lock(slotChanges());
    // Replaces this node's rows with counts in one transaction. Entries are inserted as given,
    // zeros included. The mutex keeps this process's takeSlot and releaseSlot from interleaving.
    inOneTransaction(m_db, [&](CDatabase& db) {
        db.execute(QStringLiteral("delete from node_slots where node=?"), {node});
        for (const auto& [userId, taken] : counts)
            db.execute(QStringLiteral("insert into node_slots (node, userid, taken) "
                                      "values (?, ?, ?)"),
                       {node, userId, taken});
    });
}

ConnectionCount CClusterStore::takeConnection(const QString& node, const QString& address,
                                              int maxConnections, int maxPerAddress)
{
    std::lock_guard lock(slotChanges());
    // One advisory key covers every address, since the total limit spans them all.
    const CCountsLock countsLock(m_db, kConnectionLockClass, 0);
    // A limit of zero or less skips its check. The total is checked first, so when both limits are
    // reached TooMany wins. For example, with maxConnections 100 and a sum of 100 the result is
    // TooMany, and with maxPerAddress 2 and an address holding 2 it is TooManyFromAddress.
    if (maxConnections > 0) {
        const std::optional<SqlValue> all = m_db.queryValue(
            QStringLiteral("select coalesce(sum(taken), 0) from node_connections"), {});
        if (all && all->toInt() >= maxConnections)
            return ConnectionCount::TooMany;
    }
    if (maxPerAddress > 0) {
        const std::optional<SqlValue> fromAddress = m_db.queryValue(
            QStringLiteral("select coalesce(sum(taken), 0) from node_connections where address=?"),
            {address});
        if (fromAddress && fromAddress->toInt() >= maxPerAddress)
            return ConnectionCount::TooManyFromAddress;
    }
    if (m_db.execute(
            QStringLiteral("update node_connections set taken=taken+1 where node=? and address=?"),
            {node, address}) == 0)
        m_db.execute(
            QStringLiteral("insert into node_connections (node, address, taken) values (?, ?, 1)"),
            {node, address});
    return ConnectionCount::Taken;
}

void CClusterStore::releaseConnection(const QString& node, const QString& address)
{
    // Works like releaseSlot: it decrements without the advisory lock and deletes rows at zero or
    // below.
    std::lock_guard lock(slotChanges());
    m_db.execute(
        QStringLiteral("update node_connections set taken=taken-1 where node=? and address=?"),
        {node, address});
    m_db.execute(
        QStringLiteral("delete from node_connections where node=? and address=? and taken<=0"),
        {node, address});
}

void CClusterStore::writeConnections(const QString& node, const std::map<QString, int>& counts)
{
    std::lock_guard lock(slotChanges());
    // Replaces this node's address counts in one transaction, under the same mutex as
    // takeConnection.
    inOneTransaction(m_db, [&](CDatabase& db) {
        db.execute(QStringLiteral("delete from node_connections where node=?"), {node});
        for (const auto& [address, taken] : counts)
            db.execute(QStringLiteral("insert into node_connections (node, address, taken) "
                                      "values (?, ?, ?)"),
                       {node, address, taken});
    });
}

int CClusterStore::slotsTaken(qint32 userId) const
{
    const std::optional<SqlValue> taken = m_db.queryValue(
        QStringLiteral("select coalesce(sum(taken), 0) from node_slots where userid=?"), {userId});
    // Gives 0 when the query yields no value.
    return taken ? taken->toInt() : 0;
}

qint64 CClusterStore::request(const NodeRequest& request, const QDateTime& now)
{
    // The text is cut to the column width. made is the time that dropRequestsBefore compares
    // against.
    return m_db
        .insertReturningKey(QStringLiteral("insert into node_requests "
                                           "(node, connid, kind, text, made) "
                                           "values (?, ?, ?, ?, ?)"),
                            {request.node, request.connectionId, kindName(request.kind),
                             request.text.left(255), now},
                            QStringLiteral("id"))
        .toInt();
}

std::vector<NodeRequest> CClusterStore::pendingRequests(const QString& node) const
{
    std::vector<NodeRequest> requests;
    // Only unanswered requests are read, oldest id first; node is filled in from the argument.
    readRows(m_db,
             QStringLiteral("select id, connid, kind, text from node_requests "
                            "where node=? and reached is null order by id"),
             {node},
             {{ColumnType::Long, 0},
              {ColumnType::Long, 0},
              {ColumnType::Text, 8},
              {ColumnType::Text, 255}},
             [&](const std::vector<SqlValue>& row) {
                 NodeRequest r;
                 r.id = row[0].toInt();
                 r.node = node;
                 r.connectionId = row[1].toInt();
                 // Anything but the stored "kick" reads as a message.
                 r.kind = row[2].toText() == QLatin1String(kindName(NodeRequest::Kind::Kick))
                              ? NodeRequest::Kind::Kick
                              : NodeRequest::Kind::Message;
                 r.text = row[3].toText();
                 requests.push_back(r);
             });
    return requests;
}

void CClusterStore::answer(qint64 requestId, int reached)
{
    // Setting reached takes the request out of pendingRequests and gives answerOf a value.
    m_db.execute(QStringLiteral("update node_requests set reached=? where id=?"),
                 {reached, static_cast<int>(requestId)});
}

std::optional<int> CClusterStore::answerOf(qint64 requestId) const
{
    const std::optional<SqlValue> value =
        m_db.queryValue(QStringLiteral("select reached from node_requests where id=?"),
                        {static_cast<int>(requestId)});
    // Nullopt covers both a request not yet answered and one whose row is gone, for example after
    // dropRequestsBefore.
    if (!value || value->isNull())
        return std::nullopt;
    return value->toInt();
}

void CClusterStore::dropRequestsBefore(const QDateTime& limit)
{
    // Deletes requests made strictly before limit, whether answered or not.
    m_db.execute(QStringLiteral("delete from node_requests where made<?"), {limit});
}

bool CClusterStore::takeLease(const QString& name, const QString& node, const QDateTime& now,
                              const QDateTime& until)
{
    return inOneTransaction(m_db, [&](CDatabase& db) {
        // The update renews a lease this node holds, or takes one whose end is before now. For
        // example, if B holds it until 12:00:10 and A asks at 12:00:12, A takes it until `until`.
        // At 12:00:05 nothing matches, the row exists, and the result is false.
        if (db.execute(QStringLiteral("update leases set node=?, ends=? "
                                      "where name=? and (node=? or ends<?)"),
                       {node, until, name, node, now}) > 0)
            return true;
        // Nobody has held it yet, or another node holds it: only the first is ours.
        // The primary key keeps a second node's insert out.
        if (db.queryValue(QStringLiteral("select node from leases where name=?"), {name}))
            return false;
        // Runs only when no row exists for the name.
        db.execute(QStringLiteral("insert into leases (name, node, ends) values (?, ?, ?)"),
                   {name, node, until});
        return true;
    });
}

void CClusterStore::releaseLease(const QString& name, const QString& node)
{
    // Deletes only while this node is the holder, so a node whose lease was taken over cannot drop
    // the new holder's row.
    m_db.execute(QStringLiteral("delete from leases where name=? and node=?"), {name, node});
}

} // namespace wharfside::data
