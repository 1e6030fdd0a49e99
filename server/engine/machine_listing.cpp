/*
 * Builds the lines of MLST and MLSD replies, and the OPTS MLST and FEAT text, for a chosen set of
 * facts. MachineFacts keeps that choice as a bit set, and kFactNames maps each bit to its name in
 * the one fixed order that every output uses. describedEntry turns a directory row into a
 * MachineEntry, taking its perm letters from filePermissions or directoryPermissions, which ask
 * the session account the same rights the commands check. appendMachineLine then writes the
 * selected facts and the name, and machineLine wraps it to give a single line.
 */
#include "machine_listing.h"

#include "records.h"
#include "session_account.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <cstdio>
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
    // Cleared first, so the default of all facts is dropped and only names in the argument stay;
    // an argument with no known name selects none.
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
    // Walked in kFactNames order, so selecting "size;type;" still yields "type;size;".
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
    QString line;
    appendMachineLine(line, entry, facts, now);
    return line;
}

void appendMachineLine(QString& text, const MachineEntry& entry, MachineFacts facts,
                       const QDateTime& now)
{
    // Numbers are written into a buffer of their own, never formatted through a QString:
    // MLSD appends ten thousand of these as fast as LIST builds its lines.
    char buffer[32];
    // Converts into the shared buffer and appends only the characters written; 32 bytes hold any
    // 64-bit value.
    const auto number = [&](qint64 value) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        text += QLatin1String(buffer, end - buffer);
    };
    if (facts.has(MachineFacts::Type)) {
        text += QLatin1String("type=");
        text += entry.type;
        text += u';';
    }
    // Size is given for files only: a directory or link line carries no size fact even when it is
    // selected.
    if (facts.has(MachineFacts::Size) && entry.isFile) {
        text += QLatin1String("size=");
        number(entry.size);
        text += u';';
    }
    if (facts.has(MachineFacts::Modify)) {
        // A row without a time shows `now`; either way the time is turned into UTC before its
        // fields are written, giving for example 20240101000000.
        const QDateTime t = (entry.modified.isValid() ? entry.modified : now).toUTC();
        const QDate d = t.date();
        const QTime h = t.time();
        const int length =
            std::snprintf(buffer, sizeof buffer, "modify=%04d%02d%02d%02d%02d%02d;", d.year(),
                          d.month(), d.day(), h.hour(), h.minute(), h.second());
        text += QLatin1String(buffer, length);
    }
    // An empty perm is still written, as "perm=;", when the fact is selected.
    if (facts.has(MachineFacts::Perm)) {
        text += QLatin1String("perm=");
        text += entry.perm.text();
        text += u';';
    }
    if (facts.has(MachineFacts::Unique)) {
        text += QLatin1String("unique=");
        number(entry.unique);
        text += u';';
    }
    text += u' ';
    text += entry.name;
    text += QLatin1String("\r\n");
}

PermLetters filePermissions(const CSessionAccount& account, const CDBDirectory& file,
                            const CDBDirectory& directory, bool searchable)
{
    PermLetters perm;
    if (!searchable)
        return perm;
    const bool writable = account.may(Right::Write, file);
    // RETR
    if (account.may(Right::Read, file))
        perm.add('r');
    // STOR over it, APPE to it: the overwrite right, the file's write bit, and a
    // directory that receives files
    if (account.mayOverwriteOwn() && writable && account.may(Right::Write, directory) &&
        directory.m_Parent != 0) {
        // Replacing and appending need the same rights, so both letters come together, giving for
        // example "rawdf" for a file with every right.
        perm.add('a');
        perm.add('w');
    }
    // DELE
    if (account.mayDeleteOwn() && writable)
        perm.add('d');
    // RNFR and RNTO
    if (account.mayRenameOwn() && writable)
        perm.add('f');
    return perm;
}

PermLetters directoryPermissions(const CSessionAccount& account, const CDBDirectory& row,
                                 const CDBDirectory& leadsInto, bool searchable)
{
    PermLetters perm;
    if (!searchable)
        return perm;
    // Entering, listing and creating are judged on leadsInto, which is the link's target for a
    // link row.
    const bool enterable = account.may(Right::Execute, leadsInto);
    // STOR and MKD inside: the way through it, its write bit, and never a root
    const bool receives =
        enterable && account.may(Right::Write, leadsInto) && leadsInto.m_Parent != 0;
    // CWD
    if (enterable)
        perm.add('e');
    // LIST
    if (account.may(Right::Read, leadsInto))
        perm.add('l');
    if (receives) {
        perm.add('c');
        perm.add('m');
    }
    // RMD (which takes no delete right); a root stays
    const bool removable = account.may(Right::Write, row) && row.m_Parent != 0;
    if (removable)
        perm.add('d');
    if (removable && account.mayRenameOwn())
        perm.add('f');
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
    // A link whose target is gone gets no perm letters at all, though it still lists as a dir.
    if (entry.isFile)
        entry.perm = filePermissions(account, row, directory, searchable);
    else if (row.m_Link == 0)
        entry.perm = directoryPermissions(account, row, row, searchable);
    else if (target)
        entry.perm = directoryPermissions(account, row, *target, searchable);
    return entry;
}

} // namespace wharfside::engine
