/*
 * Builds one-line transfer progress texts for the terminal.
 */
#include "progress_line.h"

#include <algorithm>

namespace wharfside::cli {

QString downloadProgressLine(const QString& fileName, qint64 percent, int barWidth)
{
    const qint64 shown = std::clamp<qint64>(percent, 0, 100);
    // Clamping keeps the bar in bounds: 37 percent of 30 gives 11 '#' and 19 '.', and 120 shows as
    // a full bar at 100.
    const int filled = static_cast<int>(shown * barWidth / 100);
    return u'[' + QString(filled, u'#') + QString(barWidth - filled, u'.') + QStringLiteral("] ") +
           QString::number(shown).rightJustified(3) + QStringLiteral("%  ") + fileName;
}

QString uploadProgressLine(const QString& fileName, qint64 bytes)
{
    return QStringLiteral("%1: %2 bytes received").arg(fileName).arg(bytes);
}

} // namespace wharfside::cli
