#pragma once

#include "group_admin.h"
#include "user_admin.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::console {

// "User Settings": the user's five pages. OK reads the number fields and runs the
// user service's checks; a refused value is shown and the sheet stays open. Storing,
// the login cut and the name rules are the service's when the caller hands it the
// sheet.
class CUserSheetDialog : public QDialog {
    Q_OBJECT
public:
    // `groups` are those of the user's domain.
    CUserSheetDialog(const admin::UserSheet& sheet, std::vector<admin::GroupListRow> groups,
                     const admin::CUserAdmin& users, data::IPrompter& prompter,
                     QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    // The values as typed; the password only when it was typed into.
    admin::UserSheet sheet() const { return m_result; }

public slots:
    void accept() override;

private:
    QWidget* connectionPage();
    QWidget* limitsPage();
    QWidget* accountingPage();
    QPlainTextEdit* longText(const char* objectName, const QString& text);
    QLineEdit* numberField(const char* objectName, qint64 value);
    QLineEdit* textField(const char* objectName, const QString& text, int maxChars);
    // The values of the fields; nothing when a number field does not hold a number.
    std::optional<admin::UserSheet> read() const;

    admin::UserSheet m_initial;
    admin::UserSheet m_result;
    std::vector<admin::GroupListRow> m_groups;
    const admin::CUserAdmin& m_users;
    data::IPrompter& m_prompter;
    bool m_passwordTyped = false;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_group = nullptr;
    QSpinBox* m_maxLogins = nullptr;
    QCheckBox* m_locked = nullptr;
    QLineEdit* m_startDirectory = nullptr;
    QLineEdit* m_uploads = nullptr;
    QLineEdit* m_downloads = nullptr;
    QCheckBox* m_deleteOwn = nullptr;
    QCheckBox* m_overwriteOwn = nullptr;
    QCheckBox* m_renameOwn = nullptr;
    QLineEdit* m_ratio = nullptr;
    QLineEdit* m_spaceLimit = nullptr;
    QLineEdit* m_downloadRate = nullptr;
    QLineEdit* m_uploadRate = nullptr;
    QLineEdit *m_name = nullptr, *m_address1 = nullptr, *m_address2 = nullptr;
    QLineEdit *m_city = nullptr, *m_state = nullptr, *m_postal = nullptr, *m_country = nullptr;
    QLineEdit *m_phoneHome = nullptr, *m_phoneWork = nullptr, *m_phoneFax = nullptr;
    QLineEdit* m_email = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};

} // namespace wharfside::console
