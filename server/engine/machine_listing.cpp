#include "machine_listing.h"

#include "records.h"
#include "session_account.h"

#include <QStringList>

#include <array>
#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// In the order lines and FEAT show them.
const std::array<std::pair<MachineFacts::Fact, QLatin1String>, 5> kFactNames = {{
    {MachineFacts::Type, QLatin1String("type")},
    {MachineFacts::Size, QLatin1String("size")},
    {MachineFacts::Modify, QLatin1String("modify")},
    {MachineFacts::Perm, QLatin1String("perm")},
    {MachineFacts::Unique, QLatin1String("unique")},
}};

} // namespace

MachineFacts MachineFacts::chosen(const QString& argument)
{
    MachineFacts facts;
    facts.m_selected = 0;
    const QStringList names = argument.split(u';', Qt::SkipEmptyParts);
    for (const QString& name : names)
        for (const auto& [fact, known] : kFactNames)
            if (name.compare(known, Qt::CaseInsensitive) == 0)
                facts.m_selected |= fact;
    return facts;
}

QString MachineFacts::selectedList() const
{
    QString list;
    for (const auto& [fact, name] : kFactNames)
        if (has(fact))
            list += name + u';';
    return list;
}

QString MachineFacts::featureLine() const
{
    QString line = QStringLiteral("MLST ");
    for (const auto& [fact, name] : kFactNames)
        line += name + (has(fact) ? QLatin1String("*;") : QLatin1String(";"));
    return line;
}

QString machineLine(const MachineEntry& entry, MachineFacts facts, const QDateTime& now)
{
    // Appended piece by piece, never formatted through a pattern: MLSD builds ten
    // thousand of these as fast as LIST builds its lines.
    QString line;
    line.reserve(96 + entry.name.size());
    if (facts.has(MachineFacts::Type)) {
        line += QLatin1String("type=");
        line += entry.type;
        line += u';';
    }
    if (facts.has(MachineFacts::Size) && entry.isFile) {
        line += QLatin1String("size=");
        line += QString::number(entry.size);
        line += u';';
    }
    if (facts.has(MachineFacts::Modify)) {
        const QDateTime t = (entry.modified.isValid() ? entry.modified : now).toUTC();
        const QDate d = t.date();
        const QTime h = t.time();
        line += QString::asprintf("modify=%04d%02d%02d%02d%02d%02d;", d.year(), d.month(), d.day(),
                                  h.hour(), h.minute(), h.second());
    }
    if (facts.has(MachineFacts::Perm)) {
        line += QLatin1String("perm=");
        line += entry.perm;
        line += u';';
    }
    if (facts.has(MachineFacts::Unique)) {
        line += QLatin1String("unique=");
        line += QString::number(entry.unique);
        line += u';';
    }
    line += u' ';
    line += entry.name;
    line += QLatin1String("\r\n");
    return line;
}

QString filePermissions(const CSessionAccount& account, const CDBDirectory& file,
                        const CDBDirectory& directory, bool searchable)
{
    QString perm;
    if (!searchable)
        return perm;
    const bool writable = account.may(Right::Write, file);
    // RETR
    if (account.may(Right::Read, file))
        perm += u'r';
    // STOR over it, APPE to it: the overwrite right, the file's write bit, and a
    // directory that receives files
    if (account.mayOverwriteOwn() && writable && account.may(Right::Write, directory) &&
        directory.m_Parent != 0)
        perm += QLatin1String("aw");
    // DELE
    if (account.mayDeleteOwn() && writable)
        perm += u'd';
    // RNFR and RNTO
    if (account.mayRenameOwn() && writable)
        perm += u'f';
    return perm;
}

QString directoryPermissions(const CSessionAccount& account, const CDBDirectory& row,
                             const CDBDirectory& leadsInto, bool searchable)
{
    QString perm;
    if (!searchable)
        return perm;
    const bool enterable = account.may(Right::Execute, leadsInto);
    // STOR and MKD inside: the way through it, its write bit, and never a root
    const bool receives =
        enterable && account.may(Right::Write, leadsInto) && leadsInto.m_Parent != 0;
    // CWD
    if (enterable)
        perm += u'e';
    // LIST
    if (account.may(Right::Read, leadsInto))
        perm += u'l';
    if (receives)
        perm += QLatin1String("cm");
    // RMD (which takes no delete right); a root stays
    const bool removable = account.may(Right::Write, row) && row.m_Parent != 0;
    if (removable)
        perm += u'd';
    if (removable && account.mayRenameOwn())
        perm += u'f';
    return perm;
}

MachineEntry describedEntry(const CSessionAccount& account, const CDBDirectory& row,
                            const CDBDirectory& directory, const CDBDirectory* target,
                            bool searchable)
{
    MachineEntry entry;
    entry.isFile = !row.m_Directory && row.m_Link == 0;
    // A link lists as a directory, as LIST shows it.
    entry.type = entry.isFile ? QStringLiteral("file") : QStringLiteral("dir");
    entry.size = row.m_Size;
    entry.modified = row.m_Modified;
    entry.unique = row.m_ID;
    entry.name = row.m_FilesName;
    if (entry.isFile)
        entry.perm = filePermissions(account, row, directory, searchable);
    else if (row.m_Link == 0)
        entry.perm = directoryPermissions(account, row, row, searchable);
    else if (target)
        entry.perm = directoryPermissions(account, row, *target, searchable);
    return entry;
}

} // namespace wharfside::engine
