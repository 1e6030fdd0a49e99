/*
 * Builds the tabbed Settings dialog with General, Database, Logging, Service and TLS pages. The
 * widgets are filled from SettingsForm::load and from the service reading, and read back into a
 * SettingsForm and a ServiceConfig. showForm and typedForm mirror each other field by field, and
 * showService and chosenService do the same. generalPageAccepted checks the General page both when
 * its tab is left and on OK. A failure shows a message, records the faulty field in m_badField and
 * keeps General in front. OK saves the form, then applies the service choice.
 */
#include "settings_dialog.h"

#include "data_sources.h"
#include "prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace wharfside::console {

namespace {

// The Logging page's boxes, in the order of SettingsForm::logKeys().
constexpr std::array<const char*, SettingsForm::kLogSwitches> kLogLabels{
    "&Upload",          "&Download",     "&Rename",       "D&elete",
    "Change &Mode",     "Change &Group", "Change &Owner", "&Kick User",
    "&Console Message", "User Mess&age", "Log &In",       "Log Ou&t",
};

// Puts a page's layout on a new widget with a stretch underneath, so the contents stay at the top
// however tall the tab becomes.
QWidget* page(QLayout* content)
{
    auto* widget = new QWidget;
    auto* outer = new QVBoxLayout(widget);
    outer->addLayout(content);
    outer->addStretch(1);
    return widget;
}

// The returned layout has no parent until a page or group box takes it over.
QFormLayout* formLayout()
{
    auto* form = new QFormLayout;
    // Labels right-aligned beside fields that take the rest of the row, on every style.
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

} // namespace

CSettingsDialog::CSettingsDialog(settings::CSettingsStore& store, data::IPrompter& prompter,
                                 const CSystemdService::Options& service, QWidget* parent)
    : QDialog(parent), m_store(store), m_prompter(prompter), m_service(service)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsPages"));
    // m_generalPage is kept so that pageChanged and accept can recognise that page and switch back
    // to it.
    m_generalPage = createGeneralPage();
    m_tabs->addTab(m_generalPage, QStringLiteral("General"));
    m_tabs->addTab(createDatabasePage(), QStringLiteral("Database"));
    m_tabs->addTab(createLoggingPage(), QStringLiteral("Logging"));
    m_tabs->addTab(createServicePage(), QStringLiteral("Service"));
    m_tabs->addTab(createTlsPage(), QStringLiteral("TLS"));
    // currentChanged fires after the switch has happened, and pageChanged may switch back.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSettingsDialog::pageChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("settingsButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // Stored settings are shown first, then the service state. A warning from reading the service
    // is only shown and does not stop the dialog from opening.
    showForm(SettingsForm::load(m_store));
    const CSystemdService::Reading reading = m_service.read();
    showService(reading.config);
    if (reading.warning)
        m_prompter.showMessage(*reading.warning);
}

CSettingsDialog::~CSettingsDialog() = default;

// The widgets are created without parents. They are taken over once their layouts are placed on
// the widget that page() makes.
QWidget* CSettingsDialog::createGeneralPage()
{
    auto* form = formLayout();
    m_mail = new QLineEdit;
    m_mail->setObjectName(QStringLiteral("mail"));
    m_timeout = new QLineEdit;
    m_timeout->setObjectName(QStringLiteral("timeout"));
    // The field takes at most six characters. The value itself is checked by timeoutProblem.
    m_timeout->setMaxLength(6);
    m_lookup = new QCheckBox(QStringLiteral("&Lookup Client Name"));
    m_lookup->setObjectName(QStringLiteral("lookup"));
    form->addRow(QStringLiteral("&E-Mail:"), m_mail);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("seconds")));
    timeoutRow->addStretch(1);
    // A row of several widgets gets no buddy by itself: the mnemonic needs one.
    auto* timeoutLabel = new QLabel(QStringLiteral("Default &Timeout:"));
    timeoutLabel->setBuddy(m_timeout);
    form->addRow(timeoutLabel, timeoutRow);
    // An empty label puts the checkbox in the field column, in line with the fields above it.
    form->addRow(QString(), m_lookup);

    // Passive mode: behind NAT or a firewall the data ports are limited to a range that
    // is forwarded, and PASV names the address clients reach from outside.
    auto* passive = new QGroupBox(QStringLiteral("Passive Mode"));
    auto* passiveForm = formLayout();
    m_passivePortMin = new QLineEdit;
    m_passivePortMin->setObjectName(QStringLiteral("passivePortMin"));
    // Five characters hold any port number up to 65535. Whether the range is valid is left to
    // passiveProblem.
    m_passivePortMin->setMaxLength(5);
    m_passivePortMax = new QLineEdit;
    m_passivePortMax->setObjectName(QStringLiteral("passivePortMax"));
    m_passivePortMax->setMaxLength(5);
    // Wide enough for five digits at any scale, not stretched across the page.
    for (QLineEdit* port : {m_passivePortMin, m_passivePortMax})
        port->setFixedWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    m_passiveAddress = new QLineEdit;
    m_passiveAddress->setObjectName(QStringLiteral("passiveAddress"));
    // The hint appears only while the field is empty, and typedForm still reads an empty string.
    m_passiveAddress->setPlaceholderText(QStringLiteral("this host's address"));
    auto* portsRow = new QHBoxLayout;
    portsRow->addWidget(m_passivePortMin);
    portsRow->addWidget(new QLabel(QStringLiteral("to")));
    portsRow->addWidget(m_passivePortMax);
    portsRow->addWidget(new QLabel(QStringLiteral("(0: any)")));
    portsRow->addStretch(1);
    auto* portsLabel = new QLabel(QStringLiteral("&Ports:"));
    // The Ports mnemonic moves focus to the lower port box.
    portsLabel->setBuddy(m_passivePortMin);
    passiveForm->addRow(portsLabel, portsRow);
    passiveForm->addRow(QStringLiteral("&Announced Address:"), m_passiveAddress);
    passive->setLayout(passiveForm);

    // What uploads and new directories start with; the refresh has bits of its own.
    auto* security = new QGroupBox(QStringLiteral("New File Security"));
    auto* grid = new QGridLayout(security);
    const char* const who[] = {"&User", "&Group", "Othe&r"};
    const char* const what[] = {"Read", "Write", "Execute"};
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(QString::fromLatin1(who[row]));
        grid->addWidget(label, row, 0);
        for (int column = 0; column < 3; ++column) {
            // i counts row by row: User Read is 0, User Execute is 2, Group Read is 3, and Other
            // Execute is 8. The same index picks the key name here and the form slot in showForm
            // and typedForm.
            const auto i = static_cast<size_t>(row * 3 + column);
            auto* bit = new QCheckBox(QString::fromLatin1(what[column]));
            bit->setObjectName(QString::fromLatin1(settings::kNewEntryBitKeys[i]->name));
            grid->addWidget(bit, row, column + 1);
            m_newEntryBits[i] = bit;
        }
        // Each row label's mnemonic focuses that row's Read box. For example, row 1 (Group) gives
        // index 3.
        label->setBuddy(m_newEntryBits[static_cast<size_t>(row * 3)]);
    }
    // Six extra pixels are added to the style's horizontal spacing.
    grid->setHorizontalSpacing(grid->horizontalSpacing() + 6);
    // Column 4 has no widgets and takes the spare width, which keeps the checkboxes packed to the
    // left.
    grid->setColumnStretch(4, 1);
    auto* content = new QVBoxLayout;
    content->addLayout(form);
    content->addWidget(passive);
    content->addWidget(security);
    return page(content);
}

QWidget* CSettingsDialog::createDatabasePage()
{
    auto* form = formLayout();
    m_database = new QComboBox;
    m_database->setObjectName(QStringLiteral("database"));
    m_database->setEditable(true);
    // Because of NoInsert, a typed name becomes only the current text, and the drop-down keeps
    // just the sources that were listed.
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list comes from data::userDataSources, but any name may still be typed in the editable
    // box.
    m_database->addItems(data::userDataSources());
    m_login = new QLineEdit;
    m_login->setObjectName(QStringLiteral("login"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    // Password echo hides the characters on screen only. typedForm reads the text as entered.
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("ODBC &Database:"), m_database);
    form->addRow(QStringLiteral("&Login:"), m_login);
    form->addRow(QStringLiteral("&Password:"), m_password);
    auto* note = new QLabel(QStringLiteral("Database changes take effect at the next start."));
    note->setWordWrap(true);
    form->addRow(QString(), note);
    return page(form);
}

QWidget* CSettingsDialog::createLoggingPage()
{
    auto* files = new QGroupBox(QStringLiteral("Files"));
    auto* other = new QGroupBox(QStringLiteral("Other"));
    auto* filesLayout = new QVBoxLayout(files);
    auto* otherLayout = new QVBoxLayout(other);
    // The first kFileSwitches boxes go into the Files group and the rest into Other.
    for (int i = 0; i < SettingsForm::kLogSwitches; ++i) {
        m_log[i] = new QCheckBox(QString::fromLatin1(kLogLabels[i]));
        // Label i and key i come from two separate arrays at the same index, so both arrays must
        // list the switches in the same order.
        m_log[i]->setObjectName(QString::fromLatin1(SettingsForm::logKeys()[i]->name));
        (i < SettingsForm::kFileSwitches ? filesLayout : otherLayout)->addWidget(m_log[i]);
    }
    filesLayout->addStretch(1);
    otherLayout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(files, 1);
    row->addWidget(other, 1);
    return page(row);
}

QWidget* CSettingsDialog::createServicePage()
{
    auto* logOnAs = new QGroupBox(QStringLiteral("Log On As"));
    m_ownAccount = new QRadioButton(QStringLiteral("The &wharfside account"));
    m_ownAccount->setObjectName(QStringLiteral("ownAccount"));
    m_thisUser = new QRadioButton(QStringLiteral("&This User:"));
    m_thisUser->setObjectName(QStringLiteral("thisUser"));
    m_user = new QLineEdit;
    m_user->setObjectName(QStringLiteral("user"));
    // The user field follows the This User button, but only when that button actually changes
    // state.
    connect(m_thisUser, &QRadioButton::toggled, m_user, &QWidget::setEnabled);
    auto* accountLayout = new QGridLayout(logOnAs);
    // The own-account button spans both columns. The user field sits beside This User and takes
    // the extra width.
    accountLayout->addWidget(m_ownAccount, 0, 0, 1, 2);
    accountLayout->addWidget(m_thisUser, 1, 0);
    accountLayout->addWidget(m_user, 1, 1);
    accountLayout->setColumnStretch(1, 1);

    auto* run = new QGroupBox(QStringLiteral("Run Service"));
    m_automatic = new QRadioButton(QStringLiteral("&Automatic"));
    m_automatic->setObjectName(QStringLiteral("automatic"));
    m_manual = new QRadioButton(QStringLiteral("&Manual"));
    m_manual->setObjectName(QStringLiteral("manual"));
    m_disabled = new QRadioButton(QStringLiteral("&Disabled"));
    m_disabled->setObjectName(QStringLiteral("disabled"));
    // The three buttons share the group box as parent, so Qt makes them mutually exclusive. The
    // same applies to the two account buttons.
    auto* runLayout = new QVBoxLayout(run);
    runLayout->addWidget(m_automatic);
    runLayout->addWidget(m_manual);
    runLayout->addWidget(m_disabled);

    auto* content = new QVBoxLayout;
    content->addWidget(logOnAs);
    content->addWidget(run);
    return page(content);
}

QWidget* CSettingsDialog::createTlsPage()
{
    auto* form = formLayout();
    m_tlsPolicy = new QComboBox;
    m_tlsPolicy->setObjectName(QStringLiteral("tlsPolicy"));
    // The item's position is the index stored as tlsPolicy, from Off at 0 to Required for all
    // logins at 3.
    m_tlsPolicy->addItems({QStringLiteral("Off"), QStringLiteral("Allowed"),
                           QStringLiteral("Required for all but anonymous"),
                           QStringLiteral("Required for all logins")});
    m_tlsCertificate = new QLineEdit;
    m_tlsCertificate->setObjectName(QStringLiteral("tlsCertificate"));
    m_tlsKey = new QLineEdit;
    m_tlsKey->setObjectName(QStringLiteral("tlsKey"));
    // Empty fields: the server's own self-signed pair beside its settings.
    for (QLineEdit* file : {m_tlsCertificate, m_tlsKey})
        file->setPlaceholderText(QStringLiteral("self-signed, made at the first start"));
    // These two options are stored only as checked flags in the form.
    m_tlsProtectData =
        new QCheckBox(QStringLiteral("&Protected data connections where TLS is required"));
    m_tlsProtectData->setObjectName(QStringLiteral("tlsProtectData"));
    m_tlsSessionReuse =
        new QCheckBox(QStringLiteral("Data connections must &resume the TLS session"));
    m_tlsSessionReuse->setObjectName(QStringLiteral("tlsSessionReuse"));
    form->addRow(QStringLiteral("&TLS:"), m_tlsPolicy);
    form->addRow(QStringLiteral("&Certificate (PEM):"), m_tlsCertificate);
    form->addRow(QStringLiteral("&Key (PEM):"), m_tlsKey);
    form->addRow(QString(), m_tlsProtectData);
    form->addRow(QString(), m_tlsSessionReuse);
    auto* note =
        new QLabel(QStringLiteral("A new certificate or key takes effect at the next start."));
    note->setWordWrap(true);
    form->addRow(QString(), note);
    return page(form);
}

void CSettingsDialog::showForm(const SettingsForm& form)
{
    m_mail->setText(form.mail);
    m_timeout->setText(form.timeout);
    m_lookup->setChecked(form.lookup);
    m_passivePortMin->setText(form.passivePortMin);
    m_passivePortMax->setText(form.passivePortMax);
    m_passiveAddress->setText(form.passiveAddress);
    // setCurrentText on an editable combo puts the name in the edit field even when the name is
    // not in the list.
    m_database->setCurrentText(form.database);
    m_login->setText(form.login);
    m_password->setText(form.password);
    // showForm and typedForm walk the same indexes, so an unedited round trip returns the loaded
    // values.
    for (int i = 0; i < SettingsForm::kLogSwitches; ++i)
        m_log[i]->setChecked(form.log[i]);
    for (size_t i = 0; i < m_newEntryBits.size(); ++i)
        m_newEntryBits[i]->setChecked(form.newEntryBits[i]);
    m_tlsPolicy->setCurrentIndex(form.tlsPolicy);
    m_tlsCertificate->setText(form.tlsCertificate);
    m_tlsKey->setText(form.tlsKey);
    m_tlsProtectData->setChecked(form.tlsProtectData);
    m_tlsSessionReuse->setChecked(form.tlsSessionReuse);
}

SettingsForm CSettingsDialog::typedForm() const
{
    SettingsForm form;
    form.mail = m_mail->text();
    form.timeout = m_timeout->text();
    form.lookup = m_lookup->isChecked();
    form.passivePortMin = m_passivePortMin->text();
    form.passivePortMax = m_passivePortMax->text();
    form.passiveAddress = m_passiveAddress->text();
    form.database = m_database->currentText();
    form.login = m_login->text();
    form.password = m_password->text();
    for (int i = 0; i < SettingsForm::kLogSwitches; ++i)
        form.log[i] = m_log[i]->isChecked();
    for (size_t i = 0; i < m_newEntryBits.size(); ++i)
        form.newEntryBits[i] = m_newEntryBits[i]->isChecked();
    form.tlsPolicy = m_tlsPolicy->currentIndex();
    form.tlsCertificate = m_tlsCertificate->text();
    form.tlsKey = m_tlsKey->text();
    form.tlsProtectData = m_tlsProtectData->isChecked();
    form.tlsSessionReuse = m_tlsSessionReuse->isChecked();
    return form;
}

void CSettingsDialog::showService(const ServiceConfig& config)
{
    (config.user.isEmpty() ? m_ownAccount : m_thisUser)->setChecked(true);
    m_user->setText(config.user);
    // The field is set directly because toggled fires only on a change. Both buttons start
    // unchecked, so checking the own-account button never toggles This User, and without this line
    // the field would stay enabled.
    m_user->setEnabled(!config.user.isEmpty());
    switch (config.start) {
    case StartMode::Automatic:
        m_automatic->setChecked(true);
        break;
    case StartMode::Manual:
        m_manual->setChecked(true);
        break;
    case StartMode::Disabled:
        m_disabled->setChecked(true);
        break;
    }
}

ServiceConfig CSettingsDialog::chosenService() const
{
    ServiceConfig config;
    // The name is trimmed. A name made only of spaces becomes empty, which showService later reads
    // as the own account.
    config.user = m_thisUser->isChecked() ? m_user->text().trimmed() : QString();
    // When neither Automatic nor Manual is checked, the result is Disabled.
    config.start = m_automatic->isChecked() ? StartMode::Automatic
                   : m_manual->isChecked()  ? StartMode::Manual
                                            : StartMode::Disabled;
    return config;
}

bool CSettingsDialog::generalPageAccepted()
{
    // The timeout is checked first, and the passive fields only once it passes. This way only one
    // message appears at a time.
    if (const std::optional<QString> problem = timeoutProblem(m_timeout->text())) {
        m_prompter.showMessage(*problem);
        m_badField = m_timeout;
        return false;
    }
    // passiveProblem takes the whole typed form and reports which of the three passive fields is
    // wrong.
    if (const std::optional<PassiveProblem> problem = passiveProblem(typedForm())) {
        m_prompter.showMessage(problem->text);
        switch (problem->field) {
        case PassiveProblem::Field::PortMin:
            m_badField = m_passivePortMin;
            break;
        case PassiveProblem::Field::PortMax:
            m_badField = m_passivePortMax;
            break;
        case PassiveProblem::Field::Address:
            m_badField = m_passiveAddress;
            break;
        }
        return false;
    }
    return true;
}

void CSettingsDialog::pageChanged(int index)
{
    // Only leaving the General page is checked. m_currentPage still holds the page shown before
    // this change.
    if (m_tabs->widget(m_currentPage) == m_generalPage && index != m_currentPage &&
        !generalPageAccepted()) {
        // Blocking signals stops the switch back from calling pageChanged again, so m_currentPage
        // keeps pointing at General.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentWidget(m_generalPage);
        m_badField->setFocus();
        // The faulty text is selected so that typing replaces it.
        m_badField->selectAll();
        return;
    }
    m_currentPage = index;
}

void CSettingsDialog::accept()
{
    if (!generalPageAccepted()) {
        m_tabs->setCurrentWidget(m_generalPage);
        // m_currentPage is kept on General so that a later tab change runs the check again.
        m_currentPage = m_tabs->currentIndex();
        m_badField->setFocus();
        return;
    }
    // The form is saved before the service is applied. A service problem is reported, but the
    // dialog still closes with the settings saved.
    typedForm().save(m_store);
    if (const std::optional<QString> problem = m_service.apply(chosenService()))
        m_prompter.showMessage(*problem);
    QDialog::accept();
}

} // namespace wharfside::console
