/*
 * Keeps an appended text bounded and tells views whether it grew or must be redrawn.
 */
#include "text_log.h"

namespace wharfside::monitor {

void CTextLog::append(const QString& text)
{
    m_text += text;
    // Example: 9 990 characters plus 20 make 10 010, so the first 5 000 go and 5 010 remain.
    if (m_text.size() > kTrimAbove) {
        m_text.remove(0, kTrimBy);
        emit replaced();
        return;
    }
    emit appended(text);
}

void CTextLog::clear()
{
    m_text.clear();
    emit replaced();
}

} // namespace wharfside::monitor
