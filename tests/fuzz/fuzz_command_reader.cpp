// The command reader fed the same bytes whole and in pieces: the lines and overflows
// must not depend on where the reads were split, and no line may carry a control byte
// or exceed the length limit.
#include "command_reader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using wharfside::engine::CCommandReader;

namespace {

// What a reader reported, in order; an overflow is an empty entry marked as such.
struct Report {
    std::vector<QByteArray> lines;
    std::vector<bool> overflow;
    bool operator==(const Report&) const = default;
};

CCommandReader::Sink into(Report& report)
{
    return {[&report](const QByteArray& line) {
                report.lines.push_back(line);
                report.overflow.push_back(false);
            },
            [&report] {
                report.lines.emplace_back();
                report.overflow.push_back(true);
            }};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece sizes (1 to 16 bytes, cycling); the rest is the stream.
    const unsigned pieceSeed = data[0];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = static_cast<qsizetype>(size - 1);

    Report whole;
    CCommandReader(into(whole)).feed(stream, length);

    Report pieces;
    CCommandReader reader(into(pieces));
    for (qsizetype at = 0, n = 0; at < length; ++n) {
        const qsizetype piece = std::min<qsizetype>(1 + (pieceSeed + n * 7) % 16, length - at);
        reader.feed(stream + at, piece);
        at += piece;
    }

    if (!(whole == pieces))
        std::abort();
    for (const QByteArray& line : whole.lines) {
        if (line.size() > CCommandReader::kMaxLine)
            std::abort();
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 32 || c == 127)
                std::abort();
    }
    return 0;
}
