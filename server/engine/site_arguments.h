#pragma once

#include <QString>

#include <array>
#include <optional>

// Reading SITE's sub-commands and their arguments. Pure functions of the text, so each
// rule can be checked without a connection.
namespace wharfside::engine::site {

enum class Command {
    IdleShow,
    IdleSet,
    AnonSet,
    AnonShow,
    Chmod,
    Chgrp,
    Chown,
    Who,
    Msg,
    Umsg,
    Kick,
    Deny,
    Allow,
    Unknown,
};

struct Match {
    Command command = Command::Unknown;
    QString argument; // the text after the matched word and its blank
    bool needsLogin = false;
    int right = 0; // the Site ID the group must hold; 0 for none
};

// Matches the text after "SITE " against the sub-command table, in its order, ignoring
// ASCII letter case; the first match wins.
Match match(const QString& text);

// SITE IDLE's value the way atoi reads it, but saturating instead of overflowing.
// Nothing when the argument does not begin with a decimal digit.
std::optional<qint64> idleSeconds(const QString& argument);

// SITE CHMOD: three octal digits, one separating character, then the path.
struct ModeChange {
    // User, Group, Other; within each Read, Write, Execute.
    std::array<bool, 9> bits{};
    QString path;
};
std::optional<ModeChange> modeChange(const QString& argument);

// SITE CHGRP and CHOWN: blanks skipped, then a name collected up to the next blank
// keeping only [a-z0-9_] (upper-case letters are dropped, not folded) and at most 39
// of them, blanks skipped again; the rest is the path.
struct NameAndPath {
    QString name;
    QString path;
};
NameAndPath nameAndPath(const QString& argument);

// SITE KICK's connection id: blanks skipped, then read like atoi (sign and digits),
// saturating instead of overflowing.
qint64 connectionId(const QString& argument);

// SITE UMSG: the connection id as for KICK, then its digits skipped; a blank must
// follow and the rest is the message. Nothing on a syntax error.
struct UserMessage {
    qint64 connectionId = 0;
    QString text;
};
std::optional<UserMessage> userMessage(const QString& argument);

} // namespace wharfside::engine::site
