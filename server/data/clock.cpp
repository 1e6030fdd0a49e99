/*
 * Lets the program read the time through one replaceable clock. clock() returns the system clock
 * unless a CClockOverride is alive; an override swaps in its clock and restores the previous one
 * when destroyed, so overrides must end in reverse order.
 */
#include "clock.h"

#include <atomic>

namespace wharfside::data {

namespace {

class CSystemClock : public IClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const CSystemClock g_systemClock;
std::atomic<const IClock*> g_clock{&g_systemClock};

} // namespace

const IClock& clock()
{
    return *g_clock.load(std::memory_order_acquire);
}

CClockOverride::CClockOverride(const IClock& replacement)
    : m_previous(g_clock.exchange(&replacement, std::memory_order_acq_rel))
{
}

CClockOverride::~CClockOverride()
{
    g_clock.store(m_previous, std::memory_order_release);
}

QDateTime currentTimeToTheSecond()
{
    const QDateTime now = clock().now();
    return now.addMSecs(-now.time().msec());
}

} // namespace wharfside::data
