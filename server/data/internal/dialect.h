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

    // Both drivers read a whole result into memory before handing out its first row,
    // so a long read-only walk goes through a result the database holds instead, read
    // a batch of rows at a time: these are its statements, for a translated SELECT
    // text. PostgreSQL holds a cursor; SQLite a temporary table in the result's order.
    struct HeldCursor {
        QString declare;      // takes the SELECT's parameters
        QString fetch;        // the next batch; no rows when the walk is over
        bool fetchTakesRange; // fetch takes the batch's positions: after, up to
        QString close;
    };
    HeldCursor heldCursor(const QString& name, const QString& select, int batchRows) const;

    // Recognises the backend from the driver's DBMS name.
    static Backend fromDbmsName(const QString& dbmsName);

private:
    Backend m_backend;
};

} // namespace wharfside::data
