/*
 * Shows one domain's texts on a five-tab property sheet. On OK it hands the edited texts, plus the
 * blocking rules if that tab was opened, to a store callback. Each tab's widgets are created only
 * the first time the tab is shown, and m_built records which tabs exist. texts() therefore starts
 * from the values the sheet opened with and replaces only the fields whose page was built. The
 * dialog closes only when the store callback reports success; otherwise it stays open with the
 * edits intact.
 */
#include "domain_sheet_dialog.h"

#include "limited_text_edit.h"
#include "rule_page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace wharfside::console {

namespace {

// A several-line text under its label.
QPlainTextEdit* labelledText(QWidget* page, const char* objectName, const QString& label,
                             const QString& text)
{
    auto* edit = new QPlainTextEdit(text, page);
    edit->setObjectName(QString::fromLatin1(objectName));
    auto* caption = new QLabel(label, page);
    caption->setBuddy(edit);
    // This needs the page to have a layout already. Every sheet page gets a QVBoxLayout in the
    // constructor, so the caption and edit stack vertically.
    page->layout()->addWidget(caption);
    page->layout()->addWidget(edit);
    return edit;
}

} // namespace

CDomainSheetDialog::CDomainSheetDialog(const admin::DomainTexts& texts, qint32 domainId,
                                       data::CDatabase& db, data::IPrompter& prompter, Store store,
                                       QWidget* parent)
    : QDialog(parent), m_opened(texts), m_domainId(domainId), m_db(db), m_prompter(prompter),
      m_store(std::move(store))
{
    setObjectName(QStringLiteral("domainSheet"));
    // The title comes from the opened name and does not follow later edits to the Name field.
    setWindowTitle(texts.name);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("domainPages"));
    // The tab order must match the page indices General, Motd, TextIndex, HtmlIndex, Blocking,
    // because showPage switches on the tab index.
    for (const char* title : {"General", "MOTD", "Text Index", "HTML Index", "Blocking"}) {
        auto* page = new QWidget;
        new QVBoxLayout(page);
        m_pages->addTab(page, QString::fromLatin1(title));
    }
    // The pages are made as they are first shown: the sheet is sized for the largest,
    // the rule page, from the start, and every tab's title shows.
    m_pages->tabBar()->setUsesScrollButtons(false);
    const QFontMetrics metrics = fontMetrics();
    // Width is the larger of 72 average characters and the tab bar plus one line height. For
    // example, 7-pixel characters give 504, and a 400-pixel tab bar with 16-pixel lines gives 416,
    // so 504 is used.
    m_pages->setMinimumSize(std::max(metrics.averageCharWidth() * 72,
                                     m_pages->tabBar()->sizeHint().width() + metrics.height()),
                            metrics.lineSpacing() * 18);
    // The first tab is current from the start, so no currentChanged signal will build it. It is
    // built here, before the connection is made.
    showPage(General);
    connect(m_pages, &QTabWidget::currentChanged, this, &CDomainSheetDialog::showPage);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to this class's accept, which can refuse to close. Cancel goes straight to
    // QDialog::reject, so nothing is stored.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDomainSheetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
}

void CDomainSheetDialog::showPage(int index)
{
    // This returns for -1, which QTabWidget emits when no tab is current, and for pages already
    // built, so each page is built at most once.
    if (index < 0 || index >= PageCount || m_built[static_cast<size_t>(index)])
        return;
    m_built[static_cast<size_t>(index)] = true;
    QWidget* page = m_pages->widget(index);
    switch (index) {
    case General:
        buildGeneral(page);
        break;
    case Motd:
        buildMotd(page);
        break;
    case TextIndex:
        buildTextIndex(page);
        break;
    case HtmlIndex:
        buildHtmlIndex(page);
        break;
    case Blocking:
        // The rule page exists only after the Blocking tab is shown, so m_rulePage stays null
        // until then.
        m_rulePage = new CRulePage(m_db, m_domainId, m_prompter, page);
        // With zero margins the rule page fills the tab edge to edge.
        page->layout()->setContentsMargins(0, 0, 0, 0);
        page->layout()->addWidget(m_rulePage);
        break;
    }
}

void CDomainSheetDialog::buildGeneral(QWidget* page)
{
    auto* form = new QFormLayout;
    m_name = new QLineEdit(m_opened.name, page);
    m_name->setObjectName(QStringLiteral("domainName"));
    form->addRow(QStringLiteral("&Name"), m_name);
    m_ip = new QLineEdit(m_opened.ip, page);
    m_ip->setObjectName(QStringLiteral("domainIp"));
    form->addRow(QStringLiteral("&IP Address"), m_ip);
    // The cast relies on the constructor having given every page a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addStretch();
}

void CDomainSheetDialog::buildMotd(QWidget* page)
{
    m_motd = labelledText(page, "domainMotd", QStringLiteral("&Message of the Day"), m_opened.motd);
}

void CDomainSheetDialog::buildTextIndex(QWidget* page)
{
    m_textHeader =
        labelledText(page, "domainTextHeader", QStringLiteral("&Header for text based indexes"),
                     m_opened.textHeader);
    m_textFooter =
        labelledText(page, "domainTextFooter", QStringLiteral("&Footer for text based indexes"),
                     m_opened.textFooter);
    // Header and footer get the same kIndexTextChars limit through refuseTextPast.
    refuseTextPast(m_textHeader, admin::CDomainAdmin::kIndexTextChars);
    refuseTextPast(m_textFooter, admin::CDomainAdmin::kIndexTextChars);
}

void CDomainSheetDialog::buildHtmlIndex(QWidget* page)
{
    // No index builder writes HTML indexes, so no column keeps these texts: the fields
    // are shown for the page's shape and say so rather than take text that is lost.
    for (const auto& [name, label] :
         {std::pair{"domainHtmlHeader", "Header for HTML based indexes"},
          std::pair{"domainHtmlFooter", "Footer for HTML based indexes"}}) {
        // The fields start empty and disabled, so they never hold text that texts() would have to
        // return.
        QPlainTextEdit* edit = labelledText(page, name, QString::fromLatin1(label), {});
        edit->setEnabled(false);
    }
    auto* note = new QLabel(
        QStringLiteral("HTML indexes are not built: only text based indexes use a header and "
                       "footer."),
        page);
    note->setObjectName(QStringLiteral("domainHtmlNote"));
    note->setWordWrap(true);
    page->layout()->addWidget(note);
}

admin::DomainTexts CDomainSheetDialog::texts() const
{
    // Pages never opened keep their opened values, because their widgets do not exist.
    admin::DomainTexts texts = m_opened;
    if (m_built[General]) {
        texts.name = m_name->text();
        texts.ip = m_ip->text();
    }
    if (m_built[Motd])
        texts.motd = m_motd->toPlainText();
    if (m_built[TextIndex]) {
        texts.textHeader = m_textHeader->toPlainText();
        texts.textFooter = m_textFooter->toPlainText();
    }
    return texts;
}

void CDomainSheetDialog::accept()
{
    // A null rules pointer tells the store that the Blocking tab was never opened. A false result
    // keeps the sheet open.
    if (m_store(texts(), m_rulePage ? &m_rulePage->rules() : nullptr))
        QDialog::accept();
}

} // namespace wharfside::console
