#include "transfer_arguments.h"

#include "integer_text.h"

#include <QStringList>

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
    if (pos != argument.size())
        return std::nullopt;
    PortTarget target;
    target.address =
        QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
    target.port = static_cast<quint16>(values[4] * 256 + values[5]);
    // The privileged ports are the system's own services, never a client's data port.
    if (target.port < kLowestDataPort)
        return std::nullopt;
    return target;
}

qint64 parseRestartOffset(const QString& argument)
{
    qsizetype pos = 0;
    // The C library's white space: blank, \t, \n, \v, \f, \r.
    while (pos < argument.size() &&
           (argument[pos] == u' ' || (argument[pos] >= u'\t' && argument[pos] <= u'\r')))
        ++pos;
    return leadingInteger(argument, pos);
}

std::optional<QString> withoutListOptions(const QString& argument)
{
    const auto isOptionWord = [](QStringView word) {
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
        qsizetype end = argument.indexOf(u' ', at);
        if (end < 0)
            end = argument.size();
        if (!isOptionWord(QStringView(argument).mid(at, end - at)))
            break;
        any = true;
        at = end;
        skipBlanks();
    }
    if (!any)
        return std::nullopt;
    return argument.mid(at);
}

QString storeFileName(const QString& argument)
{
    return argument.mid(argument.lastIndexOf(u'/') + 1);
}

bool isForbiddenStoreName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\:*?\"<>|/");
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
