// RETR: one file of the virtual tree to the client, from the REST offset if one is set.
#include "control_socket.h"
#include "records.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

using namespace wharfside::data;

void CControlSocket::cmdRetr(const QString& path)
{
    if (m_dataConnectionOpen) {
        reply(QStringLiteral("125 Data connection already open.  Transfer starting.\r\n"));
        return;
    }
    const CVirtualFileSystem fs = fileSystem();
    const std::unique_ptr<CDBFile> found = fs.entry(resolvePath(path));
    if (!found) {
        reply(QStringLiteral("550 No such file.\r\n"));
        return;
    }
    const CDBFile& file = *found;
    if (file.m_Directory || file.m_Link != 0) {
        reply(QStringLiteral("550 %1: Not a file\r\n").arg(path));
        return;
    }
    if (!may(Right::Read, file)) {
        reply(QStringLiteral("550 %1: Access denied.\r\n").arg(path));
        return;
    }
    if (m_ratio != 0) {
        const qint64 uploaded = m_bytesUploaded, downloaded = m_bytesDownloaded, ratio = m_ratio;
        if (downloaded + file.m_Size >= ratio * uploaded) {
            reply(
                QStringLiteral("450-Download:Upload ratio too great.  Try uploading more first.\r\n"
                               "450 UL:%1  DL:%2   Ratio: 1:%3  Bytes left: %4\r\n")
                    .arg(uploaded)
                    .arg(downloaded)
                    .arg(ratio)
                    .arg(ratio * uploaded - downloaded));
            return;
        }
    }
    const std::optional<QString> hostPath = fs.hostFileOf(file);
    HostFile host = hostPath ? openForDownload(*hostPath) : HostFile{};
    if (!host) {
        reply(QStringLiteral("550 %1: Unable to open.\r\n").arg(path));
        return;
    }
    m_transfer.fileName = file.m_Name;
    m_transfer.fileSize = file.m_Size;
    m_transfer.fileId = file.m_ID;
    m_transfer.hostPath = *hostPath;
    m_transfer.file = std::move(host);
    openDataConnection(DataAction::Download);
}

void CControlSocket::downloadContinuation()
{
    // The offset serves this download only, whatever becomes of it.
    const qint64 offset = std::exchange(m_restartOffset, 0);
    m_ctx.sessions.downloadStarted(m_connectionId, m_transfer.fileName);
    replyAtOnce(
        QStringLiteral("150 File status OK.  Opening data connection for %1 (%2 bytes).\r\n")
            .arg(m_transfer.fileName)
            .arg(m_transfer.fileSize));
    m_dataConnectionOpen = true;
    m_dataSending = true;
    // Handed over before the counting: the first bytes are on their way while the
    // database is written, and the end of the transfer (226) comes only after it.
    m_transfer.data->sendFile(std::move(m_transfer.file), offset, m_transfer.fileSize);
    // A download counts when it starts, also if it is aborted later.
    m_bytesDownloaded += m_transfer.fileSize;
    m_ctx.activityLog.write(m_userId, m_conn.peerAddress, LogDownload, m_transfer.fileId);
    fileSystem().recordDownload(m_userId, m_transfer.fileId);
}

} // namespace wharfside::engine
