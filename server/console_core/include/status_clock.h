#pragma once

#include <QString>

namespace wharfside::console {

// The local time in the locale's own format (strftime "%X"), as the clock pane shows it.
QString localClockText();

} // namespace wharfside::console
