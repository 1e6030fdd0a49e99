#pragma once

#include "session_directory.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

namespace wharfside::monitor {

// The connection table as an item model: one row per open control connection, with
// the columns Domain, Name, When, TLS, Downloads, Uploads, Activity, Node. It starts
// with the table's rows in the table's order (newest first) and then, as a list that
// mirrors the table does, takes new connections at its end. The sessions of the other
// nodes of a cluster follow this server's, as often as they are fed. The connection id
// of each row is the data of kConnectionIdRole (ids are only unique within a node).
// Main thread only.
class CConnectionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Domain, Name, When, Tls, Downloads, Uploads, Activity, Node, ColumnCount };
    static constexpr int kConnectionIdRole = Qt::UserRole + 1;

    explicit CConnectionTableModel(QObject* parent = nullptr);

    // Fills the model from the session directory and keeps it up to date from then on.
    void follow(engine::CSessionDirectory& directory);

    // Feeding by hand (from a remote server's channel, or a test).
    void reset(const std::vector<engine::ConnectionRow>& rows);
    // A new connection goes at the end; one that is there already is brought up to date.
    void add(const engine::ConnectionRow& row);
    // A changed connection; a connection that has no row is ignored.
    void change(const engine::ConnectionRow& row);
    void remove(quint16 id);

    // This server's node name, for its own rows' Node cells.
    void setOwnNode(const QString& node);
    // The other nodes' sessions (rows whose node is set) as a whole: rows that went
    // are removed, the others changed in place or added, so a selection survives.
    void replaceOtherNodes(const std::vector<engine::ConnectionRow>& rows);
    // The node of a row; empty for this server's own sessions.
    QString node(int row) const;

    std::optional<quint16> connectionId(int row) const;
    const std::vector<engine::ConnectionRow>& connections() const { return m_rows; }
    // A cell as the table shows it: counts as decimal numbers.
    static QString cellText(const engine::ConnectionRow& row, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // The row of this server's connection `id`, or of another node's.
    int indexOf(quint16 id, const QString& node = {}) const;
    void changeAt(int at, const engine::ConnectionRow& row);

    QString m_ownNode;

    std::vector<engine::ConnectionRow> m_rows;
};

} // namespace wharfside::monitor
