#pragma once

#include <QString>

#include <array>
#include <optional>

namespace wharfside::data {

// The range of one octet of an IPv4 address, both ends included.
struct OctetRange {
    int low = 0;
    int high = 255;
    bool operator==(const OctetRange&) const = default;
};

// One group of an IPv6 pattern: a value, or nothing for "*".
using GroupPattern = std::optional<quint16>;

// The eight address columns of a Block row in their order: IP1 Lo, IP1 Hi, ... IP4 Hi.
using RuleColumns = std::array<qint32, 8>;

// The address part of a rule. An IPv4 pattern holds a range per octet and matches the
// IPv4 addresses inside all four; the one whose every range is "*" matches every
// client, IPv6 ones included, so that a closing "Block *.*.*.*" keeps its meaning when
// clients arrive over IPv6. An IPv6 pattern holds a value or "*" per group and matches
// IPv6 addresses only. An IPv4-mapped address (::ffff:a.b.c.d) is the IPv4 address it
// carries.
//
// Both fit the row's eight columns: an IPv4 rule keeps its octet ranges there (0 to
// 255); an IPv6 rule keeps one group per column, -1 for "*" and -2 - value otherwise,
// so every column is negative and no IPv4 address can fall inside its "ranges".
struct AddressPattern {
    std::array<OctetRange, 4> octets{};
    std::optional<std::array<GroupPattern, 8>> groups; // set for an IPv6 pattern

    bool isIPv6() const { return groups.has_value(); }
    bool matchesEverything() const;
    // `address` as the server writes a peer address (dotted IPv4 or IPv6 text);
    // text that is neither matches only the pattern that matches everything.
    bool matches(const QString& address) const;

    RuleColumns columns() const;
    static AddressPattern fromColumns(const RuleColumns& columns);

    bool operator==(const AddressPattern&) const = default;
};

// Reads a pattern as the administrator types it, nothing when it follows no rule:
// - "*": every address (kept and shown as "*.*.*.*");
// - IPv4: four parts joined by exactly three dots, each "*", a number from 0 to 255
//   (leading zeros allowed) or two such numbers joined by "-", the first the smaller;
// - IPv6: groups of one to four hex digits or "*" joined by ":", eight of them, or
//   fewer with one "::" standing for as many zero groups as are missing
//   ("2001:db8:*::*"). No embedded dotted part, and no pattern of IPv4-mapped
//   addresses: those clients are matched by the IPv4 rules.
// No blanks anywhere.
std::optional<AddressPattern> parseAddressPattern(const QString& text);
// "*" for 0-255, the number alone for one value, "low-high" otherwise, joined by ".";
// for IPv6 lower-case groups without leading zeros, the longest run of two or more
// zero groups written "::".
QString formatAddressPattern(const AddressPattern& pattern);

// The form a peer or local address is kept in: the IPv4 address an IPv4-mapped IPv6
// address carries, IPv6 in its shortest lower-case text, anything else unchanged.
QString canonicalAddress(const QString& address);

} // namespace wharfside::data
