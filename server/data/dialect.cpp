#include "dialect.h"

namespace wharfside::data {
namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Reads one name part at pos: `quoted`, [bracketed], "double-quoted" or bare.
// Returns false when no name starts there.
bool readNamePart(const QString& s, qsizetype& pos, QString& out, bool& quoted)
{
    if (pos >= s.size())
        return false;
    const QChar c = s[pos];
    QChar close;
    if (c == u'`')
        close = u'`';
    else if (c == u'[')
        close = u']';
    else if (c == u'"')
        close = u'"';
    if (!close.isNull()) {
        const qsizetype end = s.indexOf(close, pos + 1);
        if (end < 0)
            return false;
        out = s.mid(pos + 1, end - pos - 1);
        pos = end + 1;
        quoted = true;
        return true;
    }
    if (!isIdentStart(c))
        return false;
    qsizetype end = pos;
    while (end < s.size() && isIdentChar(s[end]))
        ++end;
    out = s.mid(pos, end - pos);
    pos = end;
    quoted = false;
    return true;
}

} // namespace

Backend CDialect::fromDbmsName(const QString& dbmsName)
{
    return dbmsName.contains(QLatin1String("postgres"), Qt::CaseInsensitive) ? Backend::PostgreSQL
                                                                             : Backend::SQLite;
}

CDialect::HeldCursor CDialect::heldCursor(const QString& name, const QString& select,
                                          int batchRows) const
{
    if (m_backend == Backend::PostgreSQL)
        // WITH HOLD lets the cursor outlive the statement's own transaction, so the
        // walk needs no transaction on a connection that other threads share.
        return {QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2").arg(name, select),
                QStringLiteral("FETCH FORWARD %1 FROM %2").arg(batchRows).arg(name), false,
                QStringLiteral("CLOSE %1").arg(name)};
    // The table's rows are numbered 1, 2, ... in the order the SELECT gives them. It
    // lives in the connection's temporary store, on disk beyond a small cache.
    return {
        QStringLiteral("CREATE TEMP TABLE %1 AS %2").arg(name, select),
        QStringLiteral("SELECT * FROM temp.%1 WHERE rowid>? AND rowid<=? ORDER BY rowid").arg(name),
        true, QStringLiteral("DROP TABLE temp.%1").arg(name)};
}

QString CDialect::quoteIdentifier(const QString& name) const
{
    QString n = m_backend == Backend::PostgreSQL ? name.toLower() : name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

QString CDialect::translate(const QString& sql) const
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype pos = 0;
    while (pos < sql.size()) {
        const QChar c = sql[pos];
        if (c == u'\'') { // a literal the program wrote itself: copied as it stands
            qsizetype end = pos + 1;
            while (end < sql.size()) {
                if (sql[end] == u'\'') {
                    if (end + 1 < sql.size() && sql[end + 1] == u'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            out += sql.mid(pos, end + 1 - pos);
            pos = end + 1;
            continue;
        }
        const bool wordBoundary = pos == 0 || !isIdentChar(sql[pos - 1]);
        if (!wordBoundary || (!isIdentStart(c) && c != u'`' && c != u'[' && c != u'"')) {
            out += c;
            ++pos;
            continue;
        }
        // A name, possibly qualified: part(.part)*
        QString first;
        bool quoted = false;
        qsizetype p = pos;
        if (!readNamePart(sql, p, first, quoted)) {
            out += c;
            ++pos;
            continue;
        }
        QStringList parts{first};
        bool anyQuoted = quoted;
        while (p < sql.size() && sql[p] == u'.') {
            qsizetype q = p + 1;
            QString next;
            bool nextQuoted = false;
            if (!readNamePart(sql, q, next, nextQuoted))
                break;
            parts << next;
            anyQuoted = anyQuoted || nextQuoted;
            p = q;
        }
        if (parts.size() > 1 || anyQuoted) {
            // Qualified names are the names of saved-query columns ("Files.Name").
            out += quoteIdentifier(parts.join(u'.'));
        } else {
            const QString word = first.toLower();
            if (word == QLatin1String("yes"))
                out += QLatin1String("TRUE");
            else if (word == QLatin1String("no"))
                out += QLatin1String("FALSE");
            else if (word == QLatin1String("delete")) {
                // "delete * from" is a synonym of "delete from".
                out += first;
                qsizetype q = p;
                while (q < sql.size() && sql[q].isSpace())
                    ++q;
                if (q < sql.size() && sql[q] == u'*') {
                    qsizetype r = q + 1;
                    while (r < sql.size() && sql[r].isSpace())
                        ++r;
                    if (sql.mid(r, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0)
                        p = q + 1;
                }
            } else
                out += first;
        }
        pos = p;
    }
    return out;
}

} // namespace wharfside::data
