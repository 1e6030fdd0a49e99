#pragma once

#include <QString>

namespace wharfside::cli {

// A transfer's progress as one line: a bar with the percent for a download, the byte
// count for an upload (whose size nobody knows in advance).
QString downloadProgressLine(const QString& fileName, qint64 percent, int barWidth = 30);
QString uploadProgressLine(const QString& fileName, qint64 bytes);

} // namespace wharfside::cli
