// Create Index: index.txt files listing each directory's entries.
#include "index_files.h"

#include "account_store.h"
#include "clock.h"
#include "host_file_locks.h"
#include "host_files.h"
#include "host_text.h"
#include "records.h"
#include "tree_store.h"
#include "virtual_file_system.h"

#include <vector>

namespace wharfside::tools {

namespace {

// Guards the walk against a damaged Parent chain that loops.
constexpr int kDeepest = 1000;
// Every formatted line is cut there.
constexpr qsizetype kLongestPiece = 1024;
// The index is handed to the disk in pieces of about this size.
constexpr qsizetype kWriteChunk = 64 * 1024;

QByteArray piece(const QString& text)
{
    return text.left(kLongestPiece).toUtf8();
}

} // namespace

int CIndexFiles::createIndex(qint32 directoryId, const IndexOptions& options)
{
    // The starting directory's domain frames every index of the walk.
    Frame frame;
    data::CDBFile directory(m_db);
    if (directory.openById(directoryId)) {
        if (const auto home = data::CAccountStore(m_db).domain(directory.m_Domain)) {
            frame.header = home->m_TextHeader.toUtf8();
            frame.footer = home->m_TextFooter.toUtf8();
        }
    }
    return buildIndex(directoryId, data::CVirtualFileSystem(m_db).hostDirectoryOf(directoryId),
                      options, frame, 0);
}

int CIndexFiles::buildIndex(qint32 directoryId, const std::optional<data::disk::HostPath>& host,
                            const IndexOptions& options, const Frame& frame, int depth)
{
    data::CDBFile directory(m_db);
    if (depth > kDeepest || !directory.openById(directoryId))
        return 0;
    int written = 0;
    // A root has no host directory, and a link in index.txt's place or on the way to it
    // is never written through: no index then, but the walk goes on.
    const std::optional<data::disk::HostPath> path =
        host ? host->child(indexFileName()) : std::nullopt;
    const data::UniqueFd file =
        path ? data::disk::openRegularFile(*path, data::disk::FileAccess::Replace)
             : data::UniqueFd();
    QByteArray text;
    if (file) {
        text += "**\r\n";
        text += piece(QStringLiteral("**     Index of: %1\r\n").arg(directory.m_Title));
        text += piece(QStringLiteral("**     Found in: %1\r\n")
                          .arg(data::CVirtualFileSystem(m_db).virtualPath(directoryId)));
        // The long date, the time and the time zone's name.
        text += piece(QStringLiteral("** Last updated: %1\r\n")
                          .arg(timeText(data::clock().now(), "%A, %B %-d, %Y %X %Z")));
        text += "**\r\n";
        text += frame.header;
        text += "**\r\n";
        text += "** Filename        Date   Description\r\n";
        text += "*************************************************************\r\n";
    }
    // One walk over the entries both writes their lines and gathers the subdirectories;
    // after a failed write no further line is written.
    bool ok = true;
    std::vector<std::pair<qint32, std::optional<data::disk::HostPath>>> subdirectories;
    data::CTreeStore(m_db).forEachEntryIn(
        directoryId, data::EntryOrder::FilesFirstByName, [&](data::CDBFile& child) {
            if (options.includeSubdirectories && child.m_Directory)
                subdirectories.emplace_back(
                    child.m_ID, child.m_Link != 0
                                    ? std::nullopt
                                    : data::disk::directoryOfRow(host, child.m_Name, child.m_Path));
            if (!file || !ok || (options.skipBlank && child.m_Title.isEmpty()))
                return true;
            text += piece(child.m_Name.leftJustified(18) + u' ' +
                          timeText(child.m_Modified, "%y%m%d").rightJustified(6) + u' ' +
                          child.m_Title + QStringLiteral("\r\n"));
            if (text.size() >= kWriteChunk) {
                ok = writeAll(file.get(), text);
                text.clear();
            }
            return true;
        });
    if (file) {
        text += frame.footer;
        text += "**\r\n";
        if (ok && writeAll(file.get(), text))
            ++written;
    }

    for (const auto& [id, place] : subdirectories)
        written += buildIndex(id, place, options, frame, depth + 1);
    return written;
}

} // namespace wharfside::tools
