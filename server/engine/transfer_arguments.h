#pragma once

#include <QString>

#include <optional>

namespace wharfside::engine {

// Reading the arguments of the data-connection and transfer commands. Pure functions
// of the text, so every rule is testable without a connection.

struct PortTarget {
    QString address; // dotted decimal
    quint16 port = 0;
};

// "h1,h2,h3,h4,p1,p2": six numbers from 0 to 255, a comma after each of the first five
// skipped when present, nothing after the sixth, and a port of at least 1024.
inline constexpr quint16 kLowestDataPort = 1024;
std::optional<PortTarget> parsePortArgument(const QString& argument);

// EPRT's "<d><protocol><d><address><d><port><d>": d any printable character but a
// blank, used for all four; protocol 1 (IPv4) or 2 (IPv6) with an address of that
// family (an IPv4-mapped one becomes its IPv4 address); a port from 1 to 65535.
// Nothing when the text has not that form; `protocol` alone (no target) for a protocol
// number other than 1 and 2, which the client is told to change.
struct EprtArgument {
    int protocol = 0;
    std::optional<PortTarget> target;
};
std::optional<EprtArgument> parseEprtArgument(const QString& argument);

// REST's offset the way atoi reads it: leading white space, a sign, digits up to the
// first other character; no digits give 0. Saturates instead of overflowing.
qint64 parseRestartOffset(const QString& argument);

// LIST and NLST arguments from clients that send ls options: the leading words that
// are a "-" followed by letters, removed. Returns nullopt when the argument does not
// begin with such a word.
std::optional<QString> withoutListOptions(const QString& argument);

// The name part of a STOR argument (after its last "/"), and whether a file may be
// created under that name: none of \ : * ? " < > | and no control character (below
// 32, or 127), and not empty, "." or "..". Blanks are part of a name, also at its ends.
QString storeFileName(const QString& argument);
bool isForbiddenStoreName(const QString& name);

// A name a client may give a new file or directory, or a renamed entry: the rule STOR
// applies, and no "/" either, because the name becomes one element of a host path.
bool isValidNewName(const QString& name);

} // namespace wharfside::engine
