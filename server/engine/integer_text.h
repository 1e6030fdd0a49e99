#pragma once

#include <QString>

namespace wharfside::engine {

bool isAsciiDigit(QChar c);

// A number in a command argument the way atoi reads it from `pos`: an optional sign,
// then digits up to the first other character; no digits give 0. Saturates at the
// 64-bit limits instead of overflowing.
qint64 leadingInteger(const QString& text, qsizetype pos = 0);

} // namespace wharfside::engine
