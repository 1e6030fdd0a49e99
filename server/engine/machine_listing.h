#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace wharfside::data {
class CDBDirectory;
} // namespace wharfside::data

namespace wharfside::engine {

class CSessionAccount;

// The facts MLST and MLSD give for an entry, and which of them the client chose with
// OPTS MLST (all of them until it does).
class MachineFacts {
public:
    enum Fact : unsigned { Type = 1, Size = 2, Modify = 4, Perm = 8, Unique = 16 };

    bool has(Fact fact) const { return (m_selected & fact) != 0; }
    // OPTS MLST's argument: fact names each ended by ";", in any letter case; names this
    // server does not know are left out, as RFC 3659 asks.
    static MachineFacts chosen(const QString& argument);
    // "type;size;" for the OPTS reply: the facts now selected.
    QString selectedList() const;
    // FEAT's line: every fact, a "*" after the selected ones.
    QString featureLine() const;

private:
    unsigned m_selected = Type | Size | Modify | Perm | Unique;
};

// The letters of the perm fact, kept without an allocation: a listing makes one per entry.
class PermLetters {
public:
    void add(char letter) { m_letters[m_size++] = letter; }
    QLatin1String text() const { return QLatin1String(m_letters.data(), m_size); }

private:
    std::array<char, 8> m_letters{}; // at most "rawdf" or "elcmdf"
    qsizetype m_size = 0;
};

// What one line of a machine listing says about an entry.
struct MachineEntry {
    QString type; // file, dir, cdir or pdir
    bool isFile = false;
    qint64 size = 0;
    QDateTime modified; // invalid: the row has no time, and the present moment is shown
    PermLetters perm;
    qint32 unique = 0;
    QString name;
};

// "type=file;size=12;modify=20240101000000;perm=rwadf;unique=42; name" and CR LF:
// the selected facts in a fixed order, the time in UTC, the name as stored.
QString machineLine(const MachineEntry& entry, MachineFacts facts, const QDateTime& now);
// The same line added to the end of `text`, as MLSD gathers its listing.
void appendMachineLine(QString& text, const MachineEntry& entry, MachineFacts facts,
                       const QDateTime& now);

// The perm fact: what the session could do with the entry, decided by the same checks
// the commands make. `searchable` says whether the directory holding the entry lets
// a path through (its execute right): without it no command reaches the entry.
// A file needs the directory it lies in, for replacing and appending.
PermLetters filePermissions(const CSessionAccount& account, const data::CDBDirectory& file,
                            const data::CDBDirectory& directory, bool searchable);
// A directory row, or a link row together with the directory it leads into (the
// row itself for a plain directory).
PermLetters directoryPermissions(const CSessionAccount& account, const data::CDBDirectory& row,
                                 const data::CDBDirectory& leadsInto, bool searchable);

// An entry of `directory` as a machine listing line describes it. A link row comes
// with the directory it leads into (`target`; null when that is gone), whose rights
// decide entering, listing and creating; the row's own decide removing and renaming.
MachineEntry describedEntry(const CSessionAccount& account, const data::CDBDirectory& row,
                            const data::CDBDirectory& directory, const data::CDBDirectory* target,
                            bool searchable);

} // namespace wharfside::engine
