#pragma once

#include "entry_admin.h"

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wharfside::console {

// One choice of a "Select User" or "Select Group" list.
struct Choice {
    qint32 id = 0;
    QString text;
};

// The entry sheet: "General", "Security" and "Description" for one Files row. The
// entry's type decides what can be edited: a root keeps its name and short
// description, only a directory has a host path, a link shows where it leads. The
// sheet only gathers the values; the rename rules are the entry service's.
class CEntrySheetDialog : public QDialog {
    Q_OBJECT
public:
    // `users` and `groups` are those of the entry's domain, for "&User..." and
    // "&Group...".
    CEntrySheetDialog(const admin::EntryView& entry, std::vector<Choice> users,
                      std::vector<Choice> groups, QWidget* parent = nullptr);

    admin::EntrySheet sheet() const;

    // The folder chooser behind "..."; tests give their own.
    using DirectoryChooser = std::function<QString(QWidget* parent)>;
    void setDirectoryChooser(DirectoryChooser chooser) { m_chooseDirectory = std::move(chooser); }
    // "...": the chosen host directory becomes the path and its last name the name.
    void browse();
    // The name a host directory proposes for its entry.
    static QString nameForPath(const QString& hostPath);

private:
    QWidget* generalPage();
    QWidget* securityPage();
    void chooseOwner();
    void chooseGroup();

    admin::EntryView m_entry;
    std::vector<Choice> m_users, m_groups;
    qint32 m_userId = 0, m_groupId = 0;
    DirectoryChooser m_chooseDirectory;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_path = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_owner = nullptr;
    QLabel* m_group = nullptr;
    std::array<QCheckBox*, 9> m_bits{};
};

// "Select User" and "Select Group": one row of a list; nothing when cancelled or when no
// row was chosen.
std::optional<qint32> selectFrom(const QString& title, const std::vector<Choice>& choices,
                                 QWidget* parent);

// "Security Settings": the nine bits of a selection of files as three-state boxes, all
// grey at first; a grey box leaves the bit as each file has it.
class CSecuritySettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSecuritySettingsDialog(QWidget* parent = nullptr);
    admin::BitChoices choices() const;

private:
    std::array<QCheckBox*, 9> m_bits{};
};

} // namespace wharfside::console
