/*
 * Prints command results on standard output: COutputTable collects rows of QVariant cells under
 * declared columns, and COutputRecord collects labelled fields. Each prints either as aligned text
 * or as indented JSON keyed by column or field key. Both use COutputTable::text for the text form
 * and jsonOf for JSON, so a stored "never" time comes out the same way in either.
 */
#include "output_table.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace wharfside::cli {

namespace {

// The start of 1970 is what "never" is stored as.
bool isNever(const QDateTime& t)
{
    // Invalid times and any time at or before the epoch count as never, so a zero stamp prints as
    // "never" or JSON null instead of a 1970 date.
    return !t.isValid() || t.toSecsSinceEpoch() <= 0;
}

// ISO 8601 with the offset always written out ("+00:00", never "Z" or nothing), so
// that scripts read every time of every command the same way.
QString isoWithOffset(const QDateTime& time)
{
    // The offset is the local zone's at that instant, and the sign is written separately from the
    // absolute minutes: -18000 seconds gives 300 minutes and "-05:00", and 19800 gives "+05:30".
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Every cell other than a time goes through QJsonValue::fromVariant, so booleans stay JSON
// booleans and are not written as yes/no.
QJsonValue jsonOf(const QVariant& cell)
{
    if (cell.typeId() == QMetaType::QDateTime) {
        const QDateTime t = cell.toDateTime();
        return isNever(t) ? QJsonValue(QJsonValue::Null) : QJsonValue(isoWithOffset(t));
    }
    return QJsonValue::fromVariant(cell);
}

} // namespace

QString COutputTable::text(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QMetaType::QDateTime: {
        const QDateTime t = cell.toDateTime();
        if (isNever(t))
            return QStringLiteral("never");
        return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return cell.toString();
    }
}

void COutputTable::print(QTextStream& out, bool json) const
{
    if (json) {
        QJsonArray rows;
        for (const auto& row : m_rows) {
            QJsonObject object;
            // A row shorter than the columns leaves out the missing keys; cells beyond the last
            // column are dropped.
            for (size_t i = 0; i < m_columns.size() && i < row.size(); ++i)
                object.insert(m_columns[i].key, jsonOf(row[i]));
            rows.append(object);
        }
        out << QJsonDocument(rows).toJson(QJsonDocument::Indented);
        out.flush();
        return;
    }
    // Each width starts at its heading's length and grows to the longest cell text: heading "Name"
    // with a cell "alice" gives 5.
    std::vector<qsizetype> widths;
    for (const auto& c : m_columns)
        widths.push_back(c.heading.size());
    std::vector<QStringList> texts;
    for (const auto& row : m_rows) {
        QStringList line;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // One line per row: line breaks in a cell would break the columns.
            QString t = i < row.size() ? text(row[i]) : QString();
            t.replace(u'\n', u' ');
            t.replace(u'\t', u' ');
            widths[i] = std::max(widths[i], t.size());
            line << t;
        }
        texts.push_back(line);
    }
    auto printLine = [&](const QStringList& cells) {
        QString line;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const qsizetype width = widths[i];
            const bool last = i + 1 == m_columns.size();
            const QString& t = cells[static_cast<qsizetype>(i)];
            // The last left-aligned column is not padded, and the two-space gap goes only between
            // columns.
            if (m_columns[i].rightAligned)
                line += t.rightJustified(width);
            else
                line += last ? t : t.leftJustified(width);
            if (!last)
                line += QStringLiteral("  ");
        }
        // Removes the trailing spaces left by empty trailing cells.
        while (line.endsWith(u' '))
            line.chop(1);
        out << line << '\n';
    };
    QStringList headings;
    for (const auto& c : m_columns)
        headings << c.heading;
    printLine(headings);
    for (const QStringList& line : texts)
        printLine(line);
    out.flush();
}

void COutputRecord::print(QTextStream& out, bool json) const
{
    if (json) {
        QJsonObject object;
        for (const Field& f : m_fields)
            object.insert(f.key, jsonOf(f.value));
        out << QJsonDocument(object).toJson(QJsonDocument::Indented);
        out.flush();
        return;
    }
    qsizetype width = 0;
    for (const Field& f : m_fields)
        width = std::max(width, f.label.size());
    for (const Field& f : m_fields) {
        QString value = COutputTable::text(f.value);
        // Further lines of a long text line up under its first.
        value.replace(u'\n', u'\n' + QString(width + 2, u' '));
        // With "Modified" as the longest label, each label plus its colon is padded to 10, so
        // every value starts at column 10.
        out << (f.label + u':').leftJustified(width + 2) << value << '\n';
    }
    out.flush();
}

} // namespace wharfside::cli
