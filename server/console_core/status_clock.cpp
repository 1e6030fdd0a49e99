#include "status_clock.h"

#include <ctime>

namespace wharfside::console {

QString localClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%X", &local);
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

} // namespace wharfside::console
