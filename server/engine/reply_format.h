#pragma once

#include <QDateTime>
#include <QString>

namespace wharfside::engine {

// Multi-line reply: every line but the last as code, "-", line; the last as code,
// blank, line; trailing white space of the text removed first.
QString multiLineReply(int code, const QString& text);
QString multiLineReply(const QString& code, const QString& text);

// The C library's 24-character date form, "Mon Jan 06 14:05:09 1997", in local time
// and with English names whatever the locale.
QString cDateString(const QDateTime& when);

// Places pending client messages behind a reply: the reply's last line becomes a
// continuation line and the messages follow under the same code. Returns the reply
// unchanged when there are no messages.
QString withPendingMessages(const QString& reply, const QString& pending);

} // namespace wharfside::engine
