/*
 * A three-column table model listing either users or groups, fixed by its kind. The columns are
 * name, domain, and last-on time for users or comment for groups. Lists are replaced whole, grown
 * by one row at the end, or edited and removed by id. A header click sorts by that column, and a
 * second click on the same column reverses it. Sorting reorders the rows while persistent indexes,
 * and so a view's selection, stay on the same ids.
 */
#include "account_list_model.h"

#include "status_clock.h"

#include <algorithm>
#include <limits>

namespace wharfside::console {

CAccountListModel::CAccountListModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
}

CAccountListModel::Row CAccountListModel::userRow(const admin::UserListRow& user)
{
    // A user's third text stays empty; its column is drawn from lastOn instead.
    return {user.id, {user.login, user.domainName, QString()}, user.lastOn};
}

CAccountListModel::Row CAccountListModel::groupRow(const admin::GroupListRow& group)
{
    return {group.id, {group.name, group.domainName, group.comment}, {}};
}

void CAccountListModel::setUsers(const std::vector<admin::UserListRow>& users)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(users.size());
    for (const admin::UserListRow& user : users)
        m_rows.push_back(userRow(user));
    // A fresh list counts as unsorted, so the next header click always sorts ascending.
    m_column = kUnsorted;
    m_reverse = false;
    endResetModel();
}

void CAccountListModel::setGroups(const std::vector<admin::GroupListRow>& groups)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(groups.size());
    for (const admin::GroupListRow& group : groups)
        m_rows.push_back(groupRow(group));
    m_column = kUnsorted;
    m_reverse = false;
    endResetModel();
}

void CAccountListModel::addUser(const admin::UserListRow& user)
{
    const int at = static_cast<int>(m_rows.size());
    // New rows are appended without resorting, so a sorted list may be out of order until the next
    // header click.
    beginInsertRows({}, at, at);
    m_rows.push_back(userRow(user));
    endInsertRows();
}

void CAccountListModel::addGroup(const admin::GroupListRow& group)
{
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(groupRow(group));
    endInsertRows();
}

int CAccountListModel::rowOf(qint32 id) const
{
    // The search is linear and returns the first row with the id, or -1.
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& row) { return row.id == id; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

void CAccountListModel::setName(qint32 id, const QString& name)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_rows[static_cast<size_t>(row)].texts[Name] = name;
    emit dataChanged(index(row, Name), index(row, Name));
}

void CAccountListModel::setComment(qint32 id, const QString& comment)
{
    const int row = rowOf(id);
    // Only groups have a comment column; for users the third column shows the time.
    if (row < 0 || m_kind != Kind::Groups)
        return;
    m_rows[static_cast<size_t>(row)].texts[Third] = comment;
    emit dataChanged(index(row, Third), index(row, Third));
}

void CAccountListModel::removeId(qint32 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CAccountListModel::headerClicked(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Name sorts ascending, Name again sorts descending, then Domain sorts ascending once more.
    if (column == m_column) {
        m_reverse = !m_reverse;
    } else {
        m_column = column;
        m_reverse = false;
    }
    resort();
}

void CAccountListModel::resort()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered by id before the rows move, so each can be placed again
    // afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint32> ids;
    ids.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        ids.push_back(idAt(index.row()));

    // Texts are folded once per sort, not once per comparison: a long list sorts in a
    // fraction of the time a case-blind comparison of every pair takes.
    const size_t column = static_cast<size_t>(m_column);
    // Users sort their third column by time. An unknown last-on time becomes the smallest value
    // and comes first in ascending order.
    const bool byTime = m_kind == Kind::Users && m_column == Third;
    std::vector<QString> folded;
    std::vector<qint64> times; // a time's own comparison converts both sides each time
    if (byTime) {
        times.reserve(m_rows.size());
        for (const Row& row : m_rows)
            times.push_back(row.lastOn.isValid() ? row.lastOn.toMSecsSinceEpoch()
                                                 : std::numeric_limits<qint64>::min());
    } else {
        folded.reserve(m_rows.size());
        for (const Row& row : m_rows)
            folded.push_back(row.texts[column].toCaseFolded());
    }
    // The sort works on row numbers and then moves each row once into its new place.
    std::vector<size_t> order(m_rows.size());
    for (size_t at = 0; at < order.size(); ++at)
        order[at] = at;
    const auto less = [&](size_t a, size_t b) {
        return byTime ? times[a] < times[b] : folded[a] < folded[b];
    };
    // Swapping the arguments reverses the order and keeps the sort stable, so rows with equal keys
    // keep their previous order in both directions.
    if (m_reverse)
        std::stable_sort(order.begin(), order.end(),
                         [&less](size_t a, size_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const size_t at : order)
        sorted.push_back(std::move(m_rows[at]));
    m_rows = std::move(sorted);

    // The selection follows its row; a view holds only a few persistent indexes.
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype at = 0; at < before.size(); ++at)
        after.append(index(rowOf(ids[static_cast<size_t>(at)]), before[at].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CAccountListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CAccountListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CAccountListModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range rows yield an empty value instead of reading past the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    if (role == IdRole)
        return row.id;
    if (role != Qt::DisplayRole)
        return {};
    // A user's third column is formatted from the stored time when it is shown.
    if (m_kind == Kind::Users && index.column() == Third)
        return lastOnText(row.lastOn);
    return row.texts[static_cast<size_t>(index.column())];
}

QVariant CAccountListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return QStringLiteral("Name");
    case Domain:
        return QStringLiteral("Domain");
    case Third:
        return m_kind == Kind::Users ? QStringLiteral("Last On") : QStringLiteral("Comment");
    default:
        return {};
    }
}

} // namespace wharfside::console
