/*
 * Shows the other cluster nodes' sessions and acts on them through the database the nodes share.
 * The constructor keeps a connection and starts the timer only when the store reports it is shared
 * by nodes; otherwise m_db stays empty, and read and controlOf do nothing. Each tick reads every
 * node's sessions, skips this node's own, converts the rest to ConnectionRow and emits
 * sessionsRead. controlOf returns a CNodeRequestControl, which turns kick, message and broadcast
 * into request rows for the target node and polls for each answer.
 */
#include "cluster_sessions_feed.h"

#include "clock.h"
#include "connection_opener.h"
#include "database.h"
#include "node_name.h"
#include "settings_store.h"

#include <QThread>

namespace wharfside::monitor {

using data::CClusterStore;
using data::NodeRequest;

namespace {

// A node looks at its requests every second; this leaves room for a busy one.
constexpr auto kAnswerWait = std::chrono::seconds(3);

// Every call blocks its thread while it writes a request and polls every 50 ms for up to
// kAnswerWait per request. Ids are asked one after another, so kicking five unresponsive ids can
// block for about fifteen seconds.
class CNodeRequestControl : public ISessionControl {
public:
    CNodeRequestControl(data::CDatabase& db, QString node) : m_db(db), m_node(std::move(node)) {}

    std::vector<quint16> endSessions(const std::vector<quint16>& ids) override
    {
        return each(ids, NodeRequest::Kind::Kick, {});
    }
    std::vector<quint16> sendMessage(const std::vector<quint16>& ids, const QString& text) override
    {
        return each(ids, NodeRequest::Kind::Message, text);
    }
    std::vector<quint16> broadcast(const QString& text) override
    {
        // One request with kEveryConnection covers the whole node. The answer is only a count, so
        // the result is that many zero ids: an answer of 4 gives {0,0,0,0}. No answer, or a
        // negative one, gives an empty vector.
        const int reached =
            ask({0, m_node, NodeRequest::kEveryConnection, NodeRequest::Kind::Message, text})
                .value_or(0);
        return std::vector<quint16>(static_cast<size_t>(std::max(0, reached)), 0);
    }

private:
    std::vector<quint16> each(const std::vector<quint16>& ids, NodeRequest::Kind kind,
                              const QString& text)
    {
        // An id counts as reached only when its node answered with a positive number. A time-out,
        // a database error or an answer of 0 leaves the id out.
        std::vector<quint16> reached;
        for (const quint16 id : ids)
            if (ask({0, m_node, id, kind, text}).value_or(0) > 0)
                reached.push_back(id);
        return reached;
    }

    std::optional<int> ask(const NodeRequest& request)
    {
        try {
            // A fresh store for each request, over the feed's one connection.
            CClusterStore store(m_db);
            const qint64 id = store.request(request, data::clock().now());
            // The deadline runs on the steady clock from the moment the request is written, so a
            // change to wall time neither stretches nor cuts the wait.
            const auto giveUp = std::chrono::steady_clock::now() + kAnswerWait;
            for (;;) {
                if (const std::optional<int> reached = store.answerOf(id))
                    return reached;
                // Checked after the lookup, so an answer found at the deadline still counts.
                if (std::chrono::steady_clock::now() > giveUp)
                    return std::nullopt;
                QThread::msleep(50);
            }
        } catch (const data::CDBException&) {
            return std::nullopt; // reached nobody, as the outcome then says
        }
    }

    data::CDatabase& m_db;
    QString m_node;
};

} // namespace

CClusterSessionsFeed::CClusterSessionsFeed(const settings::CSettingsStore& settings,
                                           std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_ownNode(settings::nodeName(settings))
{
    try {
        auto db = data::openConnection(settings);
        // A database that other nodes do not share has nothing to show. The connection is dropped
        // when db goes out of scope, and the feed stays idle.
        if (!CClusterStore(*db).sharedByNodes())
            return;
        m_db = std::move(db);
    } catch (const data::CDBException&) {
        return; // this server's own sessions are all there is to show
    }
    // The timer is started only after m_db is set.
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CClusterSessionsFeed::read);
    m_timer.start();
}

CClusterSessionsFeed::~CClusterSessionsFeed() = default;

void CClusterSessionsFeed::read()
{
    if (!m_db)
        return;
    std::vector<engine::ConnectionRow> rows;
    try {
        for (const data::NodeSessionRow& session : CClusterStore(*m_db).sessions()) {
            if (session.node == m_ownNode)
                continue;
            engine::ConnectionRow row;
            row.id = static_cast<quint16>(session.connectionId);
            // The node name is never empty here, and that is how the table model tells these rows
            // from this server's own.
            row.node = session.node;
            row.domain = session.domain;
            row.name = session.name;
            row.accepted = session.since;
            row.when = QLocale::system().toString(session.since, QLocale::ShortFormat);
            row.downloads = session.downloads;
            row.uploads = session.uploads;
            row.activity = session.activity;
            row.address = session.address;
            rows.push_back(std::move(row));
        }
        // Reset only after a full successful pass, so the next failure is warned about again.
        m_failing = false;
    } catch (const data::CDBException& e) {
        // The rows shown stay until the database answers again; said once.
        if (!std::exchange(m_failing, true))
            qWarning("The other nodes' sessions could not be read: %s", qPrintable(e.message()));
        // Returns without emitting, so listeners keep the last rows instead of an empty list.
        return;
    }
    // Emitted even when empty, so rows of nodes that have no sessions left can be dropped.
    emit sessionsRead(rows);
}

std::unique_ptr<ISessionControl> CClusterSessionsFeed::controlOf(const QString& node) const
{
    if (!m_db)
        return nullptr;
    // The control holds a reference to this feed's connection, so it must not outlive the feed.
    return std::make_unique<CNodeRequestControl>(*m_db, node);
}

} // namespace wharfside::monitor
