#pragma once

#include <QDateTime>

namespace wharfside::data {

// Where every time stamp comes from: Last On, new rows, log rows, the idle limit,
// greetings and listings. The system's clock, unless a test has put its own in place.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};

// The clock in force. Thread-safe.
const IClock& clock();

// The current local time in whole seconds, as date-time columns hold it.
QDateTime currentTimeToTheSecond();

// Puts a clock in place for this object's lifetime (tests; before sessions start).
class CClockOverride {
public:
    explicit CClockOverride(const IClock& replacement);
    ~CClockOverride();
    CClockOverride(const CClockOverride&) = delete;
    CClockOverride& operator=(const CClockOverride&) = delete;

private:
    const IClock* m_previous;
};

// A clock that stands still until told to move.
class CManualClock : public IClock {
public:
    explicit CManualClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

} // namespace wharfside::data
