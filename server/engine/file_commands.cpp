#include "file_commands.h"

#include "control_socket.h"
#include "records.h"
#include "reply_format.h"
#include "settings_store.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

using namespace wharfside::data;

void CFileCommands::dele(const QString& path)
{
    const QString denied = QStringLiteral("%1 not deleted.  Access denied.").arg(path);
    // Without the right to delete own files the path is not even looked up.
    if (!m_session.account().mayDeleteOwn()) {
        m_session.reply(550, denied);
        return;
    }
    CVirtualFileSystem fs = m_session.fileSystem();
    const PathWalk walked = m_session.paths().walk(path);
    if (walked.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, denied);
        return;
    }
    const std::unique_ptr<CDBFile> entry = fs.entry(walked.found() ? walked.entryId : 0);
    if (!entry) {
        m_session.reply(550, QStringLiteral("No such file or directory."));
        return;
    }
    // A root row is the account's whole tree: losing it would lock the user out.
    if (!m_session.account().may(Right::Write, *entry) || entry->m_Parent == 0) {
        m_session.reply(550, denied);
        return;
    }

    if (entry->m_Directory || entry->m_Link != 0) {
        // Only the row goes; the host directory stays on disk (RMD removes both).
        switch (fs.deleteEmptyDirectory(*entry, HostDirectory::Keep).outcome) {
        case DeleteResult::Outcome::NotEmpty:
            m_session.reply(450, QStringLiteral("Directory is not empty."));
            return;
        case DeleteResult::Outcome::Deleted:
            m_session.logAction(LogDelete, 0, entry->m_Path);
            m_session.reply(250, QStringLiteral("DELE command successful."));
            return;
        default:
            m_session.reply(550, QStringLiteral("Unable to delete directory."));
            return;
        }
    }

    const DeleteResult deleted = fs.deleteFile(*entry);
    if (deleted.outcome == DeleteResult::Outcome::HostFailed) {
        m_session.reply(450, QStringLiteral("%1 not deleted.").arg(path));
        return;
    }
    // The host file is gone: the client is told so even if the row could not follow.
    if (deleted.outcome == DeleteResult::Outcome::RowKept)
        qWarning("DELE: row %d stays after its host file was deleted: %s", entry->m_ID,
                 qPrintable(deleted.problem));
    m_session.logAction(LogDelete, 0, deleted.hostPath);
    m_session.reply(250, QStringLiteral("DELE command successful."));
}

void CFileCommands::rmd(const QString& path)
{
    const QString denied = QStringLiteral("%1 not deleted.  Access denied.").arg(path);
    CVirtualFileSystem fs = m_session.fileSystem();
    const PathWalk walked = m_session.paths().walk(path);
    if (walked.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, denied);
        return;
    }
    const std::unique_ptr<CDBFile> entry = fs.entry(walked.found() ? walked.entryId : 0);
    if (!entry) {
        m_session.reply(550, QStringLiteral("No such directory."));
        return;
    }
    if (!m_session.account().may(Right::Write, *entry) || entry->m_Parent == 0) {
        m_session.reply(550, denied);
        return;
    }
    const DeleteResult removed = fs.deleteEmptyDirectory(*entry, HostDirectory::Remove);
    switch (removed.outcome) {
    case DeleteResult::Outcome::NotADirectory:
        m_session.reply(553, QStringLiteral("%1 not a directory.").arg(path));
        return;
    case DeleteResult::Outcome::NotEmpty:
        m_session.reply(450, QStringLiteral("%1 not empty.").arg(path));
        return;
    case DeleteResult::Outcome::Deleted:
        m_session.logAction(LogDelete, 0, removed.hostPath);
        m_session.reply(250, QStringLiteral("RMD command successful."));
        return;
    default:
        m_session.reply(550, QStringLiteral("%1 not removed.").arg(path));
        return;
    }
}

void CFileCommands::mkd(const QString& path)
{
    if (m_session.paths().resolve(path) != 0) {
        m_session.reply(550, QStringLiteral("Path already exists"));
        return;
    }
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!isValidNewName(name)) {
        m_session.reply(553, QStringLiteral("%1: invalid directory name.").arg(path));
        return;
    }
    const QString denied = QStringLiteral("Unable to create directory.  Access denied.");
    const ContainingDirectory where = m_session.paths().containingDirectory(path);
    if (where.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, denied);
        return;
    }
    CVirtualFileSystem fs = m_session.fileSystem();
    const std::unique_ptr<CDBFile> target = fs.entry(where.found() ? where.directoryId : 0);
    if (!target || !target->m_Directory) {
        m_session.reply(550, QStringLiteral("Unable to create directory.  Invalid path."));
        return;
    }
    // A domain's root rows never receive directories.
    if (!m_session.account().may(Right::Write, *target) || target->m_Parent == 0) {
        m_session.reply(550, denied);
        return;
    }
    // Looked up before the directory is made, so that a database failure here cannot
    // turn a made directory into a 451.
    const bool namesTheDirectory = m_session.extensions().featuresRequested();
    const QString shownPath =
        namesTheDirectory ? m_session.paths().shownPathOfNew(path) : QString();
    const MakeDirectoryResult made = fs.makeDirectory(
        *target, name,
        m_session.account().newEntryOwner(
            m_session.connection().domainId,
            settings::readBits(m_session.context().settings, settings::kNewEntryBitKeys)));
    if (made.outcome != MakeDirectoryResult::Outcome::Made) {
        if (made.outcome == MakeDirectoryResult::Outcome::RowFailed)
            qWarning("MKD: row for %s not added: %s", qPrintable(name), qPrintable(made.problem));
        m_session.reply(550, QStringLiteral("Unable to create directory."));
        return;
    }
    // A client that asked for the features understands the RFC 959 reply naming the
    // new directory; every other client keeps the reply it has always had.
    if (namesTheDirectory)
        m_session.reply(257, quotedPath(shownPath) + QLatin1String(" MKD command successful."));
    else
        m_session.reply(250, QStringLiteral("MKD command successful."));
}

void CFileCommands::rnfr(const QString& path)
{
    // Every RNFR replaces the source; one that finds nothing forgets the earlier one.
    m_renameFromId = m_session.paths().resolve(path);
    if (m_renameFromId != 0)
        m_session.reply(350, QStringLiteral("File OK.  Waiting destination name."));
    else
        m_session.reply(550, QStringLiteral("%1: File or directory does not exist.").arg(path));
}

void CFileCommands::rnto(const QString& name)
{
    if (!m_session.account().mayRenameOwn()) {
        m_session.reply(550, QStringLiteral("File not renamed.  Access denied."));
        return;
    }
    if (m_renameFromId == 0) {
        m_session.reply(503, QStringLiteral("Bad sequence of commands."));
        return;
    }
    // A path names the directory too; its last element becomes one element of a host
    // path, so "/", "." or ".." cannot be part of it.
    const bool isPath = name.contains(u'/');
    const QString newName = isPath ? name.mid(name.lastIndexOf(u'/') + 1) : name;
    if (!isValidNewName(newName)) {
        m_renameFromId = 0;
        m_session.reply(550, QStringLiteral("Invalid file name."));
        return;
    }
    CVirtualFileSystem fs = m_session.fileSystem();
    const std::unique_ptr<CDBFile> source = fs.entry(m_renameFromId);
    if (source && !m_session.account().may(Right::Write, *source)) {
        m_session.reply(550, QStringLiteral("File not renamed.  Access denied."));
        return;
    }
    if (source && isPath) {
        const ContainingDirectory where = m_session.paths().containingDirectory(name);
        if (where.outcome == PathWalk::Outcome::Refused) {
            m_session.reply(550, QStringLiteral("File not renamed.  Access denied."));
            return;
        }
        const std::unique_ptr<CDBFile> target = fs.entry(where.found() ? where.directoryId : 0);
        if (!target || !target->m_Directory) {
            m_session.reply(550, QStringLiteral("File not renamed.  No such directory."));
            return;
        }
        if (target->m_ID != source->m_Parent) {
            moveTo(*source, *target, newName);
            return;
        }
    }
    // Removed since RNFR, a root, a name taken, a file in use, or the disk refused.
    if (!source || fs.rename(*source, newName) != RenameResult::Renamed) {
        m_session.reply(550, QStringLiteral("File not renamed."));
        return;
    }
    m_session.logAction(LogRename, source->m_ID);
    m_session.reply(250, QStringLiteral("RNTO command successful."));
}

void CFileCommands::moveTo(CDBFile& source, const CDBFile& target, const QString& newName)
{
    // What DELE needs where the entry leaves, and what STOR and MKD need where it
    // arrives (a root never receives entries).
    CSessionAccount& account = m_session.account();
    if (!account.mayDeleteOwn() || source.m_Parent == 0 || !account.may(Right::Write, target) ||
        target.m_Parent == 0) {
        m_session.reply(550, QStringLiteral("File not renamed.  Access denied."));
        return;
    }
    switch (m_session.fileSystem().moveEntry(source, target, newName)) {
    case EntryMoveResult::Moved:
        m_session.logAction(LogRename, source.m_ID);
        m_session.reply(250, QStringLiteral("RNTO command successful."));
        return;
    case EntryMoveResult::IntoItself:
        m_session.reply(550,
                        QStringLiteral("File not renamed.  A directory cannot move into itself."));
        return;
    case EntryMoveResult::OtherFileSystem:
        m_session.reply(550,
                        QStringLiteral("File not renamed.  The target is on another file system."));
        return;
    default:
        m_session.reply(550, QStringLiteral("File not renamed."));
        return;
    }
}

} // namespace wharfside::engine
