// STOR: a file from the client into a directory of the virtual tree. The Files row is
// written only once the upload has completed; an aborted upload records nothing.
#include "control_socket.h"
#include "records.h"
#include "space_accounting.h"
#include "transfer_arguments.h"

#include <QFileInfo>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
QDateTime wholeSeconds(QDateTime t)
{
    t = t.toLocalTime();
    return t.addMSecs(-t.time().msec());
}
} // namespace

void CControlSocket::cmdStor(const QString& path)
{
    if (m_dataConnectionOpen) {
        reply(QStringLiteral("125 Data connection already open.  Transfer starting.\r\n"));
        return;
    }
    const QString accessDenied = QStringLiteral("553 %1: Access denied.\r\n").arg(path);
    const qint32 existingId = resolvePath(path);
    if (existingId != 0) {
        // Replacing needs the overwrite right only: not ownership, not the file's bits.
        CDBFile existing(m_ctx.db());
        if (!m_mayOverwriteOwn || !existing.openById(existingId) || existing.m_Directory ||
            existing.m_Link != 0) {
            reply(accessDenied);
            return;
        }
    }
    const QString name = storeFileName(path);
    if (isForbiddenStoreName(name)) {
        reply(QStringLiteral("553 %1: invalid file name.\r\n").arg(path));
        return;
    }
    const QString invalidPath = QStringLiteral("550 Unable to create file.  Invalid path.\r\n");
    CDBFile directory(m_ctx.db());
    const qint32 directoryId = resolveContainingDirectory(path);
    if (directoryId == 0 || !directory.openById(directoryId)) {
        reply(invalidPath);
        return;
    }
    // A link receives into the directory it leads to, as entering it would.
    if (directory.m_Link != 0 && !directory.openById(directory.m_Link)) {
        reply(invalidPath);
        return;
    }
    if (!directory.m_Directory) {
        reply(invalidPath);
        return;
    }
    // Roots have no host directory of their own and never receive files.
    const std::optional<QString> hostPath = hostChildPath(directory.m_Path, name);
    if (!may(Right::Write, directory) || directory.m_Parent == 0 || !hostPath) {
        reply(QStringLiteral("550 Unable to write file.  Access denied.\r\n"));
        return;
    }
    if (space::exceeded(m_spaceUsed, m_spaceLimit)) {
        reply(QString::fromLatin1(space::refusalReply()) + QLatin1String("\r\n"));
        return;
    }
    HostFile host = openForUpload(*hostPath);
    m_ctx.sessions.setActivity(m_connectionId, QStringLiteral("STOR %1").arg(path));
    if (!host) {
        reply(QStringLiteral("550 Unable to write file.\r\n"));
        return;
    }
    m_transfer.fileName = name;
    m_transfer.fileId = existingId;
    m_transfer.hostPath = *hostPath;
    m_transfer.parentDirId = directory.m_ID;
    m_transfer.storArgument = path;
    m_transfer.file = std::move(host);
    openDataConnection(DataAction::Upload);
}

void CControlSocket::uploadContinuation()
{
    m_transfer.completion =
        m_transfer.fileId != 0 ? UploadCompletion::ExistingFile : UploadCompletion::NewFile;
    m_dataConnectionOpen = true;
    replyAtOnce(QStringLiteral("150 File status OK.  Opening data connection.\r\n"));
    m_transfer.data->receiveFile(std::move(m_transfer.file));
}

void CControlSocket::recordUpload()
{
    const QFileInfo info(m_transfer.hostPath);
    const qint64 size = info.size();
    const QDateTime modified = wholeSeconds(info.lastModified());
    const QDateTime birth = info.birthTime();

    CDBFile row(m_ctx.db());
    if (m_transfer.completion == UploadCompletion::ExistingFile) {
        row.openById(m_transfer.fileId);
    } else {
        // Another session may have stored the same name since this STOR looked.
        row.setFilter(QStringLiteral("parent=? and name=?"),
                      {m_transfer.parentDirId, m_transfer.fileName});
        row.open();
    }
    if (!row.isEOF()) {
        // Keeps the listing true to the file that is now on disk.
        row.edit();
    } else {
        row.addNew();
        row.m_Name = info.fileName();
        row.m_Parent = m_transfer.parentDirId;
        row.m_Path.clear(); // no short alternative names on this host
        row.m_Directory = false;
        row.m_Link = 0;
        row.m_Created = wholeSeconds(birth.isValid() ? birth : info.lastModified());
        row.m_Downloads = 0;
        setNewEntryOwnership(row);
    }
    row.m_Size = size;
    row.m_Modified = modified;
    row.m_LastRead = wholeSeconds(info.lastRead());
    row.update();
    const qint32 fileId = row.m_ID;

    m_bytesUploaded += size;
    m_spaceUsed = space::afterStore(m_spaceUsed, m_transfer.hostPath);
    m_ctx.db().execute(QStringLiteral("update users set uploads=uploads+1 where id=?"), {m_userId});
    m_ctx.sessions.uploadCounted(m_connectionId);
    m_ctx.activityLog.write(m_userId, m_conn.peerAddress, LogUpload, fileId);
}

} // namespace wharfside::engine
