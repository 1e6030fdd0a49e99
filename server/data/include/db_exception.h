#pragma once

#include <QString>

#include <stdexcept>

namespace wharfside::data {

// A failure reported by the data source (or by the record layer about a misuse).
// what() carries the data source's own message so the operator can read it.
class CDBException : public std::runtime_error {
public:
    CDBException(const QString& message, const QString& sqlState = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState)
    {
    }
    const QString& message() const { return m_message; }
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_message;
    QString m_sqlState;
};

} // namespace wharfside::data
