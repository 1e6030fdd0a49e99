#pragma once

#include <QDateTime>
#include <QString>

namespace wharfside::console {

// The local time in the locale's own format (strftime "%X"), as the clock pane shows it.
QString localClockText();

// A time as the user sheet and the users list show it: the local date and time in the
// locale's own formats (strftime "%x %X").
QString lastOnText(const QDateTime& time);

} // namespace wharfside::console
