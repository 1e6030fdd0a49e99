// Create Index: index.txt files listing each directory's entries.
#include "index_files.h"

#include "clock.h"
#include "host_file_locks.h"
#include "host_files.h"
#include "host_text.h"
#include "records.h"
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
        data::CDBHome home(m_db);
        home.setFilter(QStringLiteral("id=?"), {directory.m_Domain});
        home.open();
        if (!home.isEOF()) {
            frame.header = home.m_TextHeader.toUtf8();
            frame.footer = home.m_TextFooter.toUtf8();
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
    data::CDBFile children(m_db);
    children.setFilter(QStringLiteral("parent=?"), {directoryId});
    children.setSort(QStringLiteral("directory,name"));
    children.open();

    int written = 0;
    // A root has no host directory, and a link in index.txt's place or on the way to it
    // is never written through: no index then, but the walk goes on.
    const std::optional<data::disk::HostPath> path =
        host ? host->child(indexFileName()) : std::nullopt;
    const data::UniqueFd file =
        path ? data::disk::openRegularFile(*path, data::disk::FileAccess::Replace)
             : data::UniqueFd();
    if (file) {
        QByteArray text;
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
        bool ok = true;
        for (; !children.isEOF() && ok; children.moveNext()) {
            if (options.skipBlank && children.m_Title.isEmpty())
                continue;
            text += piece(children.m_Name.leftJustified(18) + u' ' +
                          timeText(children.m_Modified, "%y%m%d").rightJustified(6) + u' ' +
                          children.m_Title + QStringLiteral("\r\n"));
            if (text.size() >= kWriteChunk) {
                ok = writeAll(file.get(), text);
                text.clear();
            }
        }
        text += frame.footer;
        text += "**\r\n";
        if (ok && writeAll(file.get(), text))
            ++written;
    }

    if (options.includeSubdirectories) {
        std::vector<std::pair<qint32, std::optional<data::disk::HostPath>>> subdirectories;
        for (children.moveFirst(); !children.isEOF(); children.moveNext())
            if (children.m_Directory)
                subdirectories.emplace_back(
                    children.m_ID,
                    children.m_Link != 0
                        ? std::nullopt
                        : data::disk::directoryOfRow(host, children.m_Name, children.m_Path));
        children.close();
        for (const auto& [id, place] : subdirectories)
            written += buildIndex(id, place, options, frame, depth + 1);
    }
    return written;
}

} // namespace wharfside::tools
