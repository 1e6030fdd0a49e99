#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace wharfside::data {

// One value that crosses the boundary to the database: a bound parameter or a
// column of a fetched row. Text values always travel this way, never inside SQL text.
class SqlValue {
public:
    // Integer travels as a 32-bit value, BigInteger as a 64-bit one (sizes and the
    // allowances measured against them); the C++ type chooses, never the value, so a
    // kept prepared statement always sees the same parameter types.
    enum class Kind { Null, Integer, BigInteger, Double, Boolean, Text, DateTime };

    SqlValue() = default;
    SqlValue(int v) : m_kind(Kind::Integer), m_int(v) {}
    SqlValue(unsigned v) : m_kind(Kind::Integer), m_int(static_cast<std::int32_t>(v)) {}
    SqlValue(long v) : m_kind(Kind::BigInteger), m_int(v) {}
    SqlValue(long long v) : m_kind(Kind::BigInteger), m_int(v) {}
    SqlValue(double v) : m_kind(Kind::Double), m_double(v) {}
    SqlValue(bool v) : m_kind(Kind::Boolean), m_int(v ? 1 : 0) {}
    SqlValue(const QString& v) : m_kind(Kind::Text), m_text(v) {}
    SqlValue(const char* v) : m_kind(Kind::Text), m_text(QString::fromUtf8(v)) {}
    SqlValue(const QDateTime& v) : m_kind(v.isValid() ? Kind::DateTime : Kind::Null), m_time(v) {}

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    std::int32_t toInt() const;
    std::int64_t toInt64() const;
    double toDouble() const;
    bool toBool() const { return toInt() != 0; }
    QString toText() const;
    QDateTime toDateTime() const;

    bool operator==(const SqlValue& o) const;

private:
    Kind m_kind = Kind::Null;
    std::int64_t m_int = 0;
    double m_double = 0;
    QString m_text;
    QDateTime m_time;
};

} // namespace wharfside::data
