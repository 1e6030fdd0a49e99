/*
 * A table model of one directory's files. showDirectory() reads the rows through CEntryAdmin,
 * already ordered by the current key and direction. setSortKey, toggleReverse and headerClicked
 * then only re-sort m_rows in memory, announce a layout change and emit orderChanged().
 * keyOfColumn maps each sortable column of the model's enum to a FileSortKey.
 */
#include "file_list_model.h"

#include "db_exception.h"
#include "prompter.h"

#include <QLocale>

#include <optional>

namespace wharfside::console {

using admin::FileSortKey;

namespace {

// The key each column sorts by; the flags column has none.
std::optional<FileSortKey> keyOfColumn(int column)
{
    switch (column) {
    case CFileListModel::Name:
        return FileSortKey::Name;
    case CFileListModel::Size:
        return FileSortKey::Size;
    case CFileListModel::Date:
        return FileSortKey::Date;
    case CFileListModel::Group:
        return FileSortKey::Group;
    case CFileListModel::Owner:
        return FileSortKey::Owner;
    case CFileListModel::Comment:
        return FileSortKey::Comment;
    default:
        return std::nullopt;
    }
}

} // namespace

CFileListModel::CFileListModel(data::CDatabase& db, data::IPrompter& prompter, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_prompter(prompter)
{
}

void CFileListModel::showDirectory(qint32 directoryId)
{
    beginResetModel();
    m_directory = directoryId;
    m_rows.clear();
    try {
        // Directory 0 means no directory: the table is left empty without a database read.
        if (directoryId != 0)
            m_rows = admin::CEntryAdmin(m_db, m_prompter).files(directoryId, m_key, m_reverse);
    } catch (const data::CDBException& e) {
        // A failed read leaves an empty table, and the reset is ended before the message box
        // opens, so the view stays consistent while the box is shown.
        m_rows.clear();
        endResetModel();
        m_prompter.showMessage(e.message());
        return;
    }
    endResetModel();
}

void CFileListModel::resort()
{
    // Rows are only reordered, never added or removed, so a layout change is announced instead of
    // a reset.
    emit layoutAboutToBeChanged();
    admin::CEntryAdmin::sort(m_rows, m_key, m_reverse);
    emit layoutChanged();
    emit orderChanged();
}

void CFileListModel::setSortKey(FileSortKey key)
{
    m_key = key;
    resort();
}

void CFileListModel::toggleReverse()
{
    m_reverse = !m_reverse;
    resort();
}

void CFileListModel::headerClicked(int column)
{
    const auto key = keyOfColumn(column);
    if (!key)
        return;
    // Clicking the current sort column flips the direction; another column sorts ascending by it.
    // Size then Size gives sizes descending; Name after that gives names ascending.
    if (*key == m_key) {
        m_reverse = !m_reverse;
    } else {
        m_key = *key;
        m_reverse = false;
    }
    resort();
}

qint32 CFileListModel::idAt(int row) const
{
    // A row out of range, such as -1, gives 0.
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].id : 0;
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const admin::FileListRow& row = m_rows[static_cast<size_t>(index.row())];
    if (role == IdRole)
        return row.id;
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return row.name;
    case Size:
        return QString::number(row.size);
    case Date:
        // Stored times are shown in local time, in the system locale's short format.
        return QLocale::system().toString(row.modified.toLocalTime(), QLocale::ShortFormat);
    case Flags:
        return row.flags;
    case Group:
        return row.groupName;
    case Owner:
        return row.ownerLogin;
    case Comment:
        return row.title;
    default:
        return {};
    }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {"Name",  "Size",  "Date",   "Flags U/G/O",
                                         "Group", "Owner", "Comment"};
    // titles[section] is read only for sections below ColumnCount; any other section gets no
    // title.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section])
                                                 : QVariant();
}

} // namespace wharfside::console
