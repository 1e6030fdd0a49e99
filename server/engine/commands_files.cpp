// File and directory commands: DELE, MKD/XMKD, RMD/XRMD, RNFR and RNTO. The file
// system service keeps the rows and the host entries in step; these handlers decide
// rights and turn its results into replies.
#include "control_socket.h"
#include "records.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

using namespace wharfside::data;

void CControlSocket::logAction(int action, qint32 fileId, const QString& more)
{
    // The log records what happened; it never changes the answer to the client.
    try {
        m_ctx.activityLog.write(m_userId, m_conn.peerAddress, action, fileId, more);
    } catch (const CDBException& e) {
        qWarning("Activity log row %d not written: %s", action, qPrintable(e.message()));
    }
}

void CControlSocket::cmdDele(const QString& path)
{
    const QString denied = QStringLiteral("550 %1 not deleted.  Access denied.\r\n").arg(path);
    // Without the right to delete own files the path is not even looked up.
    if (!m_mayDeleteOwn) {
        reply(denied);
        return;
    }
    CVirtualFileSystem fs = fileSystem();
    const std::unique_ptr<CDBFile> entry = fs.entry(resolvePath(path));
    if (!entry) {
        reply(QStringLiteral("550 No such file or directory.\r\n"));
        return;
    }
    // A root row is the account's whole tree: losing it would lock the user out.
    if (!may(Right::Write, *entry) || entry->m_Parent == 0) {
        reply(denied);
        return;
    }

    if (entry->m_Directory || entry->m_Link != 0) {
        // Only the row goes; the host directory stays on disk (RMD removes both).
        switch (fs.deleteEmptyDirectory(*entry, HostDirectory::Keep).outcome) {
        case DeleteResult::Outcome::NotEmpty:
            reply(QStringLiteral("450 Directory is not empty.\r\n"));
            return;
        case DeleteResult::Outcome::Deleted:
            logAction(LogDelete, 0, entry->m_Path);
            reply(QStringLiteral("250 DELE command successful.\r\n"));
            return;
        default:
            reply(QStringLiteral("550 Unable to delete directory.\r\n"));
            return;
        }
    }

    const DeleteResult deleted = fs.deleteFile(*entry);
    if (deleted.outcome == DeleteResult::Outcome::HostFailed) {
        reply(QStringLiteral("450 %1 not deleted.\r\n").arg(path));
        return;
    }
    // The host file is gone: the client is told so even if the row could not follow.
    if (deleted.outcome == DeleteResult::Outcome::RowKept)
        qWarning("DELE: row %d stays after its host file was deleted: %s", entry->m_ID,
                 qPrintable(deleted.problem));
    logAction(LogDelete, 0, deleted.hostPath);
    reply(QStringLiteral("250 DELE command successful.\r\n"));
}

void CControlSocket::cmdRmd(const QString& path)
{
    CVirtualFileSystem fs = fileSystem();
    const std::unique_ptr<CDBFile> entry = fs.entry(resolvePath(path));
    if (!entry) {
        reply(QStringLiteral("550 No such directory.\r\n"));
        return;
    }
    if (!may(Right::Write, *entry) || entry->m_Parent == 0) {
        reply(QStringLiteral("550 %1 not deleted.  Access denied.\r\n").arg(path));
        return;
    }
    const DeleteResult removed = fs.deleteEmptyDirectory(*entry, HostDirectory::Remove);
    switch (removed.outcome) {
    case DeleteResult::Outcome::NotADirectory:
        reply(QStringLiteral("553 %1 not a directory.\r\n").arg(path));
        return;
    case DeleteResult::Outcome::NotEmpty:
        reply(QStringLiteral("450 %1 not empty.\r\n").arg(path));
        return;
    case DeleteResult::Outcome::Deleted:
        logAction(LogDelete, 0, removed.hostPath);
        reply(QStringLiteral("250 RMD command successful.\r\n"));
        return;
    default:
        reply(QStringLiteral("550 %1 not removed.\r\n").arg(path));
        return;
    }
}

void CControlSocket::cmdMkd(const QString& path)
{
    if (resolvePath(path) != 0) {
        reply(QStringLiteral("550 Path already exists\r\n"));
        return;
    }
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!isValidNewName(name)) {
        reply(QStringLiteral("553 %1: invalid directory name.\r\n").arg(path));
        return;
    }
    CVirtualFileSystem fs = fileSystem();
    const std::unique_ptr<CDBFile> target = fs.entry(resolveContainingDirectory(path));
    if (!target || !target->m_Directory) {
        reply(QStringLiteral("550 Unable to create directory.  Invalid path.\r\n"));
        return;
    }
    // A domain's root rows never receive directories.
    if (!may(Right::Write, *target) || target->m_Parent == 0) {
        reply(QStringLiteral("550 Unable to create directory.  Access denied.\r\n"));
        return;
    }
    const MakeDirectoryResult made = fs.makeDirectory(*target, name, newEntryOwner());
    if (made.outcome != MakeDirectoryResult::Outcome::Made) {
        if (made.outcome == MakeDirectoryResult::Outcome::RowFailed)
            qWarning("MKD: row for %s not added: %s", qPrintable(name), qPrintable(made.problem));
        reply(QStringLiteral("550 Unable to create directory.\r\n"));
        return;
    }
    reply(QStringLiteral("250 MKD command successful.\r\n"));
}

void CControlSocket::cmdRnfr(const QString& path)
{
    // Every RNFR replaces the source; one that finds nothing forgets the earlier one.
    m_fileState.renameFromId = resolvePath(path);
    if (m_fileState.renameFromId != 0)
        reply(QStringLiteral("350 File OK.  Waiting destination name.\r\n"));
    else
        reply(QStringLiteral("550 %1: File or directory does not exist.\r\n").arg(path));
}

void CControlSocket::cmdRnto(const QString& name)
{
    if (!m_mayRenameOwn) {
        reply(QStringLiteral("550 File not renamed.  Access denied.\r\n"));
        return;
    }
    if (m_fileState.renameFromId == 0) {
        reply(QStringLiteral("503 Bad sequence of commands.\r\n"));
        return;
    }
    // The new name stays in the source's host directory, so it must be one plain
    // element: "/", "." or ".." would move the entry elsewhere on the host.
    if (!isValidNewName(name)) {
        m_fileState.renameFromId = 0;
        reply(QStringLiteral("550 Invalid file name.\r\n"));
        return;
    }
    CVirtualFileSystem fs = fileSystem();
    const std::unique_ptr<CDBFile> source = fs.entry(m_fileState.renameFromId);
    if (source && !may(Right::Write, *source)) {
        reply(QStringLiteral("550 File not renamed.  Access denied.\r\n"));
        return;
    }
    // Removed since RNFR, a root, a name taken, a file in use, or the disk refused.
    if (!source || fs.rename(*source, name) != RenameResult::Renamed) {
        reply(QStringLiteral("550 File not renamed.\r\n"));
        return;
    }
    logAction(LogRename, source->m_ID);
    reply(QStringLiteral("250 RNTO command successful.\r\n"));
}

} // namespace wharfside::engine
