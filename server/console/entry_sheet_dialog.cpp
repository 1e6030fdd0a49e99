/*
 * Edits one directory entry on a three-tab sheet (General, Security, Description). It also
 * provides two pickers: selectFrom, a modal list that returns the chosen id, and
 * CSecuritySettingsDialog, a tristate grid of permission bits. The entry sheet builds all its
 * pages in the constructor. chooseOwner and chooseGroup keep the picked ids in m_userId and
 * m_groupId, and browse fills the path and derives a name from the chosen host folder. sheet()
 * copies the opened EntrySheet and overwrites it from the widgets, so fields with no widget keep
 * their opened values.
 */
#include "entry_sheet_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace wharfside::console {

namespace {

// These rows and the bit titles below are indexed as who*3+bit. The nine checkboxes therefore run
// user read/write/execute, then group, then other.
const char* const kAccessTitles[] = {"User Access", "Group Access", "Other Access"};
const char* const kBitTitles[] = {"Can Read", "Can Write", "Execute"};

QString longTime(const QDateTime& time)
{
    // An invalid time gives an empty label. A valid one is shown in local time, in the system
    // locale's long format.
    return time.isValid() ? QLocale::system().toString(time.toLocalTime(), QLocale::LongFormat)
                          : QString();
}

QString chooseHostDirectory(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select a directory"));
}

// This is a linear search that returns the first entry with the id. The fallback is used when no
// entry has it.
QString textOf(const std::vector<Choice>& choices, qint32 id, const QString& fallback)
{
    for (const Choice& choice : choices)
        if (choice.id == id)
            return choice.text;
    return fallback;
}

QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CEntrySheetDialog::CEntrySheetDialog(const admin::EntryView& entry, std::vector<Choice> users,
                                     std::vector<Choice> groups, QWidget* parent)
    : QDialog(parent), m_entry(entry), m_users(std::move(users)), m_groups(std::move(groups)),
      m_userId(entry.sheet.userId), m_groupId(entry.sheet.groupId),
      m_chooseDirectory(chooseHostDirectory)
{
    setObjectName(QStringLiteral("entrySheet"));
    setWindowTitle(entry.caption);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(generalPage(), QStringLiteral("General"));
    tabs->addTab(securityPage(), QStringLiteral("Security"));
    m_description = new QPlainTextEdit(entry.sheet.description);
    m_description->setObjectName(QStringLiteral("entryDescription"));
    tabs->addTab(m_description, QStringLiteral("Description"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(okCancel(this));
}

QWidget* CEntrySheetDialog::generalPage()
{
    // The entry kind comes from comparing the displayed type string. Any other type, such as a
    // plain file, keeps name and title editable but disables path and browse.
    const bool root = m_entry.type == QStringLiteral("Root Directory");
    const bool link = m_entry.type == QStringLiteral("Link");
    const bool directory = m_entry.type == QStringLiteral("Directory");
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Type:"), new QLabel(m_entry.type));
    m_name = new QLineEdit(m_entry.sheet.name);
    m_name->setObjectName(QStringLiteral("entryName"));
    m_name->setEnabled(!root);
    form->addRow(QStringLiteral("&Name"), m_name);
    m_title = new QLineEdit(m_entry.sheet.title);
    m_title->setObjectName(QStringLiteral("entryTitle"));
    // The title is capped at kTitleChars as the user types.
    m_title->setMaxLength(admin::CEntryAdmin::kTitleChars);
    m_title->setEnabled(!root);
    form->addRow(QStringLiteral("Short &Description"), m_title);

    // A link shows its target here, read-only, under a "Link to:" caption. Only a Directory can
    // edit its path or browse.
    m_path = new QLineEdit(link ? m_entry.linkTarget : m_entry.sheet.path);
    m_path->setObjectName(QStringLiteral("entryPath"));
    m_path->setEnabled(directory);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("entryBrowse"));
    browse->setEnabled(directory);
    connect(browse, &QPushButton::clicked, this, &CEntrySheetDialog::browse);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);
    auto* pathLabel = new QLabel(link ? QStringLiteral("Link to:") : QStringLiteral("&Path"));
    pathLabel->setBuddy(m_path);
    form->addRow(pathLabel, pathRow);

    form->addRow(QStringLiteral("Size:"), new QLabel(QString::number(m_entry.size)));
    form->addRow(QStringLiteral("Last Write:"), new QLabel(longTime(m_entry.modified)));
    form->addRow(QStringLiteral("Creation:"), new QLabel(longTime(m_entry.created)));
    form->addRow(QStringLiteral("Last Read:"), new QLabel(longTime(m_entry.lastRead)));
    form->addRow(QStringLiteral("Downloads:"), new QLabel(QString::number(m_entry.downloads)));
    return page;
}

QWidget* CEntrySheetDialog::securityPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    const bool root = m_entry.type == QStringLiteral("Root Directory");
    // The root has no name of its own, so "/" is shown for it.
    layout->addWidget(new QLabel(root ? QStringLiteral("/") : m_entry.sheet.name));

    auto* owners = new QFormLayout;
    m_owner = new QLabel(m_entry.ownerLogin);
    m_owner->setObjectName(QStringLiteral("entryOwner"));
    auto* userButton = new QPushButton(QStringLiteral("&User..."));
    userButton->setObjectName(QStringLiteral("entryChooseUser"));
    connect(userButton, &QPushButton::clicked, this, &CEntrySheetDialog::chooseOwner);
    // Each button serves as its row's label, and the row's value is the current login or group
    // name.
    owners->addRow(userButton, m_owner);
    m_group = new QLabel(m_entry.groupName);
    m_group->setObjectName(QStringLiteral("entryGroup"));
    auto* groupButton = new QPushButton(QStringLiteral("&Group..."));
    groupButton->setObjectName(QStringLiteral("entryChooseGroup"));
    connect(groupButton, &QPushButton::clicked, this, &CEntrySheetDialog::chooseGroup);
    owners->addRow(groupButton, m_group);
    layout->addLayout(owners);

    auto* access = new QHBoxLayout;
    for (int who = 0; who < 3; ++who) {
        auto* box = new QGroupBox(QString::fromLatin1(kAccessTitles[who]));
        auto* bits = new QVBoxLayout(box);
        for (int bit = 0; bit < 3; ++bit) {
            // For example, who=1 (group) and bit=1 (write) give index 4, which is named entryBit4.
            const size_t at = static_cast<size_t>(who * 3 + bit);
            m_bits[at] = new QCheckBox(QString::fromLatin1(kBitTitles[bit]));
            m_bits[at]->setObjectName(QStringLiteral("entryBit%1").arg(at));
            m_bits[at]->setChecked(m_entry.sheet.bits[at]);
            bits->addWidget(m_bits[at]);
        }
        access->addWidget(box);
    }
    layout->addLayout(access);
    layout->addStretch();
    return page;
}

void CEntrySheetDialog::chooseOwner()
{
    // Cancelling the picker leaves both the id and the label as they were.
    if (const auto id = selectFrom(QStringLiteral("Select User"), m_users, this)) {
        m_userId = *id;
        // If the id is not in m_users, the label keeps its current text while m_userId still
        // changes.
        m_owner->setText(textOf(m_users, *id, m_owner->text()));
    }
}

void CEntrySheetDialog::chooseGroup()
{
    if (const auto id = selectFrom(QStringLiteral("Select Group"), m_groups, this)) {
        m_groupId = *id;
        m_group->setText(textOf(m_groups, *id, m_group->text()));
    }
}

QString CEntrySheetDialog::nameForPath(const QString& hostPath)
{
    // For example, "/srv/files/" is cleaned to "/srv/files" and yields "files". An empty name or
    // "/" becomes "Root".
    const QString name = QDir(QDir::cleanPath(hostPath)).dirName();
    // The host's root has no name of its own.
    return name.isEmpty() || name == QStringLiteral("/") ? QStringLiteral("Root") : name;
}

void CEntrySheetDialog::browse()
{
    const QString chosen = m_chooseDirectory(this);
    // The folder dialog returns an empty string when cancelled, which leaves path and name
    // untouched.
    if (chosen.isEmpty())
        return;
    m_path->setText(chosen);
    // The derived name replaces whatever the user had typed in the Name field.
    m_name->setText(nameForPath(chosen));
}

admin::EntrySheet CEntrySheetDialog::sheet() const
{
    admin::EntrySheet sheet = m_entry.sheet;
    sheet.name = m_name->text();
    sheet.title = m_title->text();
    // Only a Directory writes its path. A link's target shown in m_path never reaches sheet.path.
    if (m_entry.type == QStringLiteral("Directory"))
        sheet.path = m_path->text();
    sheet.description = m_description->toPlainText();
    sheet.userId = m_userId;
    sheet.groupId = m_groupId;
    // Bits are copied by the same who*3+bit index they were shown with.
    for (size_t at = 0; at < m_bits.size(); ++at)
        sheet.bits[at] = m_bits[at]->isChecked();
    return sheet;
}

std::optional<qint32> selectFrom(const QString& title, const std::vector<Choice>& choices,
                                 QWidget* parent)
{
    // The dialog lives on the stack, so the list and buttons are destroyed with it when this
    // returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("selectDialog"));
    dialog.setWindowTitle(title);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("selectList"));
    for (const Choice& choice : choices) {
        auto* item = new QListWidgetItem(choice.text, list);
        // The id travels in Qt::UserRole, so duplicate texts still return their own ids.
        item->setData(Qt::UserRole, choice.id);
    }
    // A double-click accepts with the clicked item as current.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(okCancel(&dialog));
    // This returns nullopt on Cancel, and also on OK with nothing selected, which is always the
    // case for an empty choice list.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return std::nullopt;
    return list->currentItem()->data(Qt::UserRole).toInt();
}

CSecuritySettingsDialog::CSecuritySettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("securitySettings"));
    setWindowTitle(QStringLiteral("Security Settings"));
    const char* const who[] = {"&User", "&Group", "&Other"};
    const char* const bitTitles[] = {"Read", "Write", "Execute"};
    auto* boxes = new QHBoxLayout;
    for (int w = 0; w < 3; ++w) {
        auto* box = new QGroupBox(QString::fromLatin1(who[w]));
        auto* column = new QVBoxLayout(box);
        for (int bit = 0; bit < 3; ++bit) {
            const size_t at = static_cast<size_t>(w * 3 + bit);
            m_bits[at] = new QCheckBox(QString::fromLatin1(bitTitles[bit]));
            m_bits[at]->setObjectName(QStringLiteral("securityBit%1").arg(at));
            // Every bit starts partially checked, which choices() maps to Keep. This is the grey
            // state the note below refers to.
            m_bits[at]->setTristate(true);
            m_bits[at]->setCheckState(Qt::PartiallyChecked);
            column->addWidget(m_bits[at]);
        }
        boxes->addWidget(box);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(
        new QLabel(QStringLiteral("Note: Grayed security settings will remain unchanged.")));
    layout->addWidget(okCancel(this));
}

admin::BitChoices CSecuritySettingsDialog::choices() const
{
    admin::BitChoices choices{};
    // Checked maps to On and Unchecked to Off. Any other state, meaning partially checked, maps to
    // Keep, so a bit the user never touches is left unchanged.
    for (size_t at = 0; at < m_bits.size(); ++at) {
        switch (m_bits[at]->checkState()) {
        case Qt::Checked:
            choices[at] = admin::BitChoice::On;
            break;
        case Qt::Unchecked:
            choices[at] = admin::BitChoice::Off;
            break;
        default:
            choices[at] = admin::BitChoice::Keep;
            break;
        }
    }
    return choices;
}

} // namespace wharfside::console
