/*
 * Turns handler replies into the bytes sent on the control connection. formatReply keeps a text
 * without CR LF on one line and passes any other text to multiLineReply, which writes code and
 * hyphen before each line and code and space before the last. withPendingMessages reuses
 * multiLineReply to add messages under the code of a reply that is already formatted.
 */
#include "reply_format.h"

namespace wharfside::engine {

QString formatReply(int code, const QString& text)
{
    if (text.contains(QLatin1String("\r\n")))
        return multiLineReply(code, text);
    return QString::number(code) + u' ' + text + QLatin1String("\r\n");
}

QString multiLineReply(int code, const QString& text)
{
    return multiLineReply(QString::number(code), text);
}

QString multiLineReply(const QString& code, const QString& text)
{
    QString rest = text;
    // Trailing white space goes first, so a text ending in CR LF gives no empty last line:
    // "a\r\nb\r\n" becomes "250-a\r\n250 b\r\n".
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    QString out;
    qsizetype cr;
    while ((cr = rest.indexOf(u'\r')) >= 0) {
        out += code + u'-' + rest.left(cr) + QLatin1String("\r\n");
        rest = rest.mid(cr + 2); // the line, its carriage return and the line feed after it
    }
    out += code + u' ' + rest + QLatin1String("\r\n");
    return out;
}

QString quotedPath(const QString& path)
{
    QString doubled = path;
    doubled.replace(u'"', QLatin1String("\"\""));
    return u'"' + doubled + u'"';
}

QString cDateString(const QDateTime& when)
{
    // QDate::dayOfWeek counts Monday as 1 and Sunday as 7, hence the minus one.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = when.toLocalTime();
    const QDate d = t.date();
    return QString::asprintf("%s %s %02d %s %d", days[d.dayOfWeek() - 1], months[d.month() - 1],
                             d.day(), qPrintable(t.time().toString(QStringLiteral("HH:mm:ss"))),
                             d.year());
}

QString withPendingMessages(const QString& reply, const QString& pending)
{
    if (pending.isEmpty() || reply.size() < 4)
        return reply;
    // The last line starts after the last line feed before the final three characters.
    const qsizetype lf = reply.lastIndexOf(u'\n', reply.size() - 4);
    // "226 Done\r\n" has no line feed before index 6, so start is 0; in "250-a\r\n250 b\r\n" the
    // search finds index 6 and start is 7.
    const qsizetype start = lf < 0 ? 0 : lf + 1;
    QString first = reply;
    const QString code = first.mid(start, 3);
    // The space after the code becomes "-", so "226 Done" turns into "226-Done" and the pending
    // text closes the reply under the same code.
    if (start + 3 < first.size())
        first[start + 3] = u'-';
    return first + multiLineReply(code, pending);
}

} // namespace wharfside::engine
