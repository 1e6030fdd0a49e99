#pragma once

#include "settings_form.h"
#include "systemd_service.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::console {

// "Settings": General, Database, Logging and Service pages with OK and Cancel. OK
// writes the first three pages (always) and applies the Service page (when it may);
// Cancel writes nothing. The caller reloads what depends on the store.
class CSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CSettingsDialog(settings::CSettingsStore& store, data::IPrompter& prompter,
                    const CSystemdService::Options& service, QWidget* parent = nullptr);
    ~CSettingsDialog() override;

    void accept() override;

private:
    QWidget* createGeneralPage();
    QWidget* createDatabasePage();
    QWidget* createLoggingPage();
    QWidget* createServicePage();
    QWidget* createTlsPage();
    void showForm(const SettingsForm& form);
    SettingsForm typedForm() const;
    void showService(const ServiceConfig& config);
    ServiceConfig chosenService() const;
    // Refuses to leave the General page while its timeout or a passive field cannot be
    // accepted; m_badField is then the field to return to.
    bool generalPageAccepted();
    void pageChanged(int index);

    settings::CSettingsStore& m_store;
    data::IPrompter& m_prompter;
    CSystemdService m_service;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_generalPage = nullptr;
    int m_currentPage = 0;

    QLineEdit* m_mail = nullptr;
    QLineEdit* m_timeout = nullptr;
    QCheckBox* m_lookup = nullptr;
    QLineEdit* m_passivePortMin = nullptr;
    QLineEdit* m_passivePortMax = nullptr;
    QLineEdit* m_passiveAddress = nullptr;
    QLineEdit* m_badField = nullptr; // the General page's field refused last
    QComboBox* m_database = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    std::array<QCheckBox*, SettingsForm::kLogSwitches> m_log{};
    std::array<QCheckBox*, 9> m_newEntryBits{}; // in the order of settings::kNewEntryBitKeys
    QRadioButton* m_ownAccount = nullptr;
    QRadioButton* m_thisUser = nullptr;
    QLineEdit* m_user = nullptr;
    QRadioButton* m_automatic = nullptr;
    QRadioButton* m_manual = nullptr;
    QRadioButton* m_disabled = nullptr;
    QComboBox* m_tlsPolicy = nullptr; // items in the order of the TLS setting's values
    QLineEdit* m_tlsCertificate = nullptr;
    QLineEdit* m_tlsKey = nullptr;
    QCheckBox* m_tlsProtectData = nullptr;
    QCheckBox* m_tlsSessionReuse = nullptr;
};

} // namespace wharfside::console
