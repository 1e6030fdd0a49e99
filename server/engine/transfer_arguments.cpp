/*
 * Parses the arguments of transfer commands: PORT's six numbers, EPRT's delimited fields, REST's
 * offset, LIST's leading option words and STOR's file name, plus checks on names. Each function
 * depends only on its text and returns nothing, or true for the name checks, when the text is
 * rejected.
 */
#include "transfer_arguments.h"

#include "address_pattern.h"
#include "integer_text.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace wharfside::engine {

std::optional<PortTarget> parsePortArgument(const QString& argument)
{
    int values[6] = {};
    qsizetype pos = 0;
    for (int field = 0; field < 6; ++field) {
        int value = 0;
        for (; pos < argument.size() && isAsciiDigit(argument[pos]); ++pos) {
            value = value * 10 + (argument[pos].unicode() - '0');
            if (value > 255)
                return std::nullopt;
        }
        values[field] = value;
        if (field < 5 && pos < argument.size() && argument[pos] == u',')
            ++pos;
    }
    // Any leftover character, such as a trailing blank or a seventh field, rejects the whole
    // argument.
    if (pos != argument.size())
        return std::nullopt;
    PortTarget target;
    target.address =
        QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
    // The largest value, 255*256+255 = 65535, fits in quint16.
    target.port = static_cast<quint16>(values[4] * 256 + values[5]);
    // The privileged ports are the system's own services, never a client's data port.
    if (target.port < kLowestDataPort)
        return std::nullopt;
    return target;
}

namespace {

// Decimal digits only, at least one, at most `limit`.
std::optional<int> boundedNumber(QStringView text, int limit)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked after every digit, so the value never grows past limit*10+9 and cannot overflow.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<EprtArgument> parseEprtArgument(const QString& argument)
{
    if (argument.size() < 2)
        return std::nullopt;
    const QChar delimiter = argument[0];
    // The delimiter must be printable ASCII other than the blank.
    if (delimiter.unicode() < 33 || delimiter.unicode() > 126)
        return std::nullopt;
    const QList<QStringView> parts = QStringView(argument).split(delimiter);
    // "|2|::1|2121|" splits into "", "2", "::1", "2121" and "", so exactly five parts with empty
    // ends are required.
    if (parts.size() != 5 || !parts[0].isEmpty() || !parts[4].isEmpty())
        return std::nullopt;
    const std::optional<int> protocol = boundedNumber(parts[1], 255);
    if (!protocol)
        return std::nullopt;
    EprtArgument out;
    out.protocol = *protocol;
    // Any other protocol number returns with no target, and the caller decides what to do.
    if (*protocol != 1 && *protocol != 2)
        return out;
    const int family = *protocol == 1 ? AF_INET : AF_INET6;
    unsigned char bytes[sizeof(in6_addr)];
    char text[INET6_ADDRSTRLEN] = {};
    // The text is parsed and then printed back, which gives the standard form: "0:0::1" becomes
    // "::1".
    if (parts[2].size() > 45 || ::inet_pton(family, parts[2].toLatin1().constData(), bytes) != 1 ||
        !::inet_ntop(family, bytes, text, sizeof text))
        return std::nullopt;
    const std::optional<int> port = boundedNumber(parts[3], 65535);
    // Port 0 is rejected.
    if (!port || *port == 0)
        return std::nullopt;
    // The text the server writes for that address, which PORT's check compares.
    out.target =
        PortTarget{data::canonicalAddress(QString::fromLatin1(text)), static_cast<quint16>(*port)};
    return out;
}

qint64 parseRestartOffset(const QString& argument)
{
    qsizetype pos = 0;
    // The C library's white space: blank, \t, \n, \v, \f, \r.
    while (pos < argument.size() &&
           (argument[pos] == u' ' || (argument[pos] >= u'\t' && argument[pos] <= u'\r')))
        ++pos;
    // The integer is read from the first character that is not white space.
    return leadingInteger(argument, pos);
}

std::optional<QString> withoutListOptions(const QString& argument)
{
    const auto isOptionWord = [](QStringView word) {
        // An option word is '-' followed by at least one letter, such as "-la". Neither "-" nor
        // "-1" counts.
        if (word.size() < 2 || word[0] != u'-')
            return false;
        for (QChar c : word.mid(1))
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
                return false;
        return true;
    };
    // Blanks before and between the words separate them; what follows the last word
    // is the path as given, blanks at its end included.
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < argument.size() && argument[at] == u' ')
            ++at;
    };
    skipBlanks();
    bool any = false;
    for (;;) {
        // Words split only at blanks, so a tab stays part of a word.
        qsizetype end = argument.indexOf(u' ', at);
        if (end < 0)
            end = argument.size();
        if (!isOptionWord(QStringView(argument).mid(at, end - at)))
            break;
        any = true;
        at = end;
        skipBlanks();
    }
    // Nothing is returned when there are no options, which sets that case apart from options with
    // an empty path. "-l  dir " gives "dir ", and "-l" gives "".
    if (!any)
        return std::nullopt;
    return argument.mid(at);
}

QString storeFileName(const QString& argument)
{
    // Keeps the text after the last slash: "a/b.txt" gives "b.txt", and "dir/" gives "", which
    // isForbiddenStoreName rejects.
    return argument.mid(argument.lastIndexOf(u'/') + 1);
}

bool isForbiddenStoreName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\:*?\"<>|/");
    // Empty, "." and ".." would name no new file of their own.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return true;
    // Control characters would reach host file names and every listing line unseen.
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

bool isValidNewName(const QString& name)
{
    return !name.contains(u'/') && !isForbiddenStoreName(name);
}

} // namespace wharfside::engine
