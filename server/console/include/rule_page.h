#pragma once

#include "rule_lines.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// The domain sheet's "Blocking" page: the domain's address rules, one line each in
// evaluation order, with the pattern box and the buttons that add, remove and move
// lines. The list and its checks are the rule list's; the page shows it.
class CRulePage : public QWidget {
    Q_OBJECT
public:
    // Reads the domain's rules; a new domain (ID 0) starts with none.
    CRulePage(data::CDatabase& db, qint32 domainId, data::IPrompter& prompter,
              QWidget* parent = nullptr);

    const admin::CRuleList& rules() const { return m_rules; }

    // What a button without a line to act on does; tests count instead.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

public slots:
    void admit();
    void block();
    void deleteLine();
    void up();
    void down();

private:
    void added(bool ok);
    void moved(bool ok, int selectAt);
    void showLines(int selectAt);
    int selectedRow() const;

    admin::CRuleList m_rules;
    std::function<void()> m_beep;
    QLineEdit* m_pattern = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace wharfside::console
