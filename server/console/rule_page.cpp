/*
 * Edits a domain's ordered rule lines, which are held in m_rules. The left side has a pattern box
 * with Admit and Block buttons, and the right side has the list with Delete, Up and Down. Each
 * button passes the typed pattern or the selected row to m_rules. On success the page rebuilds the
 * list from m_rules.lines() and reselects a row; a failed delete or move beeps instead. With a
 * domain id of 0 nothing is loaded and the list starts empty.
 */
#include "rule_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace wharfside::console {

namespace {

// Creates a page button connected to a CRulePage slot. autoDefault is turned off so the button
// does not become a dialog's default just by getting focus.
QPushButton* button(const char* objectName, const QString& text, QWidget* page,
                    void (CRulePage::*slot)(), CRulePage* target)
{
    auto* pushButton = new QPushButton(text, page);
    pushButton->setObjectName(QString::fromLatin1(objectName));
    pushButton->setAutoDefault(false);
    QObject::connect(pushButton, &QPushButton::clicked, target, slot);
    return pushButton;
}

} // namespace

CRulePage::CRulePage(data::CDatabase& db, qint32 domainId, data::IPrompter& prompter,
                     QWidget* parent)
    : QWidget(parent), m_rules(prompter), m_beep([] { QApplication::beep(); })
{
    setObjectName(QStringLiteral("rulePage"));
    if (domainId != 0)
        m_rules.load(db, domainId);

    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("rulePattern"));
    auto* patternLabel = new QLabel(QStringLiteral("&IP"), this);
    patternLabel->setBuddy(m_pattern);
    auto* left = new QVBoxLayout;
    left->addWidget(patternLabel);
    left->addWidget(m_pattern);
    for (const char* note : {"* = Any value", "nnn = Exact value", "nnn-nnn = Range"})
        left->addWidget(new QLabel(QString::fromLatin1(note), this));
    left->addStretch();

    auto* middle = new QVBoxLayout;
    // A spacer as tall as the IP label lines the Admit button up with the pattern box.
    middle->addSpacing(patternLabel->sizeHint().height());
    middle->addWidget(
        button("ruleAdmit", QStringLiteral("&Admit-->"), this, &CRulePage::admit, this));
    middle->addWidget(
        button("ruleBlock", QStringLiteral("&Block-->"), this, &CRulePage::block, this));
    middle->addStretch();

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ruleList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* moves = new QHBoxLayout;
    moves->addWidget(
        button("ruleDelete", QStringLiteral("&Delete"), this, &CRulePage::deleteLine, this));
    moves->addWidget(button("ruleUp", QStringLiteral("&Up"), this, &CRulePage::up, this));
    moves->addWidget(button("ruleDown", QStringLiteral("&Down"), this, &CRulePage::down, this));
    auto* right = new QVBoxLayout;
    right->addWidget(m_list, 1);
    right->addLayout(moves);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(middle);
    layout->addLayout(right, 1);
    // Passing -1 fills the list without selecting any row.
    showLines(-1);
}

int CRulePage::selectedRow() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // A current item that is not selected counts as no selection, which gives -1.
    return item && item->isSelected() ? m_list->row(item) : -1;
}

void CRulePage::showLines(int selectAt)
{
    // The list is rebuilt from scratch each time, so its rows always match the indexes m_rules
    // uses.
    m_list->clear();
    m_list->addItems(m_rules.lines());
    if (selectAt >= 0)
        m_list->setCurrentRow(selectAt);
}

void CRulePage::added(bool ok)
{
    // A refused pattern stays in the box to be corrected.
    if (!ok)
        return;
    m_pattern->clear();
    // The previously selected row index is selected again after the add, or no row if none was
    // selected.
    showLines(selectedRow());
}

void CRulePage::admit()
{
    added(m_rules.admit(m_pattern->text()));
}

void CRulePage::block()
{
    added(m_rules.block(m_pattern->text()));
}

void CRulePage::moved(bool ok, int selectAt)
{
    if (!ok) {
        m_beep();
        return;
    }
    showLines(selectAt);
}

void CRulePage::deleteLine()
{
    const int row = selectedRow();
    // row is -1 when nothing is selected. m_rules.remove gets it as is, and a false result makes
    // the page beep.
    moved(m_rules.remove(row), -1);
}

void CRulePage::up()
{
    const int row = selectedRow();
    // The selection follows the moved line. For example, moving row 3 up selects row 2, and moving
    // row 3 down selects row 4.
    moved(m_rules.up(row), row - 1);
}

void CRulePage::down()
{
    const int row = selectedRow();
    moved(m_rules.down(row), row + 1);
}

} // namespace wharfside::console
