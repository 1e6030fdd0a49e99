#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QTreeWidget;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// One line of a selection list: the row's ID and the texts of its columns.
struct SelectRow {
    qint32 id = 0;
    QStringList texts;
};

// "Select Domain", "Select Group" and "Select User": a list to pick one row from. OK
// with no row selected is the same as Cancel.
class CSelectDialog : public QDialog {
    Q_OBJECT
public:
    CSelectDialog(const QString& title, const QStringList& headers,
                  const std::vector<SelectRow>& rows, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    // The selected row's ID once accepted; nothing without a selection.
    std::optional<qint32> chosen() const;
    // Shows the dialog modally and returns its choice.
    std::optional<qint32> choose();

private:
    QTreeWidget* m_list = nullptr;
};

// The domains, the first one selected.
std::optional<qint32> selectDomain(data::CDatabase& db, data::IPrompter& prompter, QWidget* parent);
// The domain's groups with their comments.
std::optional<qint32> selectGroup(data::CDatabase& db, data::IPrompter& prompter, qint32 domainId,
                                  QWidget* parent);
// The domain's users with their groups.
std::optional<qint32> selectUser(data::CDatabase& db, data::IPrompter& prompter, qint32 domainId,
                                 QWidget* parent);

} // namespace wharfside::console
