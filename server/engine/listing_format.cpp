#include "listing_format.h"

#include "records.h"
#include "virtual_file_system.h"

#include <algorithm>

namespace wharfside::engine {

namespace {
// Two or four digits with leading zeros, as "%02d" and "%04d" would write them.
void appendDigits(QString& out, int value, int digits)
{
    char text[4];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = char('0' + value % 10);
    out += QLatin1String(text, digits);
}
} // namespace

// Written digit by digit: one of these goes into every line of a listing, and a formatted
// print per line cost a tenth of a large listing's time.
QString listingDate(const QDateTime& modified, const QDateTime& now)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = modified.isValid() ? modified.toLocalTime() : now.toLocalTime();
    const QDate d = t.date();
    QString text;
    text.reserve(12);
    text += QLatin1String(months[d.month() - 1]);
    text += u' ';
    appendDigits(text, d.day(), 2);
    text += u' ';
    if (d.year() == now.toLocalTime().date().year()) {
        const QTime time = t.time();
        appendDigits(text, time.hour(), 2);
        text += u':';
        appendDigits(text, time.minute(), 2);
    } else {
        appendDigits(text, std::clamp(d.year(), 0, 9999), 4);
        text += u' ';
    }
    return text;
}

std::unique_ptr<data::CDBDirectory> listedEntry(const data::CVirtualFileSystem& fs,
                                                std::unique_ptr<data::CDBDirectory> entry)
{
    if (entry && entry->m_Directory && entry->m_Link != 0)
        return fs.listingEntry(entry->m_Link);
    return entry;
}

QString longListingLine(const data::CDBDirectory& row, LongLineKind kind, const QDateTime& now)
{
    QChar type = u'-';
    if (kind == LongLineKind::Status && row.m_Link != 0)
        type = u'l';
    else if (row.m_Directory || row.m_Link != 0)
        type = u'd';
    const auto bit = [](bool set, char c) { return set ? QChar::fromLatin1(c) : QChar(u'-'); };
    QString line;
    line.reserve(80 + row.m_FilesName.size());
    line += type;
    line += bit(row.m_UserRead, 'r');
    line += bit(row.m_UserWrite, 'w');
    line += bit(row.m_UserExecute, 'x');
    line += bit(row.m_GroupRead, 'r');
    line += bit(row.m_GroupWrite, 'w');
    line += bit(row.m_GroupExecute, 'x');
    line += bit(row.m_OtherRead, 'r');
    line += bit(row.m_OtherWrite, 'w');
    line += bit(row.m_OtherExecute, 'x');
    // One multi-argument arg(): a name containing "%1" is never substituted again.
    line +=
        QStringLiteral("   1 %1 %2 %3 %4 %5\r\n")
            .arg(row.m_Login.left(8).rightJustified(8), row.m_GroupsName.left(8).rightJustified(8),
                 QString::number(row.m_Size).rightJustified(9), listingDate(row.m_Modified, now),
                 row.m_FilesName);
    return line;
}

} // namespace wharfside::engine
