#pragma once

#include <QtGlobal>

#include <chrono>

namespace wharfside::engine {

// A token bucket that holds one transfer to an average number of bytes per second.
// The transfer asks how much it may move before each piece and reports what it moved;
// when nothing may move it waits the time wait() gives (on a timer of its own thread,
// never spinning). The bucket holds about a sixteenth of a second's worth, so a pause
// in the transfer saves up no more than a short burst.
class CRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    CRateLimiter(qint64 bytesPerSecond, Clock::time_point start);

    // The bytes that may move now, at most `wanted`; 0 while less than a worthwhile
    // piece has been saved up (the transfer then waits).
    qint64 allowance(qint64 wanted, Clock::time_point now);
    // What moved: taken from the bucket.
    void spend(qint64 bytes);
    // How long until allowance() gives a piece again; at least a millisecond.
    std::chrono::milliseconds wait() const;

    qint64 bytesPerSecond() const { return m_rate; }

private:
    void refill(Clock::time_point now);

    qint64 m_rate;
    double m_capacity; // the most the bucket holds
    double m_piece;    // the least worth waking up for
    double m_tokens;
    Clock::time_point m_filledAt;
};

} // namespace wharfside::engine
