#include "transfer_arguments.h"

#include <QStringList>

#include <limits>

namespace wharfside::engine {

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

std::optional<PortTarget> parsePortArgument(const QString& argument)
{
    int values[6] = {};
    qsizetype pos = 0;
    for (int field = 0; field < 6; ++field) {
        quint8 value = 0;
        while (pos < argument.size() && isDigit(argument[pos]))
            value = static_cast<quint8>(value * 10 + (argument[pos++].unicode() - '0'));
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
    return target;
}

qint64 parseRestartOffset(const QString& argument)
{
    qsizetype pos = 0;
    // The C library's white space: blank, \t, \n, \v, \f, \r.
    while (pos < argument.size() &&
           (argument[pos] == u' ' || (argument[pos] >= u'\t' && argument[pos] <= u'\r')))
        ++pos;
    bool negative = false;
    if (pos < argument.size() && (argument[pos] == u'+' || argument[pos] == u'-'))
        negative = argument[pos++] == u'-';
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; pos < argument.size() && isDigit(argument[pos]); ++pos) {
        const int digit = argument[pos].unicode() - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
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
    QStringView rest = QStringView(argument).trimmed();
    bool any = false;
    for (;;) {
        const qsizetype blank = rest.indexOf(u' ');
        const QStringView word = blank < 0 ? rest : rest.left(blank);
        if (!isOptionWord(word))
            break;
        any = true;
        rest = blank < 0 ? QStringView() : rest.mid(blank + 1).trimmed();
    }
    if (!any)
        return std::nullopt;
    return rest.toString();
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
    for (QChar c : name)
        if (forbidden.contains(c))
            return true;
    return false;
}

bool isValidNewName(const QString& name)
{
    return !name.contains(u'/') && !isForbiddenStoreName(name);
}

} // namespace wharfside::engine
