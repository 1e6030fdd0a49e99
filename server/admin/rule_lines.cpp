#include "rule_lines.h"

#include "account_store.h"
#include "prompter.h"
#include "records.h"
#include "unit_of_work.h"

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

// Digits only, at least one, value 0 to 255; leading zeros allowed.
std::optional<int> octetNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 255)
            return std::nullopt;
    }
    return value;
}

std::optional<OctetRange> octetPart(QStringView part)
{
    if (part == u"*")
        return OctetRange{0, 255};
    const qsizetype dash = part.indexOf(u'-');
    if (dash < 0) {
        const auto n = octetNumber(part);
        return n ? std::optional<OctetRange>(OctetRange{*n, *n}) : std::nullopt;
    }
    const auto low = octetNumber(part.left(dash));
    const auto high = octetNumber(part.mid(dash + 1));
    if (!low || !high || *low >= *high)
        return std::nullopt;
    return OctetRange{*low, *high};
}

} // namespace

std::optional<AddressPattern> parseAddressPattern(const QString& text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    AddressPattern pattern;
    for (int i = 0; i < 4; ++i) {
        const auto range = octetPart(parts[i]);
        if (!range)
            return std::nullopt;
        pattern[static_cast<size_t>(i)] = *range;
    }
    return pattern;
}

QString formatAddressPattern(const AddressPattern& pattern)
{
    QStringList parts;
    for (const OctetRange& r : pattern) {
        if (r.low == 0 && r.high == 255)
            parts << QStringLiteral("*");
        else if (r.low == r.high)
            parts << QString::number(r.low);
        else
            parts << QStringLiteral("%1-%2").arg(r.low).arg(r.high);
    }
    return parts.join(u'.');
}

void CRuleList::load(CDatabase& db, qint32 domainId)
{
    m_lines.clear();
    CAccountStore(db).forEachRuleOf(domainId, [&](const CDBBlock& rows) {
        const AddressPattern pattern{
            OctetRange{rows.m_IP1Lo, rows.m_IP1Hi}, OctetRange{rows.m_IP2Lo, rows.m_IP2Hi},
            OctetRange{rows.m_IP3Lo, rows.m_IP3Hi}, OctetRange{rows.m_IP4Lo, rows.m_IP4Hi}};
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
            row.m_Allow = line.startsWith(u'A');
            const AddressPattern& p = *pattern;
            row.m_IP1Lo = p[0].low, row.m_IP1Hi = p[0].high;
            row.m_IP2Lo = p[1].low, row.m_IP2Hi = p[1].high;
            row.m_IP3Lo = p[2].low, row.m_IP3Hi = p[2].high;
            row.m_IP4Lo = p[3].low, row.m_IP4Hi = p[3].high;
            row.update();
        }
    });
}

} // namespace wharfside::admin
