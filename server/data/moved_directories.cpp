#include "moved_directories.h"

#include "record_access.h"

namespace wharfside::data {

namespace {

// A LIKE pattern for "starts with text", with '!' as the escape character.
QString prefixPattern(const QString& text)
{
    QString pattern;
    pattern.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_')
            pattern += u'!';
        pattern += c;
    }
    return pattern + u'%';
}

} // namespace

int followMovedDirectory(CDatabase& db, const QString& oldHost, const QString& newHost)
{
    const QString inside = oldHost.endsWith(u'/') ? oldHost : oldHost + u'/';
    CDBFile rows(db);
    // LIKE narrows the rows down; some data sources compare it without regard to case,
    // so each row is checked exactly before it is changed.
    rows.setFilter(QStringLiteral("directory=YES and (path=? or path like ? escape '!')"),
                   {oldHost, prefixPattern(inside)});
    rows.open();
    int changed = 0;
    for (; !rows.isEOF(); rows.moveNext()) {
        QString path = rows.m_Path;
        if (path == oldHost)
            path = newHost;
        else if (path.startsWith(inside))
            path = newHost + u'/' + path.mid(inside.size());
        else
            continue;
        rows.edit();
        rows.m_Path = path;
        rows.update();
        ++changed;
    }
    return changed;
}

} // namespace wharfside::data
