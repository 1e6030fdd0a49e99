/*
 * Holds a domain's address rules as editable text lines between load and save. load turns each
 * stored row's eight octet columns into "Allow" or "Block", a tab and the formatted pattern. admit
 * and block append lines whose pattern parses. remove, up and down edit the list in memory only.
 * Nothing reaches the database until save rewrites every rule row of the given domain from the
 * lines in one transaction.
 */
#include "rule_lines.h"

#include "account_store.h"
#include "prompter.h"
#include "records.h"
#include "unit_of_work.h"

namespace wharfside::admin {

using namespace wharfside::data;

void CRuleList::load(CDatabase& db, qint32 domainId)
{
    m_lines.clear();
    CAccountStore(db).forEachRuleOf(domainId, [&](const CDBBlock& rows) {
        const AddressPattern pattern =
            AddressPattern::fromColumns({rows.m_IP1Lo, rows.m_IP1Hi, rows.m_IP2Lo, rows.m_IP2Hi,
                                         rows.m_IP3Lo, rows.m_IP3Hi, rows.m_IP4Lo, rows.m_IP4Hi});
        // The row's Allow flag picks the word; the text after the tab is the pattern formatted
        // from the columns, not any text once typed.
        m_lines << (rows.m_Allow ? QStringLiteral("Allow") : QStringLiteral("Block")) + u'\t' +
                       formatAddressPattern(pattern);
    });
}

bool CRuleList::append(const QString& word, const QString& pattern)
{
    if (!parseAddressPattern(pattern)) {
        m_prompter.showMessage(invalidFormat());
        return false;
    }
    // The pattern is kept as typed; it was only checked to parse, and save parses it again.
    m_lines << word + u'\t' + pattern;
    return true;
}

bool CRuleList::remove(qsizetype index)
{
    if (index < 0 || index >= m_lines.size())
        return false;
    m_lines.removeAt(index);
    return true;
}

bool CRuleList::up(qsizetype index)
{
    if (index <= 0 || index >= m_lines.size())
        return false;
    m_lines.swapItemsAt(index, index - 1);
    return true;
}

bool CRuleList::down(qsizetype index)
{
    // The last line has nothing below it: with 3 lines, down(2) is refused because 3 >= 3.
    if (index < 0 || index + 1 >= m_lines.size())
        return false;
    m_lines.swapItemsAt(index, index + 1);
    return true;
}

void CRuleList::save(CDatabase& db, qint32 domainId) const
{
    // The list is replaced whole: a failure on the way leaves the old one.
    inOneTransaction(db, [&](CDatabase& work) {
        CAccountStore(work).deleteRulesOf(domainId);
        CDBBlock row(work);
        qint32 sequence = 0;
        for (const QString& line : m_lines) {
            const qsizetype tab = line.indexOf(u'\t');
            const std::optional<AddressPattern> pattern = parseAddressPattern(line.mid(tab + 1));
            if (!pattern)
                continue; // every line was checked when it was added or read
            row.addNew();
            row.m_Domain = domainId;
            row.m_Sequence = ++sequence;
            // "Allow" and "Admit" both start with A, so both store as allowing rows; "Block"
            // stores as blocking.
            row.m_Allow = line.startsWith(u'A');
            const data::RuleColumns c = pattern->columns();
            row.m_IP1Lo = c[0], row.m_IP1Hi = c[1], row.m_IP2Lo = c[2], row.m_IP2Hi = c[3];
            row.m_IP3Lo = c[4], row.m_IP3Hi = c[5], row.m_IP4Lo = c[6], row.m_IP4Hi = c[7];
            row.update();
        }
    });
}

} // namespace wharfside::admin
