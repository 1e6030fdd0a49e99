/*
 * Builds the group settings sheet: a General tab with the name, comment and default transfer
 * rates, and a SITE Commands tab with one checkable row per command and its help text below. The
 * constructor fills both tabs from the sheet it was given. accept() parses the typed values and
 * gathers the checked command IDs only if the SITE tab was ever shown. It then lets the group
 * service check the sheet, and stores it in m_result only when that check passes, so a refused
 * sheet stays open.
 */
#include "group_sheet_dialog.h"

#include "field_rules.h"
#include "prompter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace wharfside::console {

namespace {

// The role that carries each list row's help text; Qt::UserRole already carries the command ID.
constexpr int kHelpRole = Qt::UserRole + 1;

// Gives the edit an object name so it can be found by name later.
QLineEdit* field(const char* objectName, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(objectName));
    return edit;
}

QLabel* buddyLabel(const char* text, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(buddy);
    return label;
}

} // namespace

// m_result starts as the incoming sheet, so a cancelled dialog hands back the values it opened
// with.
CGroupSheetDialog::CGroupSheetDialog(const admin::GroupSheet& sheet,
                                     std::vector<admin::SiteCommand> commands,
                                     std::vector<qint32> rights, const admin::CGroupAdmin& groups,
                                     data::IPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_initial(sheet), m_result(sheet), m_commands(std::move(commands)),
      m_rights(std::move(rights)), m_groups(groups), m_prompter(prompter)
{
    setObjectName(QStringLiteral("groupSheet"));
    setWindowTitle(QStringLiteral("Group Settings"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("groupPages"));
    m_tabs->setUsesScrollButtons(false);
    m_tabs->addTab(generalPage(), QStringLiteral("  General  "));
    // The SITE tab's index is captured so the handler can recognise it; m_siteShown only turns
    // true once the operator switches to that tab.
    const int site = m_tabs->addTab(sitePage(), QStringLiteral("SITE Commands"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, site](int shown) {
        if (shown == site)
            m_siteShown = true;
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to this class's accept(), which may refuse and keep the dialog open; Cancel closes
    // it at once.
    connect(buttons, &QDialogButtonBox::accepted, this, &CGroupSheetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

QWidget* CGroupSheetDialog::generalPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    m_name = field("groupName", m_initial.name);
    // The edits cap input at the group service's limits, so over-long names cannot be typed at
    // all.
    m_name->setMaxLength(admin::CGroupAdmin::kNameChars);
    form->addRow(buddyLabel("&Name", m_name), m_name);
    m_comment = field("groupComment", m_initial.comment);
    m_comment->setMaxLength(admin::CGroupAdmin::kCommentChars);
    form->addRow(buddyLabel("&Comments", m_comment), m_comment);
    layout->addLayout(form);

    // The members' transfer speeds where a member has none of its own.
    auto* rates = new QGroupBox(QStringLiteral("Transfer Rates (KiB/s, 0: none)"));
    auto* ratesForm = new QFormLayout(rates);
    m_downloadRate = field("groupDownloadRate", QString::number(m_initial.downloadRate));
    ratesForm->addRow(buddyLabel("Do&wnload Rate", m_downloadRate), m_downloadRate);
    m_uploadRate = field("groupUploadRate", QString::number(m_initial.uploadRate));
    ratesForm->addRow(buddyLabel("U&pload Rate", m_uploadRate), m_uploadRate);
    layout->addWidget(rates);
    layout->addStretch();
    return page;
}

QWidget* CGroupSheetDialog::sitePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_siteList = new QListWidget;
    m_siteList->setObjectName(QStringLiteral("groupSiteList"));
    for (const admin::SiteCommand& command : m_commands) {
        auto* item = new QListWidgetItem(command.name, m_siteList);
        item->setData(Qt::UserRole, command.id);
        item->setData(kHelpRole, command.help);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A command is checked when its ID appears in m_rights; IDs there that match no command
        // are ignored.
        const bool marked =
            std::find(m_rights.begin(), m_rights.end(), command.id) != m_rights.end();
        item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
    }
    // Sorting orders the rows by name rather than command order; accept() reads IDs from each
    // row's data, so the order does not matter.
    m_siteList->sortItems();
    layout->addWidget(m_siteList, 2);
    m_help = new QPlainTextEdit;
    m_help->setObjectName(QStringLiteral("groupSiteHelp"));
    m_help->setReadOnly(true);
    layout->addWidget(m_help, 1);
    // Connected before the first row is selected, so the first command's help text shows at once.
    connect(m_siteList, &QListWidget::currentItemChanged, this, &CGroupSheetDialog::showHelp);
    if (m_siteList->count() > 0)
        m_siteList->setCurrentRow(0);
    return page;
}

void CGroupSheetDialog::showHelp()
{
    const QListWidgetItem* current = m_siteList->currentItem();
    // With no current item, for example an empty list, the help pane is cleared.
    m_help->setPlainText(current ? current->data(kHelpRole).toString() : QString());
}

void CGroupSheetDialog::accept()
{
    admin::GroupSheet typed = m_initial;
    typed.name = m_name->text();
    typed.comment = m_comment->text();
    // Download is checked before upload, so a bad download rate gets focus first.
    const std::pair<QLineEdit*, qint64*> numbers[] = {{m_downloadRate, &typed.downloadRate},
                                                      {m_uploadRate, &typed.uploadRate}};
    for (const auto& [edit, value] : numbers) {
        const std::optional<qint64> number = admin::fields::integer(edit->text(), m_prompter);
        // The parse has already told the operator what was wrong through the prompter; focus moves
        // to the field and the dialog stays open.
        if (!number) {
            edit->setFocus();
            return;
        }
        *value = *number;
    }
    // Rights are read only if the tab was ever shown. Otherwise siteRights is cleared to "no
    // value", which differs from a shown list with nothing checked (an empty vector).
    if (m_siteShown) {
        std::vector<qint32> marked;
        for (int row = 0; row < m_siteList->count(); ++row)
            if (m_siteList->item(row)->checkState() == Qt::Checked)
                marked.push_back(m_siteList->item(row)->data(Qt::UserRole).toInt());
        typed.siteRights = std::move(marked);
    } else {
        typed.siteRights.reset();
    }
    // On refusal m_result keeps its previous value.
    if (!m_groups.checkSheet(typed))
        return; // shown; the sheet stays open
    m_result = std::move(typed);
    QDialog::accept();
}

} // namespace wharfside::console
