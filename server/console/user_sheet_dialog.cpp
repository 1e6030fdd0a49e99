/*
 * A tabbed dialog for editing one user's sheet across connection, file limits, accounting, login
 * message and notes pages. Each page is built from the initial sheet and keeps its fields as
 * members. On OK, read collects the fields into a copy of that sheet and stops at the first number
 * field that does not parse. The user admin's check must then pass before the result is stored and
 * the dialog closes. Otherwise the dialog stays open with its edits. The password goes into the
 * result only if the user typed in its field.
 */
#include "user_sheet_dialog.h"

#include "field_rules.h"
#include "prompter.h"
#include "records.h"
#include "status_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace wharfside::console {

namespace {

// The buddy makes the label's & mnemonic move focus to the field. The label gets its parent when a
// form adds it.
QLabel* buddyLabel(const char* text, QWidget* field)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(field);
    return label;
}

// A multi-line text refuses typing beyond its limit, as a line field does.
void limitLength(QPlainTextEdit* edit, int maxChars)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxChars)
            return;
        // Without the blocker, setPlainText would raise textChanged again and re-enter this
        // handler. A paste past the limit keeps only its first maxChars characters.
        const QSignalBlocker quiet(edit);
        edit->setPlainText(text.left(maxChars));
        // setPlainText leaves the cursor at the start, so it is moved to the end and typing
        // continues where it was.
        edit->moveCursor(QTextCursor::End);
    });
}

} // namespace

// m_initial and m_result both start as the given sheet. m_result changes only when accept
// succeeds, so after Cancel it still equals the input.
CUserSheetDialog::CUserSheetDialog(const admin::UserSheet& sheet,
                                   std::vector<admin::GroupListRow> groups,
                                   const admin::CUserAdmin& users, data::IPrompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), m_initial(sheet), m_result(sheet), m_groups(std::move(groups)),
      m_users(users), m_prompter(prompter)
{
    setObjectName(QStringLiteral("userSheet"));
    setWindowTitle(QStringLiteral("User Settings"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("userPages"));
    // Every title stays in sight: the sheet is as wide as its five tabs.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->addTab(connectionPage(), QStringLiteral("Connection"));
    m_tabs->addTab(limitsPage(), QStringLiteral("File Limits"));
    m_tabs->addTab(accountingPage(), QStringLiteral("Accounting"));
    // The message and notes pages are the bare text edits themselves, with no layout around them.
    m_message = longText("userMessage", sheet.message);
    m_tabs->addTab(m_message, QStringLiteral("Login Message"));
    m_notes = longText("userNotes", sheet.notes);
    m_tabs->addTab(m_notes, QStringLiteral("   Notes     "));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to this class's accept, which can refuse and keep the dialog open. Cancel goes
    // straight to the base reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &CUserSheetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

QLineEdit* CUserSheetDialog::textField(const char* objectName, const QString& text, int maxChars)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(objectName));
    // The text is set before the limit, and QLineEdit truncates existing text to the new maximum,
    // so a longer stored value is cut on display and saved cut.
    field->setMaxLength(maxChars);
    return field;
}

QLineEdit* CUserSheetDialog::numberField(const char* objectName, qint64 value)
{
    // There is no validator: any text is accepted here, and read parses it on OK.
    auto* field = new QLineEdit(QString::number(value));
    field->setObjectName(QString::fromLatin1(objectName));
    return field;
}

QPlainTextEdit* CUserSheetDialog::longText(const char* objectName, const QString& text)
{
    auto* edit = new QPlainTextEdit(text);
    edit->setObjectName(QString::fromLatin1(objectName));
    // Every long text page shares the same data::kLongText limit.
    limitLength(edit, data::kLongText);
    return edit;
}

QWidget* CUserSheetDialog::connectionPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* access = new QGroupBox(QStringLiteral("Access"));
    auto* accessForm = new QFormLayout(access);
    m_login = textField("userLogin", m_initial.login, admin::CUserAdmin::kLoginChars);
    accessForm->addRow(buddyLabel("&Login", m_login), m_login);
    m_password = textField("userPassword", QString(), admin::CUserAdmin::kPasswordChars);
    m_password->setEchoMode(QLineEdit::Password);
    // The stored password is a hash: the field starts empty and only typing replaces it.
    if (m_initial.passwordSet)
        m_password->setPlaceholderText(QStringLiteral("(unchanged)"));
    // textEdited fires only for user edits, not setText. Typing and then erasing everything still
    // sets the flag, so read then carries the empty text as the password.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    accessForm->addRow(buddyLabel("&Pass", m_password), m_password);
    m_group = new QComboBox;
    m_group->setObjectName(QStringLiteral("userGroup"));
    for (const admin::GroupListRow& group : m_groups) {
        m_group->addItem(group.name, group.id);
        // The group whose id matches is selected. Otherwise QComboBox stays on the first item it
        // was given, and read would store that group's id. With no groups the index is -1 and read
        // keeps the initial id.
        if (group.id == m_initial.groupId)
            m_group->setCurrentIndex(m_group->count() - 1);
    }
    accessForm->addRow(buddyLabel("&Group", m_group), m_group);
    auto* lastOn = new QLabel(lastOnText(m_initial.lastOn));
    lastOn->setObjectName(QStringLiteral("userLastOn"));
    accessForm->addRow(QStringLiteral("Last On:"), lastOn);
    layout->addWidget(access);

    auto* control = new QGroupBox(QStringLiteral("Connect Control"));
    auto* controlForm = new QFormLayout(control);
    m_maxLogins = new QSpinBox;
    m_maxLogins->setObjectName(QStringLiteral("userMaxLogins"));
    // The range is the check's on OK, with its message; the arrows step inside it.
    m_maxLogins->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_maxLogins->setValue(static_cast<int>(m_initial.maxLogins));
    controlForm->addRow(buddyLabel("&Maximum Logins", m_maxLogins), m_maxLogins);
    m_locked = new QCheckBox(QStringLiteral("&Account Locked"));
    m_locked->setObjectName(QStringLiteral("userLocked"));
    m_locked->setChecked(m_initial.locked);
    controlForm->addRow(m_locked);
    // The starting directory is limited to data::kText characters.
    m_startDirectory = textField("userStartDirectory", m_initial.startDirectory, data::kText);
    controlForm->addRow(buddyLabel("Starting &Dir:", m_startDirectory), m_startDirectory);
    layout->addWidget(control);
    layout->addStretch();
    return page;
}

QWidget* CUserSheetDialog::limitsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* records = new QGroupBox(QStringLiteral("File Records"));
    auto* recordsForm = new QFormLayout(records);
    // Count and size values use plain line edits; read parses them with admin::fields::integer.
    m_uploads = numberField("userUploads", m_initial.uploads);
    recordsForm->addRow(buddyLabel("&Uploads", m_uploads), m_uploads);
    m_downloads = numberField("userDownloads", m_initial.downloads);
    recordsForm->addRow(buddyLabel("&Downloads", m_downloads), m_downloads);
    layout->addWidget(records);

    auto* security = new QGroupBox(QStringLiteral("File Security"));
    auto* securityForm = new QFormLayout(security);
    // Each check box becomes a full-width row of the security form.
    const auto box = [&](const char* objectName, const char* text, bool checked) {
        auto* check = new QCheckBox(QString::fromLatin1(text));
        check->setObjectName(QString::fromLatin1(objectName));
        check->setChecked(checked);
        securityForm->addRow(check);
        return check;
    };
    m_deleteOwn = box("userDeleteOwn", "Can D&elete Own", m_initial.deleteOwnFiles);
    m_overwriteOwn = box("userOverwriteOwn", "Can &Overwrite Own", m_initial.overwriteOwnFiles);
    m_renameOwn = box("userRenameOwn", "Can &Rename Own", m_initial.renameOwnFiles);
    m_ratio = numberField("userRatio", m_initial.ratio);
    securityForm->addRow(buddyLabel("Session &Ratio", m_ratio), m_ratio);
    m_spaceLimit = numberField("userSpaceLimit", m_initial.spaceLimit);
    auto* space = new QHBoxLayout;
    space->addWidget(m_spaceLimit, 1);
    // "K" is only a unit label beside the field; the number is stored as typed.
    space->addWidget(new QLabel(QStringLiteral("K")));
    securityForm->addRow(buddyLabel("&Space Limit", m_spaceLimit), space);
    layout->addWidget(security);

    // The user's own transfer speeds; 0 leaves the group's.
    auto* rates = new QGroupBox(QStringLiteral("Transfer Rates (KiB/s, 0: the group's)"));
    auto* ratesForm = new QFormLayout(rates);
    m_downloadRate = numberField("userDownloadRate", m_initial.downloadRate);
    ratesForm->addRow(buddyLabel("Do&wnload Rate", m_downloadRate), m_downloadRate);
    m_uploadRate = numberField("userUploadRate", m_initial.uploadRate);
    ratesForm->addRow(buddyLabel("U&pload Rate", m_uploadRate), m_uploadRate);
    layout->addWidget(rates);
    layout->addStretch();
    return page;
}

QWidget* CUserSheetDialog::accountingPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* general = new QGroupBox(QStringLiteral("General"));
    auto* generalForm = new QFormLayout(general);
    // The accounting limits are fixed here: 50 for name, address and phones, 30 for city and
    // country, 2 for state, 20 for postal, 64 for e-mail.
    m_name = textField("userName", m_initial.name, 50);
    generalForm->addRow(buddyLabel("&Name", m_name), m_name);
    m_address1 = textField("userAddress1", m_initial.address1, 50);
    m_address2 = textField("userAddress2", m_initial.address2, 50);
    generalForm->addRow(buddyLabel("&Addr", m_address1), m_address1);
    // The second address line has an empty label, so it lines up under the first.
    generalForm->addRow(QString(), m_address2);
    m_city = textField("userCity", m_initial.city, 30);
    generalForm->addRow(buddyLabel("City", m_city), m_city);
    m_state = textField("userState", m_initial.state, 2);
    m_postal = textField("userPostal", m_initial.postal, 20);
    auto* statePostal = new QHBoxLayout;
    statePostal->addWidget(m_state);
    statePostal->addWidget(buddyLabel("Postal", m_postal));
    statePostal->addWidget(m_postal, 1);
    // The state field is capped at four 'M' widths, enough for its two characters plus the frame.
    // The postal field takes the rest of the row through its stretch of 1.
    m_state->setMaximumWidth(m_state->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    generalForm->addRow(buddyLabel("St", m_state), statePostal);
    m_country = textField("userCountry", m_initial.country, 30);
    generalForm->addRow(buddyLabel("Country", m_country), m_country);
    m_email = textField("userEmail", m_initial.email, 64);
    generalForm->addRow(buddyLabel("&E-mail", m_email), m_email);
    layout->addWidget(general);

    auto* phones = new QGroupBox(QStringLiteral("&Phone Numbers"));
    auto* phonesForm = new QFormLayout(phones);
    m_phoneHome = textField("userPhoneHome", m_initial.phoneHome, 50);
    phonesForm->addRow(buddyLabel("&Home", m_phoneHome), m_phoneHome);
    m_phoneWork = textField("userPhoneWork", m_initial.phoneWork, 50);
    phonesForm->addRow(buddyLabel("&Work", m_phoneWork), m_phoneWork);
    m_phoneFax = textField("userPhoneFax", m_initial.phoneFax, 50);
    phonesForm->addRow(buddyLabel("&Fax", m_phoneFax), m_phoneFax);
    layout->addWidget(phones);
    layout->addStretch();
    return page;
}

std::optional<admin::UserSheet> CUserSheetDialog::read() const
{
    // Starting from the initial sheet carries over members no page edits, such as the last-on
    // time.
    admin::UserSheet s = m_initial;
    s.login = m_login->text();
    // nullopt means the password was not touched.
    s.password = m_passwordTyped ? std::optional<QString>(m_password->text()) : std::nullopt;
    // An empty combo box has index -1, and then the initial group id is kept.
    if (m_group->currentIndex() >= 0)
        s.groupId = m_group->currentData().toInt();
    s.maxLogins = m_maxLogins->value();
    s.locked = m_locked->isChecked();
    s.startDirectory = m_startDirectory->text();
    // The number fields in page order: the first that holds no number is named.
    const std::pair<QLineEdit*, qint64*> numbers[] = {
        {m_uploads, &s.uploads},
        {m_downloads, &s.downloads},
        {m_ratio, &s.ratio},
        {m_spaceLimit, &s.spaceLimit},
        {m_downloadRate, &s.downloadRate},
        {m_uploadRate, &s.uploadRate},
    };
    for (const auto& [field, value] : numbers) {
        const std::optional<qint64> number = admin::fields::integer(field->text(), m_prompter);
        // A failing field gets the focus, and neither the remaining numbers nor the check boxes
        // and texts below are read.
        if (!number) {
            field->setFocus();
            return std::nullopt;
        }
        *value = *number;
    }
    // Check boxes and texts cannot fail, so they are read only after every number has parsed.
    s.deleteOwnFiles = m_deleteOwn->isChecked();
    s.overwriteOwnFiles = m_overwriteOwn->isChecked();
    s.renameOwnFiles = m_renameOwn->isChecked();
    s.name = m_name->text();
    s.address1 = m_address1->text();
    s.address2 = m_address2->text();
    s.city = m_city->text();
    s.state = m_state->text();
    s.postal = m_postal->text();
    s.country = m_country->text();
    s.phoneHome = m_phoneHome->text();
    s.phoneWork = m_phoneWork->text();
    s.phoneFax = m_phoneFax->text();
    s.email = m_email->text();
    s.message = m_message->toPlainText();
    s.notes = m_notes->toPlainText();
    return s;
}

void CUserSheetDialog::accept()
{
    const std::optional<admin::UserSheet> typed = read();
    if (!typed || !m_users.checkSheet(*typed))
        return; // the message has been shown; the sheet stays open
    // The result is replaced only after both the parse and checkSheet have passed.
    m_result = *typed;
    QDialog::accept();
}

} // namespace wharfside::console
