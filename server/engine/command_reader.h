#pragma once

#include <QByteArray>

#include <functional>

namespace wharfside::engine {

// Turns the bytes of a control connection into command lines. Pure: no socket in
// sight, so input can be fed split at any offset.
//
// Telnet commands are removed (RFC 854): IAC SB ... IAC SE is dropped as a whole,
// IAC WILL/WONT/DO/DONT take three bytes, any other IAC pair two; an incomplete
// command at the end of a read is held back for the next one. A carriage return ends
// a line; line feeds and other control bytes vanish. A line keeps at most 255
// characters: a longer one is reported as an overflow when its end arrives.
class CCommandReader {
public:
    static constexpr int kMaxLine = 255;

    struct Sink {
        std::function<void(const QByteArray& line)> line;
        std::function<void()> overflow;
    };

    explicit CCommandReader(Sink sink) : m_sink(std::move(sink)) {}

    // Feeds received bytes. Callbacks run synchronously for every complete line.
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }

    // Forgets a partial line and any held-back bytes: what came in before the control
    // connection changed its protection counts for nothing after it.
    void clear()
    {
        m_carried.clear();
        m_line.clear();
        m_subNegotiation = m_overflow = false;
    }

    // Bytes held back from an incomplete Telnet command.
    qsizetype carried() const { return m_carried.size(); }

private:
    void addChar(unsigned char c);

    Sink m_sink;
    QByteArray m_carried;
    QByteArray m_line;
    bool m_subNegotiation = false;
    bool m_overflow = false;
};

} // namespace wharfside::engine
