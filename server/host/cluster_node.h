#pragma once

#include "cluster_store.h"
#include "server_context.h"
#include "shared_connections.h"
#include "user_slots.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <map>
#include <set>

namespace wharfside::host {

// This server as one node of several on a shared (PostgreSQL) database. It registers
// the node, beats, cleans up after nodes that stopped beating, keeps the node's
// sessions in the database for `ftp who` on any node, counts "Max Users" across the
// nodes, carries out the kick and message requests other nodes queue for its sessions,
// and holds the leases of jobs one node at a time may do.
//
// Why a request table polled each second rather than PostgreSQL's notifications: the
// ODBC driver hands notifications to nobody, and one indexed read a second per node
// costs the database next to nothing.
//
// On SQLite it does nothing at all: one server, every count in memory, no timer.
// Runs on the main thread, except take() and release() of account slots, which sessions
// call.
class CClusterNode : public QObject, public engine::ISharedSlots, public ISharedConnections {
    Q_OBJECT
public:
    explicit CClusterNode(engine::CServerContext& context, QObject* parent = nullptr);
    // Leaves: the node's rows go, so its slots are free at once.
    ~CClusterNode() override;

    bool active() const { return m_active; }
    const QString& name() const { return m_name; }

    bool take(qint32 userId, int maxUsers) override;
    void release(qint32 userId) override;

    data::ConnectionCount take(const QString& address, int maxConnections,
                               int maxPerAddress) override;
    void release(const QString& address) override;

    // Takes the lease `job` for a node's timeout, renewed by each heartbeat while held;
    // false when another node holds it (or the database cannot say).
    bool takeLease(const QString& job);
    // Gives the lease up, or keeps it from others for `keepSeconds` more (so a job done
    // here is not done again at once by another node whose schedule comes due).
    void endLease(const QString& job, int keepSeconds = 0);

    // One round: requests, the session rows and, when due, the heartbeat and the clean-up.
    void poll();

private:
    void heartbeat();
    void writeSessions();
    void carryOutRequests();
    void warnOnce(const QString& what, const QString& why);

    engine::CServerContext& m_ctx;
    bool m_active = false;
    QString m_name;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_nextBeat;
    // The session rows as last written, by connection id.
    std::map<quint16, data::NodeSessionRow> m_written;
    std::set<QString> m_leases; // held by this node
    // The connections this node counts in the database, by client address.
    std::map<QString, int> m_connections;
    bool m_failing = false; // the last round met a database error, said once
};

} // namespace wharfside::host
