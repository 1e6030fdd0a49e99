#include "address_rules.h"

#include "records.h"

#include <array>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// Reads a number, skips its digits and exactly one following character, four times.
std::array<int, 4> octets(const QString& address)
{
    std::array<int, 4> out{};
    qsizetype pos = 0;
    for (int& octet : out) {
        int value = 0;
        while (pos < address.size() && address[pos].isDigit())
            value = value * 10 + address[pos++].digitValue();
        octet = value;
        ++pos;
    }
    return out;
}

} // namespace

DomainChoice chooseDomain(CDatabase& db, const QString& localAddress)
{
    CDBHome home(db);
    home.setFilter(QStringLiteral("ip=?"), {localAddress});
    home.open();
    if (home.isEOF()) {
        home.setFilter(QStringLiteral("name='Default'"));
        home.requery();
    }
    if (home.isEOF())
        return {};
    return {home.m_ID, home.m_Name};
}

bool isBlocked(CDatabase& db, qint32 domainId, const QString& peerAddress)
{
    const auto [a, b, c, d] = octets(peerAddress);
    CDBBlock rules(db);
    rules.setFilter(QStringLiteral("domain=?"), {domainId});
    rules.setSort(QStringLiteral("sequence"));
    rules.open();
    for (; !rules.isEOF(); rules.moveNext()) {
        if (rules.m_IP1Lo <= a && a <= rules.m_IP1Hi && rules.m_IP2Lo <= b && b <= rules.m_IP2Hi &&
            rules.m_IP3Lo <= c && c <= rules.m_IP3Hi && rules.m_IP4Lo <= d && d <= rules.m_IP4Hi)
            return !rules.m_Allow;
    }
    return false;
}

} // namespace wharfside::engine
