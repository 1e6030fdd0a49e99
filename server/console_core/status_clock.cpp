/*
 * Turns times into local-time text for the console: the current time in the locale's time format,
 * and a last-logon time as locale date plus time, empty when the QDateTime is invalid.
 */
#include "status_clock.h"

#include <ctime>

namespace wharfside::console {

namespace {

QString localText(std::time_t when, const char* format)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[128];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

} // namespace

QString localClockText()
{
    return localText(std::time(nullptr), "%X");
}

QString lastOnText(const QDateTime& time)
{
    return time.isValid() ? localText(static_cast<std::time_t>(time.toSecsSinceEpoch()), "%x %X")
                          : QString();
}

} // namespace wharfside::console
