#pragma once

#include "group_admin.h"
#include "user_admin.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <array>
#include <vector>

namespace wharfside::console {

// The rows of the "Users" window (Name, Domain, Last On) or of the "Groups" window
// (Name, Domain, Comment), read once and sorted in memory: a click on a header sorts by
// that column without regard to case (Last On by time), a second click on the same
// header reverses the order.
class CAccountListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Users, Groups };
    enum Column { Name, Domain, Third, ColumnCount };
    enum Role { IdRole = Qt::UserRole + 1 };
    // No column sorts the rows before the first click: they stay in the order read.
    static constexpr int kUnsorted = -1;

    explicit CAccountListModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setUsers(const std::vector<admin::UserListRow>& users);
    void setGroups(const std::vector<admin::GroupListRow>& groups);
    // A row added elsewhere goes to the end; the next click sorts it in.
    void addUser(const admin::UserListRow& user);
    void addGroup(const admin::GroupListRow& group);
    void setName(qint32 id, const QString& name);
    void setComment(qint32 id, const QString& comment);
    void removeId(qint32 id);

    void headerClicked(int column);
    int sortColumn() const { return m_column; }
    bool reversed() const { return m_reverse; }

    qint32 idAt(int row) const { return m_rows[static_cast<size_t>(row)].id; }
    // The row showing that ID; -1 when none.
    int rowOf(qint32 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        qint32 id = 0;
        std::array<QString, 3> texts; // Last On is shown from `lastOn`
        QDateTime lastOn;
    };
    static Row userRow(const admin::UserListRow& user);
    static Row groupRow(const admin::GroupListRow& group);
    void resort();

    Kind m_kind;
    std::vector<Row> m_rows;
    int m_column = kUnsorted;
    bool m_reverse = false;
};

} // namespace wharfside::console
