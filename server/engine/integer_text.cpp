/*
 * Reads a signed decimal prefix of a string from a given position, stopping at the first non-digit
 * and clamping the size instead of overflowing.
 */
#include "integer_text.h"

#include <limits>

namespace wharfside::engine {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qint64 leadingInteger(const QString& text, qsizetype pos)
{
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        negative = text[pos++] == u'-';
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos) {
        const int digit = text[pos].unicode() - u'0';
        // Checked before multiplying: once value*10+digit would pass the maximum, value stays at
        // the maximum for every later digit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace wharfside::engine
