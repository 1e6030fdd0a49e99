#pragma once

#include "entry_admin.h"

#include <QAbstractTableModel>

#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// The Directories window's file list: the files of the directory selected in the tree,
// in the order of the current sort key. The key and the reverse flag last as long as
// the model; refilling keeps them.
class CFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Size, Date, Flags, Group, Owner, Comment, ColumnCount };
    enum Role { IdRole = Qt::UserRole + 1 };

    CFileListModel(data::CDatabase& db, data::IPrompter& prompter, QObject* parent = nullptr);

    // Lists the directory's files; 0 empties the list.
    void showDirectory(qint32 directoryId);
    // Reads the shown directory again.
    void refill() { showDirectory(m_directory); }
    qint32 directory() const { return m_directory; }

    admin::FileSortKey sortKey() const { return m_key; }
    bool reversed() const { return m_reverse; }
    // A sort command from a menu: the key changes, the reverse flag stays.
    void setSortKey(admin::FileSortKey key);
    void toggleReverse();
    // A click on a column header: the current key's column reverses the order, another
    // column becomes the key in ascending order; "Flags U/G/O" does not sort.
    void headerClicked(int column);

    qint32 idAt(int row) const;
    const admin::FileListRow& rowAt(int row) const { return m_rows[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The key or the flag changed (the menu's checks follow it).
    void orderChanged();

private:
    void resort();

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
    qint32 m_directory = 0;
    std::vector<admin::FileListRow> m_rows;
    admin::FileSortKey m_key = admin::FileSortKey::Name;
    bool m_reverse = false;
};

} // namespace wharfside::console
