/*
 * Parses the text of SITE commands. match compares the text against an ordered table, ignoring
 * ASCII letter case, and the first fitting entry gives the command, its argument, its login need
 * and its right. The other functions pull numbers, modes, names and paths out of that argument.
 * None of them keeps any state.
 */
#include "site_arguments.h"

#include "integer_text.h"

namespace wharfside::engine::site {

namespace {

// Only a to z are folded. Every other character, including non-ASCII letters, passes unchanged.
char16_t upperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - (u'a' - u'A')) : u;
}

// The table words are upper case, so comparing the folded text against them ignores case. A blank
// at the end of a word has to match a blank in the text.
bool startsWithWord(const QString& text, QLatin1String word)
{
    if (text.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (upperAscii(text[i]) != static_cast<char16_t>(word[i].unicode()))
            return false;
    return true;
}

qsizetype skipBlanks(const QString& text, qsizetype pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

} // namespace

Match match(const QString& text)
{
    struct Entry {
        const char* word;
        bool exact;
        Command command;
        bool needsLogin;
        int right;
    };
    // Table order decides: "ANON " before "ANON", "IDLE" exactly before "IDLE ".
    static const Entry table[] = {
        {"IDLE", true, Command::IdleShow, false, 0}, {"IDLE ", false, Command::IdleSet, true, 0},
        {"ANON ", false, Command::AnonSet, true, 2}, {"ANON", false, Command::AnonShow, false, 0},
        {"CHMOD ", false, Command::Chmod, true, 4},  {"CHGRP ", false, Command::Chgrp, true, 3},
        {"CHOWN ", false, Command::Chown, true, 5},  {"WHO", false, Command::Who, true, 11},
        {"MSG ", false, Command::Msg, true, 9},      {"UMSG ", false, Command::Umsg, true, 10},
        {"KICK ", false, Command::Kick, true, 8},    {"DENY ", false, Command::Deny, true, 6},
        {"ALLOW ", false, Command::Allow, true, 1},
    };
    for (const Entry& e : table) {
        const QLatin1String word(e.word);
        // Exact entries must match the whole text. "idle" gives IdleShow, while "idle 60" fails
        // that size check and matches "IDLE " with argument "60". "WHO" has no trailing blank, so
        // "WHOEVER" still matches Who with argument "EVER".
        if (!startsWithWord(text, word) || (e.exact && text.size() != word.size()))
            continue;
        return {e.command, text.mid(word.size()), e.needsLogin, e.right};
    }
    // A default Match carries Command::Unknown.
    return {};
}

std::optional<qint64> idleSeconds(const QString& argument)
{
    // Requiring a digit first rejects a sign or a leading blank before leadingInteger reads the
    // text.
    if (argument.isEmpty() || !isAsciiDigit(argument.front()))
        return std::nullopt;
    return leadingInteger(argument, 0);
}

std::optional<ModeChange> modeChange(const QString& argument)
{
    if (argument.size() < 3)
        return std::nullopt;
    ModeChange change;
    for (int i = 0; i < 3; ++i) {
        const QChar c = argument[i];
        // For example, "754 dir" sets 7 to rwx for User, 5 to r-x for Group and 4 to r-- for
        // Other.
        if (c < u'0' || c > u'7')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        change.bits[static_cast<size_t>(i * 3)] = digit & 4;
        change.bits[static_cast<size_t>(i * 3 + 1)] = digit & 2;
        change.bits[static_cast<size_t>(i * 3 + 2)] = digit & 1;
    }
    // Whatever character is fourth gets skipped. With exactly three characters the path is empty.
    change.path = argument.mid(4); // after the separating character
    return change;
}

NameAndPath nameAndPath(const QString& argument)
{
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_");
    constexpr int kMaxName = 39;
    NameAndPath result;
    qsizetype pos = skipBlanks(argument, 0);
    for (; pos < argument.size() && !argument[pos].isSpace(); ++pos) {
        // A disallowed character is dropped without ending the name, so "Bob dir" gives the name
        // "ob".
        if (!allowed.contains(argument[pos]))
            continue;
        result.name += argument[pos];
        // At 39 characters collection stops, and any rest of that word begins the path.
        if (result.name.size() == kMaxName) {
            ++pos;
            break;
        }
    }
    result.path = argument.mid(skipBlanks(argument, pos));
    return result;
}

qint64 connectionId(const QString& argument)
{
    return leadingInteger(argument, skipBlanks(argument, 0));
}

std::optional<UserMessage> userMessage(const QString& argument)
{
    qsizetype pos = skipBlanks(argument, 0);
    UserMessage message;
    message.connectionId = leadingInteger(argument, pos);
    // Only digits are skipped here, so in "-3 hi" pos stays on '-', and the blank test below
    // fails.
    while (pos < argument.size() && isAsciiDigit(argument[pos]))
        ++pos;
    // Exactly one blank must follow the digits: "12 hello" gives id 12 and text "hello", while
    // "12" alone gives nothing.
    if (pos >= argument.size() || argument[pos] != u' ')
        return std::nullopt;
    message.text = argument.mid(pos + 1);
    return message;
}

} // namespace wharfside::engine::site
