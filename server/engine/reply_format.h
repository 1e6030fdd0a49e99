#pragma once

#include <QDateTime>
#include <QString>

namespace wharfside::engine {

// A reply as handlers give it: the code, and the text after it without the line end.
// A text of several lines (separated by CR LF) makes a multi-line reply.
struct Reply {
    int code = 0;
    QString text;
};

// The answer to a command whose database work failed.
inline const Reply kLocalError{
    451, QStringLiteral("Requested action aborted: local error in processing.")};

// The bytes of one reply: "code text" and CR LF, or multiLineReply for a text of
// several lines.
QString formatReply(int code, const QString& text);

// Multi-line reply: every line but the last as code, "-", line; the last as code,
// blank, line; trailing white space of the text removed first.
QString multiLineReply(int code, const QString& text);
QString multiLineReply(const QString& code, const QString& text);

// A path inside a 257 reply: in double quotes, a double quote within it doubled, so
// that a client finds where the path ends whatever its names hold.
QString quotedPath(const QString& path);

// The C library's 24-character date form, "Mon Jan 06 14:05:09 1997", in local time
// and with English names whatever the locale.
QString cDateString(const QDateTime& when);

// Places pending client messages behind a reply: the reply's last line becomes a
// continuation line and the messages follow under the same code. Returns the reply
// unchanged when there are no messages.
QString withPendingMessages(const QString& reply, const QString& pending);

} // namespace wharfside::engine
