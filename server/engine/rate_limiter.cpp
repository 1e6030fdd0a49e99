#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace wharfside::engine {

namespace {

// Pieces of a sixteenth of a second, kept between half a kilobyte (slow limits still
// move every half second or so) and one transfer buffer.
constexpr double kPieceMin = 512, kPieceMax = 64 * 1024;

} // namespace

CRateLimiter::CRateLimiter(qint64 bytesPerSecond, Clock::time_point start)
    : m_rate(std::max<qint64>(bytesPerSecond, 1)),
      m_piece(std::clamp(static_cast<double>(m_rate) / 16, kPieceMin, kPieceMax)), m_filledAt(start)
{
    m_capacity = std::max(2 * m_piece, static_cast<double>(m_rate) / 16);
    m_tokens = m_piece; // the first piece goes at once
}

void CRateLimiter::refill(Clock::time_point now)
{
    if (now <= m_filledAt)
        return;
    const double seconds = std::chrono::duration<double>(now - m_filledAt).count();
    m_tokens = std::min(m_capacity, m_tokens + seconds * static_cast<double>(m_rate));
    m_filledAt = now;
}

qint64 CRateLimiter::allowance(qint64 wanted, Clock::time_point now)
{
    refill(now);
    const double whole = std::floor(m_tokens);
    // A transfer that wants less than a piece (the end of a file) waits for no more.
    if (whole < std::min(m_piece, static_cast<double>(wanted)))
        return 0;
    return std::min(wanted, static_cast<qint64>(whole));
}

void CRateLimiter::spend(qint64 bytes)
{
    // May go below zero when a piece moved more than was saved up; the debt is
    // waited off.
    m_tokens -= static_cast<double>(bytes);
}

std::chrono::milliseconds CRateLimiter::wait() const
{
    const double missing = std::max(0.0, m_piece - m_tokens);
    const auto ms = static_cast<qint64>(std::ceil(missing * 1000 / static_cast<double>(m_rate)));
    return std::chrono::milliseconds(std::max<qint64>(ms, 1));
}

} // namespace wharfside::engine
