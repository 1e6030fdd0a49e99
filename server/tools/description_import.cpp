// Add Descriptions: titles and long descriptions from files next to the host files.
#include "index_files.h"

#include "host_file_locks.h"
#include "host_text.h"
#include "prompter.h"
#include "records.h"
#include "tree_store.h"
#include "unit_of_work.h"
#include "virtual_file_system.h"

#include <QStringDecoder>

#include <vector>

namespace wharfside::tools {

namespace {

constexpr int kDeepest = 1000;
// A long description is the first this many bytes of its file.
constexpr qsizetype kLongDescriptionBytes = 255;
constexpr qsizetype kLongestTitle = 127;

// Text of a description file; a character cut in half at the end is left out.
QString decoded(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

// The entry's name up to its last dot; the whole name when it has none.
QString baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The long description from the entry's .txt file, or failing that its .doc file, as
// chosen: the file's first bytes without the white space they start with. Nothing when
// no file opens or what it holds is blank.
std::optional<QString> longDescription(const std::optional<data::disk::HostPath>& hostDirectory,
                                       const QString& name, const DescriptionOptions& options)
{
    if (!hostDirectory)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    for (const auto& [chosen, suffix] :
         {std::pair(options.txtFile, ".txt"), std::pair(options.docFile, ".doc")}) {
        if (!chosen || bytes)
            continue;
        if (const auto path = hostDirectory->child(baseName(name) + QLatin1String(suffix)))
            bytes = readHostFile(*path, kLongDescriptionBytes);
    }
    if (!bytes)
        return std::nullopt;
    const QString text = decoded(*bytes);
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (start == text.size())
        return std::nullopt;
    return text.mid(start);
}

// The long description's first line. Description files written on this host end
// their lines in a line feed alone, so either line end ends it.
QString firstLineOf(const QString& description)
{
    qsizetype end = 0;
    while (end < description.size() && description[end] != u'\r' && description[end] != u'\n')
        ++end;
    return description.left(end);
}

} // namespace

QString CIndexFiles::lookUpDescription(const QString& descriptIon, const QString& name)
{
    const qsizetype n = name.size();
    for (const QStringView line : QStringView(descriptIon).split(u'\n')) {
        if (line.size() < n || line.left(n).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QStringView rest = line.mid(std::min(n + 1, line.size()));
        qsizetype end = 0;
        while (end < rest.size() && end < kLongestTitle && rest[end].unicode() >= 32)
            ++end;
        return rest.left(end).toString();
    }
    return {};
}

int CIndexFiles::addDescriptions(qint32 directoryId, const DescriptionOptions& options,
                                 data::IPrompter& prompter)
{
    if (!options.anySource()) {
        prompter.showMessage(nothingToSearch());
        return -1;
    }
    return describe(directoryId, data::CVirtualFileSystem(m_db).hostDirectoryOf(directoryId),
                    options, 0);
}

int CIndexFiles::describe(qint32 directoryId,
                          const std::optional<data::disk::HostPath>& hostDirectory,
                          const DescriptionOptions& options, int depth)
{
    data::CDBFile directory(m_db);
    if (depth > kDeepest || !directory.openById(directoryId))
        return 0;
    // A root has no host directory, and one behind a link on the host is not read: only
    // the first-line source can work there.
    std::optional<QString> descriptIon;
    if (options.descriptIon && hostDirectory)
        if (const auto path = hostDirectory->child(descriptIonName()))
            if (const auto bytes = readHostFile(*path))
                descriptIon = decoded(*bytes);

    int changed = 0;
    std::vector<std::pair<qint32, std::optional<data::disk::HostPath>>> subdirectories;
    // A directory's rows change together or not at all, as a refresh's do.
    data::inOneTransaction(m_db, [&](data::CDatabase& db) {
        data::CTreeStore(db).forEachEntryIn(
            directoryId, data::EntryOrder::AsStored, [&](data::CDBFile& rows) {
                if (rows.m_Directory)
                    subdirectories.emplace_back(
                        rows.m_ID, rows.m_Link != 0 ? std::nullopt
                                                    : data::disk::directoryOfRow(
                                                          hostDirectory, rows.m_Name, rows.m_Path));
                const QString title = rows.m_Title, description = rows.m_Description;
                rows.edit();
                if ((options.txtFile || options.docFile) &&
                    (!options.onlyBlank || rows.m_Description.isEmpty()))
                    if (const auto text = longDescription(hostDirectory, rows.m_Name, options))
                        rows.m_Description = *text;
                if (!options.onlyBlank || rows.m_Title.isEmpty()) {
                    if (descriptIon) {
                        const QString found = lookUpDescription(*descriptIon, rows.m_Name);
                        if (!found.isEmpty())
                            rows.m_Title = found;
                    }
                    // Runs after descript.ion and wins over it.
                    if (options.firstLine && !rows.m_Description.isEmpty())
                        rows.m_Title = firstLineOf(rows.m_Description);
                }
                // Only what changed is written; an unchanged row costs no statement.
                rows.update();
                if (rows.m_Title != title || rows.m_Description != description)
                    ++changed;
                return true;
            });
    });
    if (options.includeSubdirectories)
        for (const auto& [id, place] : subdirectories)
            changed += describe(id, place, options, depth + 1);
    return changed;
}

} // namespace wharfside::tools
