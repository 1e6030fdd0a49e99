/*
 * Qt table model of connections. This server's rows, which have an empty node, stay together at
 * the top, and other nodes' rows follow them. follow wires a CDirectoryWatch's add, change and
 * remove signals and loads a snapshot. replaceOtherNodes reconciles the periodic list of other
 * nodes' rows by id and node together. A change is announced per row and only over the span of
 * columns whose text differs. The Node column of own rows displays m_ownNode instead of the empty
 * stored value.
 */
#include "connection_table_model.h"

#include "directory_watch.h"

#include <algorithm>
#include <iterator>

namespace wharfside::monitor {

using engine::ConnectionRow;

CConnectionTableModel::CConnectionTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CConnectionTableModel::follow(engine::CSessionDirectory& directory)
{
    // Watch first, then take the snapshot: what changes in between arrives as whole
    // rows again, which the model takes as they are.
    auto* watch = new CDirectoryWatch(directory, CDirectoryWatch::Rows, this);
    connect(watch, &CDirectoryWatch::rowAdded, this, &CConnectionTableModel::add);
    connect(watch, &CDirectoryWatch::rowChanged, this, &CConnectionTableModel::change);
    connect(watch, &CDirectoryWatch::rowRemoved, this, &CConnectionTableModel::remove);
    reset(directory.rows());
}

void CConnectionTableModel::reset(const std::vector<ConnectionRow>& rows)
{
    // Only this server's part is replaced. Other nodes' rows are copied out first and appended
    // after the new rows, which keeps own rows first.
    beginResetModel();
    // The other nodes' rows are fed apart and stay.
    std::vector<ConnectionRow> others;
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(others),
                 [](const ConnectionRow& r) { return !r.node.isEmpty(); });
    m_rows = rows;
    m_rows.insert(m_rows.end(), others.begin(), others.end());
    endResetModel();
}

// Ids can repeat across nodes, so a row is matched on id and node together. add, change and remove
// pass only the id and rely on the default for node.
int CConnectionTableModel::indexOf(quint16 id, const QString& node) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id && m_rows[i].node == node)
            return static_cast<int>(i);
    return -1;
}

void CConnectionTableModel::add(const ConnectionRow& row)
{
    // A row already present is treated as a change, so an add that arrives twice, as the snapshot
    // race in follow allows, does not duplicate it.
    if (indexOf(row.id) >= 0) {
        change(row);
        return;
    }
    // Before the other nodes' rows: this server's stay together at the top.
    const auto firstOther = std::find_if(m_rows.begin(), m_rows.end(),
                                         [](const ConnectionRow& r) { return !r.node.isEmpty(); });
    // With no rows from other nodes, find_if returns end and the row is appended.
    const int at = static_cast<int>(firstOther - m_rows.begin());
    beginInsertRows({}, at, at);
    m_rows.insert(firstOther, row);
    endInsertRows();
}

void CConnectionTableModel::change(const ConnectionRow& row)
{
    const int at = indexOf(row.id);
    if (at >= 0)
        changeAt(at, row);
}

void CConnectionTableModel::changeAt(int at, const ConnectionRow& row)
{
    ConnectionRow& old = m_rows[static_cast<size_t>(at)];
    // Only the cells that changed are announced, as a list rewrites one column.
    int first = ColumnCount, last = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        if (cellText(old, column) != cellText(row, column)) {
            first = std::min(first, column);
            last = std::max(last, column);
        }
    }
    // The whole row is replaced, so fields that have no column, such as accepted or address, take
    // their new values without any signal.
    old = row;
    if (last >= 0)
        emit dataChanged(index(at, first), index(at, last), {Qt::DisplayRole});
}

void CConnectionTableModel::remove(quint16 id)
{
    const int at = indexOf(id);
    // A removal for a row the model never had is ignored.
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
}

void CConnectionTableModel::setOwnNode(const QString& node)
{
    m_ownNode = node;
    // Only own rows show m_ownNode, so only their Node cells are announced; no stored row changes.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].node.isEmpty())
            emit dataChanged(index(static_cast<int>(i), Node), index(static_cast<int>(i), Node),
                             {Qt::DisplayRole});
}

void CConnectionTableModel::replaceOtherNodes(const std::vector<ConnectionRow>& rows)
{
    const auto listed = [&rows](const ConnectionRow& old) {
        return std::any_of(rows.begin(), rows.end(), [&old](const ConnectionRow& r) {
            return r.id == old.id && r.node == old.node;
        });
    };
    // Walks backwards so that erasing a row does not shift the indices still to visit. Own rows
    // are never removed here.
    for (int at = static_cast<int>(m_rows.size()) - 1; at >= 0; --at) {
        const ConnectionRow& old = m_rows[static_cast<size_t>(at)];
        if (old.node.isEmpty() || listed(old))
            continue;
        beginRemoveRows({}, at, at);
        m_rows.erase(m_rows.begin() + at);
        endRemoveRows();
    }
    for (const ConnectionRow& row : rows) {
        // This feed cannot add or change this server's rows. New rows go to the end, after every
        // own row.
        if (row.node.isEmpty())
            continue;
        if (const int at = indexOf(row.id, row.node); at >= 0) {
            changeAt(at, row);
            continue;
        }
        const int at = static_cast<int>(m_rows.size());
        beginInsertRows({}, at, at);
        m_rows.push_back(row);
        endInsertRows();
    }
}

QString CConnectionTableModel::node(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].node;
}

std::optional<quint16> CConnectionTableModel::connectionId(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return std::nullopt;
    return m_rows[static_cast<size_t>(row)].id;
}

QString CConnectionTableModel::cellText(const ConnectionRow& row, int column)
{
    switch (column) {
    case Domain:
        return row.domain;
    case Name:
        return row.name;
    case When:
        return row.when;
    case Tls:
        // The TLS cell is "yes" or empty.
        return row.tls ? QStringLiteral("yes") : QString();
    case Downloads:
        return QString::number(row.downloads);
    case Uploads:
        return QString::number(row.uploads);
    case Activity:
        return row.activity;
    case Node:
        return row.node;
    default:
        return {};
    }
}

int CConnectionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CConnectionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CConnectionTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, out-of-range and child indexes before m_rows is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConnectionRow& row = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == Node && row.node.isEmpty() ? m_ownNode
                                                            : cellText(row, index.column());
    // The id alone does not name a row across nodes; pair it with node(row).
    if (role == kConnectionIdRole)
        return static_cast<int>(row.id);
    return {};
}

QVariant CConnectionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Indexed by column number, so this order must match the column enum.
    static const char* const kHeadings[ColumnCount] = {"Domain",    "Name",    "When",     "TLS",
                                                       "Downloads", "Uploads", "Activity", "Node"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeadings[section]);
}

} // namespace wharfside::monitor
