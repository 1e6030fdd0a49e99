/*
 * Holds the input checks that the admin sheets share. Each check parses or tests one value; on
 * failure it shows its message through the given IPrompter and returns false or nothing, so
 * callers only chain the results. cutName reduces a typed name to its allowed leading part.
 */
#include "field_rules.h"

#include "prompter.h"

namespace wharfside::admin {
namespace fields {

QString blankEntry()
{
    return QStringLiteral("Entry may not be blank");
}

QString notAnInteger()
{
    return QStringLiteral("Please enter an integer.");
}

QString notPositive()
{
    return QStringLiteral("Please enter a positive integer.");
}

QString outOfRange(qint64 lowest, qint64 highest)
{
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(lowest).arg(highest);
}

QString tooLong(int maxChars)
{
    return QStringLiteral("Please enter no more than %1 characters.").arg(maxChars);
}

std::optional<qint64> integer(const QString& text, data::IPrompter& prompter)
{
    bool ok = false;
    // Leading and trailing spaces are allowed. Anything else that is not a whole integer within
    // qint64, such as "12a" or an empty text, fails.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) {
        prompter.showMessage(notAnInteger());
        return std::nullopt;
    }
    return value;
}

bool between(qint64 value, qint64 lowest, qint64 highest, data::IPrompter& prompter)
{
    if (value >= lowest && value <= highest)
        return true;
    prompter.showMessage(outOfRange(lowest, highest));
    return false;
}

// A negative value gets the positive-integer message rather than the range message, while 0
// passes.
bool notNegative(qint64 value, qint64 highest, data::IPrompter& prompter)
{
    if (value < 0) {
        prompter.showMessage(notPositive());
        return false;
    }
    return between(value, 0, highest, prompter);
}

bool atMost(const QString& text, int maxChars, data::IPrompter& prompter)
{
    // size counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as
    // two.
    if (text.size() <= maxChars)
        return true;
    prompter.showMessage(tooLong(maxChars));
    return false;
}

bool notBlank(const QString& text, data::IPrompter& prompter)
{
    if (!text.isEmpty())
        return true;
    prompter.showMessage(blankEntry());
    return false;
}

} // namespace fields

// Lower-cases the text, then keeps the characters up to the first one outside a-z, 0-9 and '_'.
// "Web Team" becomes "web", and "-x" becomes empty.
QString cutName(const QString& typed)
{
    const QString lower = typed.toLower();
    qsizetype end = 0;
    while (end < lower.size()) {
        const QChar c = lower[end];
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!allowed)
            break;
        ++end;
    }
    return lower.left(end);
}

} // namespace wharfside::admin
