// RETR: one file of the virtual tree to the client, from the REST offset if one is set.
#include "transfer_commands.h"

#include "control_socket.h"
#include "records.h"
#include "virtual_file_system.h"

namespace wharfside::engine {

using namespace wharfside::data;

void CTransferCommands::retr(const QString& path)
{
    if (m_dataConnectionOpen) {
        m_session.reply(125, QStringLiteral("Data connection already open.  Transfer starting."));
        return;
    }
    if (refusedClearData())
        return;
    const CVirtualFileSystem fs = m_session.fileSystem();
    const PathWalk walked = m_session.paths().walk(path);
    if (walked.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(path));
        return;
    }
    const std::unique_ptr<CDBFile> found = fs.entry(walked.found() ? walked.entryId : 0);
    if (!found) {
        m_session.reply(550, QStringLiteral("No such file."));
        return;
    }
    const CDBFile& file = *found;
    if (file.m_Directory || file.m_Link != 0) {
        m_session.reply(550, QStringLiteral("%1: Not a file").arg(path));
        return;
    }
    if (!m_session.account().may(Right::Read, file)) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(path));
        return;
    }
    const CSessionAccount& account = m_session.account();
    if (account.ratio() != 0) {
        const qint64 uploaded = account.bytesUploaded(), downloaded = account.bytesDownloaded(),
                     ratio = account.ratio();
        if (downloaded + file.m_Size >= ratio * uploaded) {
            m_session.reply(
                450,
                QStringLiteral("Download:Upload ratio too great.  Try uploading more first.\r\n"
                               "UL:%1  DL:%2   Ratio: 1:%3  Bytes left: %4")
                    .arg(uploaded)
                    .arg(downloaded)
                    .arg(ratio)
                    .arg(ratio * uploaded - downloaded));
            return;
        }
    }
    const std::optional<disk::HostPath> hostPath = fs.hostFileOf(file);
    HostFile host = hostPath ? openForDownload(*hostPath) : HostFile{};
    if (!host) {
        m_session.reply(550, QStringLiteral("%1: Unable to open.").arg(path));
        return;
    }
    m_transfer.fileName = file.m_Name;
    m_transfer.fileSize = file.m_Size;
    m_transfer.fileId = file.m_ID;
    m_transfer.hostPath = *hostPath;
    m_transfer.file = std::move(host);
    openDataConnection(DataAction::Download);
}

void CTransferCommands::downloadContinuation()
{
    // The offset serves this download only, whatever becomes of it.
    const qint64 offset = std::exchange(m_restartOffset, 0);
    m_session.context().sessions.downloadStarted(m_session.connectionId(), m_transfer.fileName);
    m_session.replyAtOnce(
        150, QStringLiteral("File status OK.  Opening data connection for %1 (%2 bytes).")
                 .arg(m_transfer.fileName)
                 .arg(m_transfer.fileSize));
    m_dataConnectionOpen = true;
    m_dataSending = true;
    // Before the hand-over: the first piece may be counted as soon as the file is given.
    if (CSpyFeed* spy = m_session.spy())
        spy->transferStarted(SpyEvent::Kind::DownloadStarted, m_transfer.fileName);
    // Handed over before the counting: the first bytes are on their way while the
    // database is written, and the end of the transfer (226) comes only after it.
    m_transfer.data->limitRate(m_session.account().downloadBytesPerSecond());
    m_transfer.data->sendFile(std::move(m_transfer.file), offset, m_transfer.fileSize);
    // A download counts when it starts, also if it is aborted later.
    m_session.account().countDownload(m_transfer.fileSize);
    const qint32 userId = m_session.account().userId();
    m_session.context().activityLog.write(userId, m_session.connection().peerAddress, LogDownload,
                                          m_transfer.fileId);
    m_session.fileSystem().recordDownload(userId, m_transfer.fileId);
}

} // namespace wharfside::engine
