/*
 * Provides a modal list dialog, CSelectDialog, that shows rows of text and returns the qint32 id
 * of the chosen row. Each row keeps its id in its first column's user data. choose runs the dialog
 * and returns the id of the first selected row, but only on Accept; a double-click on a row also
 * accepts. selectDomain, selectGroup and selectUser fill the rows from the admin classes' lists
 * and pass choose's result on, so nullopt means either cancelled or nothing selected.
 */
#include "select_dialogs.h"

#include "domain_admin.h"
#include "group_admin.h"
#include "user_admin.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wharfside::console {

CSelectDialog::CSelectDialog(const QString& title, const QStringList& headers,
                             const std::vector<SelectRow>& rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("selectDialog"));
    setWindowTitle(title);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("selectList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(static_cast<int>(headers.size()));
    m_list->setHeaderLabels(headers);
    // A single column needs no header line, while two or more columns show their titles.
    m_list->setHeaderHidden(headers.size() < 2);
    QList<QTreeWidgetItem*> items;
    // All items are built first and then added in one call.
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const SelectRow& row : rows) {
        auto* item = new QTreeWidgetItem(row.texts);
        // The id is kept in column 0 under Qt::UserRole, where chosen reads it back with toInt.
        item->setData(0, Qt::UserRole, row.id);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // Columns are sized after the rows are added, so each column fits its widest text.
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    // A double-click accepts straight away, without the OK button.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

std::optional<qint32> CSelectDialog::chosen() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // QTreeWidget selects single rows by default, so first() is the one selected row.
    return selected.first()->data(0, Qt::UserRole).toInt();
}

std::optional<qint32> CSelectDialog::choose()
{
    // Cancel or closing the window gives nullopt even when a row is selected.
    return exec() == QDialog::Accepted ? chosen() : std::nullopt;
}

std::optional<qint32> selectDomain(data::CDatabase& db, data::IPrompter& prompter, QWidget* parent)
{
    std::vector<SelectRow> rows;
    for (const admin::DomainRow& domain : admin::CDomainAdmin(db, prompter).list())
        rows.push_back({domain.id, {domain.texts.name}});
    CSelectDialog dialog(QStringLiteral("Select Domain"), {QStringLiteral("Name")}, rows, parent);
    // Only the domain list preselects its first row, so pressing OK at once picks it. An empty
    // list has no item 0 and stays unselected.
    if (QTreeWidgetItem* first = dialog.list()->topLevelItem(0))
        dialog.list()->setCurrentItem(first);
    return dialog.choose();
}

std::optional<qint32> selectGroup(data::CDatabase& db, data::IPrompter& prompter, qint32 domainId,
                                  QWidget* parent)
{
    std::vector<SelectRow> rows;
    for (const admin::GroupListRow& group : admin::CGroupAdmin(db, prompter).groupsOf(domainId))
        rows.push_back({group.id, {group.name, group.comment}});
    CSelectDialog dialog(QStringLiteral("Select Group"),
                         {QStringLiteral("Name"), QStringLiteral("Comment")}, rows, parent);
    return dialog.choose();
}

std::optional<qint32> selectUser(data::CDatabase& db, data::IPrompter& prompter, qint32 domainId,
                                 QWidget* parent)
{
    std::vector<SelectRow> rows;
    for (const admin::UserListRow& user : admin::CUserAdmin(db, prompter).usersOf(domainId))
        rows.push_back({user.id, {user.login, user.groupName}});
    CSelectDialog dialog(QStringLiteral("Select User"),
                         {QStringLiteral("Name"), QStringLiteral("Group")}, rows, parent);
    return dialog.choose();
}

} // namespace wharfside::console
