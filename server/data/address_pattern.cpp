/*
 * Parses, matches, stores and prints the address patterns of access rules. An IPv4 pattern is four
 * octet ranges, an IPv6 pattern eight groups that are each a fixed value or a wildcard.
 * parseAddressPattern builds one from text, formatAddressPattern turns it back, and columns and
 * fromColumns map it to the eight integer columns of a rule row. matches first turns the peer
 * address into canonical text, so IPv4-mapped IPv6 peers are tested as IPv4.
 */
#include "address_pattern.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace wharfside::data {

namespace {

// Marks a wildcard group, both from groupPart and in stored columns.
constexpr qint32 kAnyGroup = -1;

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
    // A range needs low below high: 10-20 gives 10 to 20, while 20-10 and 5-5 are rejected; a part
    // with a second dash fails because its high side is not a number.
    if (!low || !high || *low >= *high)
        return std::nullopt;
    return OctetRange{*low, *high};
}

std::optional<AddressPattern> ipv4Pattern(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    // Exactly four dot-separated parts, so 10.0.* is rejected; each part is *, a number or a
    // range.
    if (parts.size() != 4)
        return std::nullopt;
    AddressPattern pattern;
    for (int i = 0; i < 4; ++i) {
        const auto range = octetPart(parts[i]);
        if (!range)
            return std::nullopt;
        pattern.octets[static_cast<size_t>(i)] = *range;
    }
    return pattern;
}

// "*" (kAnyGroup) or one to four hex digits; -2 when it is neither.
qint32 groupPart(QStringView part)
{
    constexpr qint32 kNoGroup = -2;
    if (part == u"*")
        return kAnyGroup;
    if (part.isEmpty() || part.size() > 4)
        return kNoGroup;
    qint32 value = 0;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return kNoGroup;
        // Four hex digits at most, so the value never exceeds 0xffff.
        value = value * 16 + digit;
    }
    return value;
}

std::optional<std::vector<GroupPattern>> groupList(QStringView text)
{
    std::vector<GroupPattern> groups;
    // Empty text yields no groups, which covers a :: at the start or end of the pattern.
    if (text.isEmpty())
        return groups;
    for (const QStringView part : text.split(u':')) {
        const qint32 group = groupPart(part);
        if (group == kAnyGroup)
            groups.emplace_back();
        else if (group >= 0)
            groups.emplace_back(static_cast<quint16>(group));
        else
            return std::nullopt;
    }
    return groups;
}

std::optional<AddressPattern> ipv6Pattern(QStringView text)
{
    std::array<GroupPattern, 8> groups{};
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0) {
        const auto all = groupList(text);
        if (!all || all->size() != 8)
            return std::nullopt;
        std::copy(all->begin(), all->end(), groups.begin());
    } else {
        const QStringView tail = text.mid(gap + 2);
        if (tail.contains(u"::"))
            return std::nullopt;
        const auto before = groupList(text.left(gap));
        const auto after = groupList(tail);
        // The :: must stand for at least one zero group, so the groups on both sides total seven
        // at most.
        if (!before || !after || before->size() + after->size() > 7)
            return std::nullopt;
        // Fill with zeros, then place the groups before :: at the start and those after it at the
        // end. Example: fe80::* gives fe80, six zero groups, then a wildcard.
        groups.fill(GroupPattern{0});
        std::copy(before->begin(), before->end(), groups.begin());
        std::copy(after->begin(), after->end(), groups.end() - after->size());
    }
    // ::ffff:0:0/96 would never match: those clients are their IPv4 address.
    const bool mapped = std::all_of(groups.begin(), groups.begin() + 5,
                                    [](const GroupPattern& g) { return g && *g == 0; }) &&
                        groups[5] && *groups[5] == 0xffff;
    if (mapped)
        return std::nullopt;
    AddressPattern pattern;
    pattern.groups = groups;
    return pattern;
}

// The sixteen bytes of an IPv6 address, or nothing.
std::optional<in6_addr> ipv6Bytes(const QString& address)
{
    in6_addr bytes{};
    if (::inet_pton(AF_INET6, address.toLatin1().constData(), &bytes) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<std::array<int, 4>> ipv4Octets(const QString& address)
{
    in_addr bytes{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &bytes) != 1)
        return std::nullopt;
    // s_addr holds the address in network byte order, so its bytes in memory are the four octets
    // as written.
    const auto* b = reinterpret_cast<const unsigned char*>(&bytes.s_addr);
    return std::array<int, 4>{b[0], b[1], b[2], b[3]};
}

} // namespace

bool AddressPattern::matchesEverything() const
{
    return !isIPv6() && std::all_of(octets.begin(), octets.end(), [](const OctetRange& r) {
        return r == OctetRange{0, 255};
    });
}

bool AddressPattern::matches(const QString& address) const
{
    // A pattern of four full ranges matches any peer, IPv6 or even text that is no address.
    if (matchesEverything())
        return true;
    const QString canonical = canonicalAddress(address);
    if (!isIPv6()) {
        const auto bytes = ipv4Octets(canonical);
        if (!bytes)
            return false;
        for (size_t i = 0; i < 4; ++i)
            if ((*bytes)[i] < octets[i].low || (*bytes)[i] > octets[i].high)
                return false;
        return true;
    }
    const auto bytes = ipv6Bytes(canonical);
    if (!bytes)
        return false; // an IPv4 client, or no address at all
    for (size_t i = 0; i < 8; ++i) {
        const quint16 value =
            static_cast<quint16>(bytes->s6_addr[2 * i] << 8 | bytes->s6_addr[2 * i + 1]);
        // Wildcard groups accept any value; fixed groups must equal the address group read
        // big-endian from two bytes.
        if ((*groups)[i] && *(*groups)[i] != value)
            return false;
    }
    return true;
}

RuleColumns AddressPattern::columns() const
{
    RuleColumns out{};
    for (size_t i = 0; i < 8; ++i) {
        if (isIPv6()) {
            const GroupPattern& g = (*groups)[i];
            // IPv6 columns are always negative: a wildcard is -1 and a group g is -2 - g, so 0
            // becomes -2 and 0xffff becomes -65537; IPv4 columns hold low and high of each octet,
            // 0 to 255.
            out[i] = g ? -2 - qint32(*g) : kAnyGroup;
        } else {
            out[i] = i % 2 == 0 ? octets[i / 2].low : octets[i / 2].high;
        }
    }
    return out;
}

AddressPattern AddressPattern::fromColumns(const RuleColumns& columns)
{
    AddressPattern pattern;
    // All eight columns negative marks an IPv6 pattern, since columns writes IPv4 octets as 0 to
    // 255; clamp keeps any stored value outside the group range inside it.
    if (std::all_of(columns.begin(), columns.end(), [](qint32 v) { return v < 0; })) {
        std::array<GroupPattern, 8> groups{};
        for (size_t i = 0; i < 8; ++i)
            if (columns[i] != kAnyGroup)
                groups[i] = static_cast<quint16>(std::clamp(-2 - columns[i], 0, 0xffff));
        pattern.groups = groups;
        return pattern;
    }
    for (size_t i = 0; i < 4; ++i)
        pattern.octets[i] = {columns[2 * i], columns[2 * i + 1]};
    return pattern;
}

std::optional<AddressPattern> parseAddressPattern(const QString& text)
{
    // A single * becomes a default-constructed pattern; any colon sends the text to the IPv6
    // parser.
    if (text == u"*")
        return AddressPattern{};
    if (text.contains(u':'))
        return ipv6Pattern(text);
    return ipv4Pattern(text);
}

QString formatAddressPattern(const AddressPattern& pattern)
{
    QStringList parts;
    if (!pattern.isIPv6()) {
        for (const OctetRange& r : pattern.octets) {
            if (r.low == 0 && r.high == 255)
                parts << QStringLiteral("*");
            else if (r.low == r.high)
                parts << QString::number(r.low);
            else
                parts << QStringLiteral("%1-%2").arg(r.low).arg(r.high);
        }
        return parts.join(u'.');
    }
    const auto& groups = *pattern.groups;
    const auto isZero = [&](size_t i) { return groups[i] && *groups[i] == 0; };
    // The longest run of zero groups, the first of equal ones, if it spans two or more.
    size_t runStart = 0, runLength = 0;
    // Scans for runs of zero groups; wildcards are not zero, so they break runs. Example:
    // 1:0:0:*:0:0:0:2 has runs of two and three, so the second is compressed, giving 1:0:0:*::2.
    for (size_t i = 0; i < 8;) {
        size_t j = i;
        while (j < 8 && isZero(j))
            ++j;
        if (j - i > runLength)
            runStart = i, runLength = j - i;
        // i jumps past a run it found, or steps by one when group i is not zero.
        i = j == i ? i + 1 : j;
    }
    const auto groupText = [&](size_t i) {
        return groups[i] ? QString::number(*groups[i], 16) : QStringLiteral("*");
    };
    // A lone zero group stays written as 0, so :: only ever stands for two or more.
    if (runLength < 2) {
        for (size_t i = 0; i < 8; ++i)
            parts << groupText(i);
        return parts.join(u':');
    }
    QStringList before, after;
    for (size_t i = 0; i < runStart; ++i)
        before << groupText(i);
    for (size_t i = runStart + runLength; i < 8; ++i)
        after << groupText(i);
    return before.join(u':') + QStringLiteral("::") + after.join(u':');
}

QString canonicalAddress(const QString& address)
{
    // Text without a colon is returned unchanged, as is anything inet_pton cannot read as IPv6.
    if (!address.contains(u':'))
        return address;
    const auto bytes = ipv6Bytes(address);
    if (!bytes)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&*bytes))
        ::inet_ntop(AF_INET, &bytes->s6_addr[12], text, sizeof text);
    else
        ::inet_ntop(AF_INET6, &*bytes, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace wharfside::data
