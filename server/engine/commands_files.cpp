// File and directory commands: DELE, MKD/XMKD, RMD/XRMD, RNFR and RNTO. Each keeps
// the Files rows and the host directories in step in its own order; the order decides
// which of the two is left behind when the second step fails, and clients and the
// administrator can see the difference.
#include "control_socket.h"
#include "host_entries.h"
#include "moved_directories.h"
#include "records.h"
#include "transfer_arguments.h"
#include "transfer_files.h"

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

bool CControlSocket::hasChildren(qint32 directoryId) const
{
    return m_ctx.db()
        .queryValue(QStringLiteral("select id from files where parent=? limit 1"), {directoryId})
        .has_value();
}

void CControlSocket::cmdDele(const QString& path)
{
    const QString denied = QStringLiteral("550 %1 not deleted.  Access denied.\r\n").arg(path);
    // Without the delete right the path is not even looked up.
    if (!m_mayDeleteOwn) {
        reply(denied);
        return;
    }
    CDBFile entry(m_ctx.db());
    const qint32 id = resolvePath(path);
    if (id == 0 || !entry.openById(id)) {
        reply(QStringLiteral("550 No such file or directory.\r\n"));
        return;
    }
    // A root row is the account's whole tree: losing it would lock the user out.
    if (!may(Right::Write, entry) || entry.m_Parent == 0) {
        reply(denied);
        return;
    }

    if (entry.m_Directory || entry.m_Link != 0) {
        if (hasChildren(entry.m_ID)) {
            reply(QStringLiteral("450 Directory is not empty.\r\n"));
            return;
        }
        // Only the row goes; the host directory stays on disk (RMD removes both).
        try {
            entry.deleteRow();
        } catch (const CDBException&) {
            reply(QStringLiteral("550 Unable to delete directory.\r\n"));
            return;
        }
        logAction(LogDelete, 0, entry.m_Path);
        reply(QStringLiteral("250 DELE command successful.\r\n"));
        return;
    }

    CDBFile parent(m_ctx.db());
    std::optional<QString> hostFile;
    if (parent.openById(entry.m_Parent))
        hostFile = hostChildPath(parent.m_Path, entry.m_Name);
    // A file that a transfer has open is not deleted under it.
    CHostFileLocks::Lock inUse;
    if (hostFile)
        inUse = CHostFileLocks::instance().tryWrite(*hostFile);
    if (!inUse || !disk::removeFile(*hostFile)) {
        reply(QStringLiteral("450 %1 not deleted.\r\n").arg(path));
        return;
    }
    // The host file is gone: the client is told so even if the row cannot follow.
    try {
        entry.deleteRow();
    } catch (const CDBException& e) {
        qWarning("DELE: row %d stays after its host file was deleted: %s", entry.m_ID,
                 qPrintable(e.message()));
    }
    logAction(LogDelete, 0, *hostFile);
    reply(QStringLiteral("250 DELE command successful.\r\n"));
}

void CControlSocket::cmdRmd(const QString& path)
{
    CDBFile entry(m_ctx.db());
    const qint32 id = resolvePath(path);
    if (id == 0 || !entry.openById(id)) {
        reply(QStringLiteral("550 No such directory.\r\n"));
        return;
    }
    if (!may(Right::Write, entry) || entry.m_Parent == 0) {
        reply(QStringLiteral("550 %1 not deleted.  Access denied.\r\n").arg(path));
        return;
    }
    if (!entry.m_Directory) {
        reply(QStringLiteral("553 %1 not a directory.\r\n").arg(path));
        return;
    }
    if (hasChildren(entry.m_ID)) {
        reply(QStringLiteral("450 %1 not empty.\r\n").arg(path));
        return;
    }
    try {
        entry.deleteRow();
    } catch (const CDBException&) {
        reply(QStringLiteral("550 %1 not removed.\r\n").arg(path));
        return;
    }
    // The row is gone whatever happens on disk; a host directory that still holds
    // something (or a link, which owns none) stays.
    if (entry.m_Link == 0)
        disk::removeDirectory(entry.m_Path);
    logAction(LogDelete, 0, entry.m_Path);
    reply(QStringLiteral("250 RMD command successful.\r\n"));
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
    CDBFile target(m_ctx.db());
    const qint32 targetId = resolveContainingDirectory(path);
    if (targetId == 0 || !target.openById(targetId) || !target.m_Directory) {
        reply(QStringLiteral("550 Unable to create directory.  Invalid path.\r\n"));
        return;
    }
    // A domain's root rows never receive directories.
    if (!may(Right::Write, target) || target.m_Parent == 0) {
        reply(QStringLiteral("550 Unable to create directory.  Access denied.\r\n"));
        return;
    }
    // A link owns no host directory of its own.
    const std::optional<QString> hostDirectory =
        target.m_Link == 0 ? hostChildPath(target.m_Path, name) : std::nullopt;
    if (!hostDirectory || !disk::makeDirectory(*hostDirectory)) {
        reply(QStringLiteral("550 Unable to create directory.\r\n"));
        return;
    }

    CDBFile row(m_ctx.db());
    try {
        row.addNew();
        row.m_Name = name;
        row.m_Parent = target.m_ID;
        row.m_Path = *hostDirectory;
        row.m_Directory = true;
        row.m_Link = row.m_Size = row.m_Downloads = 0;
        row.m_Title.clear();
        row.m_Description.clear();
        setNewEntryOwnership(row);
        row.update();
    } catch (const CDBException& e) {
        // Without its row the new host directory would be an orphan nobody can reach.
        disk::removeDirectory(*hostDirectory);
        qWarning("MKD: row for %s not added: %s", qPrintable(*hostDirectory),
                 qPrintable(e.message()));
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
    const QString notRenamed = QStringLiteral("550 File not renamed.\r\n");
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
    CDBFile source(m_ctx.db());
    if (!source.openById(m_fileState.renameFromId)) {
        reply(notRenamed); // removed since RNFR
        return;
    }
    if (!may(Right::Write, source)) {
        reply(QStringLiteral("550 File not renamed.  Access denied.\r\n"));
        return;
    }
    CDBFile parent(m_ctx.db());
    if (source.m_Parent == 0 || !parent.openById(source.m_Parent)) {
        reply(notRenamed);
        return;
    }
    const auto from = hostChildPath(parent.m_Path, source.m_Name);
    const auto to = hostChildPath(parent.m_Path, name);
    // A row of that name would shadow or be shadowed by the renamed one.
    CDBPathFind taken(m_ctx.db());
    taken.setFilter(QStringLiteral("parent=? and name=?"), {parent.m_ID, name});
    taken.open();
    // A file that a transfer has open keeps its name until the transfer ends.
    CHostFileLocks::Lock inUse;
    if (from && !source.m_Directory)
        inUse = CHostFileLocks::instance().tryWrite(*from);
    if (!from || !to || !taken.isEOF() || (!source.m_Directory && !inUse) ||
        !disk::renameNoReplace(*from, *to)) {
        reply(notRenamed);
        return;
    }
    try {
        source.edit();
        source.m_Name = name;
        source.update();
    } catch (const CDBException&) {
        // Put the host entry back so that disk and rows still agree.
        disk::renameNoReplace(*to, *from);
        reply(notRenamed);
        return;
    }
    if (source.m_Directory)
        followMovedDirectory(m_ctx.db(), *from, *to);
    logAction(LogRename, source.m_ID);
    reply(QStringLiteral("250 RNTO command successful.\r\n"));
}

} // namespace wharfside::engine
