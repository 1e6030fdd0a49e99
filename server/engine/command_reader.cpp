/*
 * feed strips Telnet commands from the byte stream and carries an incomplete command into the next
 * call. Every other byte outside a sub-negotiation goes to addChar, which builds the line and
 * fires the sink's line or overflow callback at each carriage return.
 */
#include "command_reader.h"

namespace wharfside::engine {
namespace {
constexpr unsigned char IAC = 255, SE = 240, SB = 250, WILL = 251, DONT = 254;
}

void CCommandReader::addChar(unsigned char c)
{
    if (c == '\r') {
        // Line state is reset before the callback runs, so a callback that feeds more bytes or
        // clears the reader starts from an empty line.
        const bool overflowed = m_overflow;
        const QByteArray line = m_line;
        m_overflow = false;
        m_line.clear();
        if (overflowed) {
            if (m_sink.overflow)
                m_sink.overflow();
        } else if (m_sink.line) {
            m_sink.line(line);
        }
        return;
    }
    // Printable ASCII and the bytes of UTF-8 sequences make up a line; every other
    // control byte, line feed included, vanishes.
    if (c < 32 || c == 127)
        return;
    // A line stops growing at kMaxLine bytes and later bytes only set the flag, so a 300-byte line
    // reports one overflow and no line.
    if (m_line.size() < kMaxLine)
        m_line.append(static_cast<char>(c));
    else
        m_overflow = true;
}

void CCommandReader::feed(const char* data, qsizetype size)
{
    // Held-back bytes go first, so a command split across two reads is parsed whole.
    QByteArray buffer = m_carried;
    buffer.append(data, size);
    m_carried.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData());
    const qsizetype n = buffer.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c == IAC) {
            if (i + 1 >= n) { // the command's second byte has not arrived yet
                m_carried = buffer.mid(i);
                return;
            }
            const unsigned char cmd = p[i + 1];
            if (cmd == SB) {
                m_subNegotiation = true;
                i += 2;
            } else if (cmd == SE) {
                m_subNegotiation = false;
                i += 2;
            } else if (cmd >= WILL && cmd <= DONT) {
                if (i + 2 >= n) {
                    m_carried = buffer.mid(i);
                    return;
                }
                i += 3;
            } else {
                i += 2; // IP, DM, AYT, ... and an escaped 255
            }
            continue;
        }
        ++i;
        // Bytes between IAC SB and IAC SE never reach a line.
        if (!m_subNegotiation)
            addChar(c);
    }
}

} // namespace wharfside::engine
