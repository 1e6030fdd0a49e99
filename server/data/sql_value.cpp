/*
 * Converts a value read from a query, tagged with its kind, to whatever type the caller asks for.
 * Kinds with no sensible conversion give zero, an empty string or an invalid time.
 */
#include "sql_value.h"

#include "clock.h"

namespace wharfside::data {

std::int32_t SqlValue::toInt() const
{
    // Goes through toInt64, so text and doubles convert the same way, then narrows to 32 bits.
    return static_cast<std::int32_t>(toInt64());
}

std::int64_t SqlValue::toInt64() const
{
    switch (m_kind) {
    case Kind::Integer:
    case Kind::BigInteger:
    case Kind::Boolean:
        return m_int;
    case Kind::Double:
        return static_cast<std::int64_t>(m_double);
    case Kind::Text:
        // Surrounding spaces are dropped, and text that is not a whole number gives 0.
        return m_text.trimmed().toLongLong();
    default:
        return 0;
    }
}

double SqlValue::toDouble() const
{
    switch (m_kind) {
    case Kind::Double:
        return m_double;
    case Kind::Integer:
    case Kind::BigInteger:
    case Kind::Boolean:
        return static_cast<double>(m_int);
    case Kind::Text:
        return m_text.trimmed().toDouble();
    default:
        return 0;
    }
}

QString SqlValue::toText() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::Integer:
    case Kind::BigInteger:
    case Kind::Boolean:
        return QString::number(m_int);
    case Kind::Double:
        // Seventeen significant digits, so the text reads back as the same double.
        return QString::number(m_double, 'g', 17);
    case Kind::DateTime:
        return m_time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return {};
    }
}

QDateTime SqlValue::toDateTime() const
{
    if (m_kind == Kind::DateTime)
        return m_time;
    if (m_kind == Kind::Text)
        return QDateTime::fromString(m_text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return {};
}

bool SqlValue::operator==(const SqlValue& o) const
{
    // Kinds must match, so an Integer 1 does not equal a BigInteger 1.
    if (m_kind != o.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Integer:
    case Kind::BigInteger:
    case Kind::Boolean:
        return m_int == o.m_int;
    case Kind::Double:
        return m_double == o.m_double;
    case Kind::Text:
        return m_text == o.m_text;
    case Kind::DateTime:
        return m_time == o.m_time;
    }
    return false;
}

} // namespace wharfside::data
