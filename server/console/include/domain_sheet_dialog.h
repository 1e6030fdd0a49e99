#pragma once

#include "domain_admin.h"

#include <QDialog>

#include <array>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

class CRulePage;

// The domain sheet: "General", "MOTD", "Text Index", "HTML Index" and "Blocking" for a
// stored domain or a new one, captioned with the name it opened with. A page is made
// when it is first shown, and only a page that was shown hands back its values: an
// unopened "Blocking" leaves the domain's rules as they are.
//
// OK hands what the sheet gathered to the domain service; when the service refuses
// (its message has been shown), the sheet stays open to be corrected.
class CDomainSheetDialog : public QDialog {
    Q_OBJECT
public:
    // Stores the texts, and the rules when "Blocking" was shown (null otherwise); false
    // when refused.
    using Store = std::function<bool(const admin::DomainTexts&, const admin::CRuleList*)>;

    // domainId 0 is a new domain, whose rule page starts empty.
    CDomainSheetDialog(const admin::DomainTexts& texts, qint32 domainId, data::CDatabase& db,
                       data::IPrompter& prompter, Store store, QWidget* parent = nullptr);

    admin::DomainTexts texts() const;
    // The "Blocking" page; null until it has been shown.
    CRulePage* rulePage() const { return m_rulePage; }
    QTabWidget* pages() const { return m_pages; }

    void accept() override;

private:
    enum Page { General, Motd, TextIndex, HtmlIndex, Blocking, PageCount };
    void showPage(int index);
    void buildGeneral(QWidget* page);
    void buildMotd(QWidget* page);
    void buildTextIndex(QWidget* page);
    void buildHtmlIndex(QWidget* page);

    admin::DomainTexts m_opened;
    qint32 m_domainId;
    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
    Store m_store;
    QTabWidget* m_pages = nullptr;
    std::array<bool, PageCount> m_built{};
    QLineEdit* m_name = nullptr;
    QLineEdit* m_ip = nullptr;
    QPlainTextEdit* m_motd = nullptr;
    QPlainTextEdit* m_textHeader = nullptr;
    QPlainTextEdit* m_textFooter = nullptr;
    CRulePage* m_rulePage = nullptr;
};

} // namespace wharfside::console
