#include "connection_table_model.h"

#include "directory_watch.h"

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
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int CConnectionTableModel::indexOf(quint16 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void CConnectionTableModel::add(const ConnectionRow& row)
{
    if (indexOf(row.id) >= 0) {
        change(row);
        return;
    }
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    endInsertRows();
}

void CConnectionTableModel::change(const ConnectionRow& row)
{
    const int at = indexOf(row.id);
    if (at < 0)
        return;
    ConnectionRow& old = m_rows[static_cast<size_t>(at)];
    // Only the cells that changed are announced, as a list rewrites one column.
    int first = ColumnCount, last = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        if (cellText(old, column) != cellText(row, column)) {
            first = std::min(first, column);
            last = std::max(last, column);
        }
    }
    old = row;
    if (last >= 0)
        emit dataChanged(index(at, first), index(at, last), {Qt::DisplayRole});
}

void CConnectionTableModel::remove(quint16 id)
{
    const int at = indexOf(id);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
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
        return row.tls ? QStringLiteral("yes") : QString();
    case Downloads:
        return QString::number(row.downloads);
    case Uploads:
        return QString::number(row.uploads);
    case Activity:
        return row.activity;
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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConnectionRow& row = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return cellText(row, index.column());
    if (role == kConnectionIdRole)
        return static_cast<int>(row.id);
    return {};
}

QVariant CConnectionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kHeadings[ColumnCount] = {"Domain",    "Name",    "When",    "TLS",
                                                       "Downloads", "Uploads", "Activity"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeadings[section]);
}

} // namespace wharfside::monitor
