// STOR and APPE: a file from the client into a directory of the virtual tree, from the
// start, from REST's offset, or after what the file holds. The Files row is written
// only once the upload has completed; an aborted upload records nothing.
#include "transfer_commands.h"

#include "control_socket.h"
#include "records.h"
#include "settings_store.h"
#include "space_accounting.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

#include <algorithm>
#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

void CTransferCommands::stor(const QString& path)
{
    // The offset serves this upload only, whatever becomes of it.
    const qint64 offset = std::exchange(m_restartOffset, 0);
    store(path, offset > 0 ? StoreKind::Resume : StoreKind::Replace, offset);
}

void CTransferCommands::appe(const QString& path)
{
    m_restartOffset = 0;
    store(path, StoreKind::Append, 0);
}

void CTransferCommands::store(const QString& path, StoreKind kind, qint64 offset)
{
    const QString verb =
        kind == StoreKind::Append ? QStringLiteral("APPE") : QStringLiteral("STOR");
    if (m_dataConnectionOpen) {
        m_session.reply(125, QStringLiteral("Data connection already open.  Transfer starting."));
        return;
    }
    if (refusedClearData())
        return;
    const QString accessDenied = QStringLiteral("%1: Access denied.").arg(path);
    const CVirtualFileSystem fs = m_session.fileSystem();
    const qint32 existingId = m_session.paths().resolve(path);
    if (existingId != 0) {
        // Replacing a file destroys its contents: besides the overwrite right it takes
        // the right to write that file, as deleting or renaming it does.
        const std::unique_ptr<CDBFile> existing =
            m_session.account().mayOverwriteOwn() ? fs.entry(existingId) : nullptr;
        if (!existing || existing->m_Directory || existing->m_Link != 0 ||
            !m_session.account().may(Right::Write, *existing)) {
            m_session.reply(553, accessDenied);
            return;
        }
    }
    const QString name = storeFileName(path);
    if (isForbiddenStoreName(name)) {
        m_session.reply(553, QStringLiteral("%1: invalid file name.").arg(path));
        return;
    }
    const QString invalidPath = QStringLiteral("Unable to create file.  Invalid path.");
    // Through a link the file goes into the directory it leads to, as entering it would.
    const ContainingDirectory where = m_session.paths().containingDirectory(path);
    if (where.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, QStringLiteral("Unable to write file.  Access denied."));
        return;
    }
    const std::unique_ptr<CDBFile> found = fs.entry(where.found() ? where.directoryId : 0);
    if (!found || !found->m_Directory) {
        m_session.reply(550, invalidPath);
        return;
    }
    const CDBFile& directory = *found;
    // Roots have no host directory of their own and never receive files.
    const bool mayWrite =
        m_session.account().may(Right::Write, directory) && directory.m_Parent != 0;
    const std::optional<disk::HostPath> hostDirectory =
        mayWrite ? fs.hostDirectoryOf(directory.m_ID) : std::nullopt;
    const std::optional<disk::HostPath> hostPath =
        hostDirectory ? hostDirectory->child(name) : std::nullopt;
    if (!hostPath) {
        m_session.reply(550, QStringLiteral("Unable to write file.  Access denied."));
        return;
    }
    if (space::exceeded(m_session.account().spaceUsed(), m_session.account().spaceLimit())) {
        m_session.reply(550, QStringLiteral("Unable to write file.  Space exceeded."));
        return;
    }
    HostFile host;
    ContinuedFile continued;
    if (kind == StoreKind::Replace) {
        host = openForUpload(*hostPath);
    } else {
        continued =
            kind == StoreKind::Resume ? openToResume(*hostPath, offset) : openToAppend(*hostPath);
        host = std::move(continued.file);
    }
    m_session.context().sessions.setActivity(m_session.connectionId(), verb + u' ' + path);
    if (continued.beyondEnd) {
        // One multi-argument arg(): a path containing "%1" is never substituted again.
        m_session.reply(
            554, QStringLiteral("Restart offset %1 is beyond the end of %2 (%3 bytes).")
                     .arg(QString::number(offset), path, QString::number(continued.sizeBefore)));
        return;
    }
    if (!host) {
        m_session.reply(550, QStringLiteral("Unable to write file."));
        return;
    }
    m_transfer.continued = kind != StoreKind::Replace;
    m_transfer.sizeBefore = continued.sizeBefore;
    m_transfer.writesFrom = continued.writesFrom;
    m_transfer.storVerb = verb;
    m_transfer.fileName = name;
    m_transfer.fileId = existingId;
    m_transfer.hostPath = *hostPath;
    m_transfer.parentDirId = directory.m_ID;
    m_transfer.storArgument = path;
    m_transfer.file = std::move(host);
    openDataConnection(DataAction::Upload);
}

void CTransferCommands::uploadContinuation()
{
    m_transfer.completion =
        m_transfer.fileId != 0 ? UploadCompletion::ExistingFile : UploadCompletion::NewFile;
    m_dataConnectionOpen = true;
    m_session.replyAtOnce(150, QStringLiteral("File status OK.  Opening data connection."));
    if (CSpyFeed* spy = m_session.spy())
        spy->transferStarted(SpyEvent::Kind::UploadStarted, m_transfer.fileName);
    m_transfer.data->limitRate(m_session.account().uploadBytesPerSecond());
    m_transfer.data->receiveFile(std::move(m_transfer.file));
}

void CTransferCommands::recordUpload()
{
    const RecordedUpload recorded = m_session.fileSystem().recordUpload(
        {m_transfer.parentDirId, m_transfer.fileName,
         m_transfer.completion == UploadCompletion::ExistingFile ? m_transfer.fileId : 0,
         m_transfer.hostPath,
         m_session.account().newEntryOwner(
             m_session.connection().domainId,
             settings::readBits(m_session.context().settings, settings::kNewEntryBitKeys))});
    CSessionAccount& account = m_session.account();
    if (m_transfer.continued) {
        // Only what this upload added: the bytes received, and the growth of the file
        // (smaller when a resumed upload cut off more than it sent).
        account.countUpload(std::max<qint64>(0, recorded.size - m_transfer.writesFrom),
                            account.spaceUsed() +
                                static_cast<double>(recorded.size - m_transfer.sizeBefore));
    } else {
        account.countUpload(recorded.size,
                            space::afterStore(account.spaceUsed(), m_transfer.hostPath));
    }
    m_session.context().sessions.uploadCounted(m_session.connectionId());
    m_session.context().activityLog.write(account.userId(), m_session.connection().peerAddress,
                                          LogUpload, recorded.fileId);
}

} // namespace wharfside::engine
