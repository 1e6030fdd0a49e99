#pragma once

#include "clock.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <ctime>

namespace wharfside::testing {

// Local time is UTC and the clock stands at 2024-03-07 14:05:00 for the object's
// lifetime, so texts with dates and time zones come out the same on every machine.
class CFixedTime {
public:
    CFixedTime() : m_savedZone(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", "UTC");
        ::tzset();
        m_clock = std::make_unique<data::CManualClock>(QDateTime(QDate(2024, 3, 7), QTime(14, 5)));
        m_override = std::make_unique<data::CClockOverride>(*m_clock);
    }
    ~CFixedTime()
    {
        m_override.reset();
        if (m_hadZone)
            qputenv("TZ", m_savedZone);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    CFixedTime(const CFixedTime&) = delete;
    CFixedTime& operator=(const CFixedTime&) = delete;

private:
    QByteArray m_savedZone;
    bool m_hadZone;
    std::unique_ptr<data::CManualClock> m_clock;
    std::unique_ptr<data::CClockOverride> m_override;
};

// The bytes of a file, or of one of the expected files kept with these tests.
inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll()
                                       : QByteArray("<missing " + path.toUtf8() + ">");
}
inline QByteArray expected(const char* name)
{
    return bytesOf(QStringLiteral(WHARFSIDE_SOURCE_DIR "/tests/tools/expected/") +
                   QLatin1String(name));
}

} // namespace wharfside::testing
