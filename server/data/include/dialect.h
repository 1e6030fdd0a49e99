#pragma once

#include <QString>
#include <QStringList>

namespace wharfside::data {

enum class Backend { SQLite, PostgreSQL };

// Adapts the program's SQL texts, written in one desktop-database style, to the
// backend that runs: back-quoted and bracketed names, qualified names of saved-query
// columns (files.name), YES/NO literals and "delete * from". Nothing else in the
// program knows which backend runs. The texts it sees are the program's own; values
// from outside never reach it because they are bound as parameters.
class CDialect {
public:
    explicit CDialect(Backend backend) : m_backend(backend) {}

    Backend backend() const { return m_backend; }

    // Translates one statement, filter or sort text.
    QString translate(const QString& sql) const;

    // Quotes one plain identifier as the backend names it ("Last On" / "last on").
    QString quoteIdentifier(const QString& name) const;

    // Recognises the backend from the driver's DBMS name.
    static Backend fromDbmsName(const QString& dbmsName);

private:
    Backend m_backend;
};

} // namespace wharfside::data
