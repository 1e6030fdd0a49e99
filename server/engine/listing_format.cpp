#include "listing_format.h"

#include "records.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

QString listingDate(const QDateTime& modified, const QDateTime& now)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = modified.isValid() ? modified.toLocalTime() : now.toLocalTime();
    const QDate d = t.date();
    if (d.year() == now.toLocalTime().date().year())
        return QString::asprintf("%s %02d %02d:%02d", months[d.month() - 1], d.day(),
                                 t.time().hour(), t.time().minute());
    return QString::asprintf("%s %02d %04d ", months[d.month() - 1], d.day(), d.year());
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
