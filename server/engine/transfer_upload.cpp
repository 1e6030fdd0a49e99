// STOR: a file from the client into a directory of the virtual tree. The Files row is
// written only once the upload has completed; an aborted upload records nothing.
#include "control_socket.h"
#include "records.h"
#include "space_accounting.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

using namespace wharfside::data;

void CControlSocket::cmdStor(const QString& path)
{
    if (m_dataConnectionOpen) {
        reply(QStringLiteral("125 Data connection already open.  Transfer starting.\r\n"));
        return;
    }
    const QString accessDenied = QStringLiteral("553 %1: Access denied.\r\n").arg(path);
    const CVirtualFileSystem fs = fileSystem();
    const qint32 existingId = resolvePath(path);
    if (existingId != 0) {
        // Replacing needs the overwrite right only: not ownership, not the file's bits.
        const std::unique_ptr<CDBFile> existing =
            m_mayOverwriteOwn ? fs.entry(existingId) : nullptr;
        if (!existing || existing->m_Directory || existing->m_Link != 0) {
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
    // Through a link the file goes into the directory it leads to, as entering it would.
    const std::unique_ptr<CDBFile> found = fs.entry(resolveContainingDirectory(path));
    if (!found || !found->m_Directory) {
        reply(invalidPath);
        return;
    }
    const CDBFile& directory = *found;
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
    const RecordedUpload recorded = fileSystem().recordUpload(
        {m_transfer.parentDirId, m_transfer.fileName,
         m_transfer.completion == UploadCompletion::ExistingFile ? m_transfer.fileId : 0,
         m_transfer.hostPath, newEntryOwner()});
    m_bytesUploaded += recorded.size;
    m_spaceUsed = space::afterStore(m_spaceUsed, m_transfer.hostPath);
    m_ctx.sessions.uploadCounted(m_connectionId);
    m_ctx.activityLog.write(m_userId, m_conn.peerAddress, LogUpload, recorded.fileId);
}

} // namespace wharfside::engine
