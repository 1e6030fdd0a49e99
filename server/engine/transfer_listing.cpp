// LIST, NLST and MLSD: listings built from the Directory query alone, never from the host
// disk.
#include "transfer_commands.h"

#include "clock.h"
#include "control_socket.h"
#include "listing_format.h"
#include "machine_listing.h"
#include "records.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

#include <unordered_map>
#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

void CTransferCommands::list(const QString* path, bool longForm)
{
    if (m_dataConnectionOpen) {
        m_session.reply(125, QStringLiteral("Data connection already open.  Transfer starting."));
        return;
    }
    if (refusedClearData())
        return;
    const qint32 current = m_session.paths().currentId();
    qint32 id = path ? m_session.paths().resolve(*path) : current;
    if (path && id == 0) {
        // Clients that take the server for a Unix one send ls options ("LIST -a"). An
        // entry that really has such a name was found above; otherwise the options go
        // and the rest is listed.
        if (const std::optional<QString> rest = withoutListOptions(*path))
            id = rest->isEmpty() ? current : m_session.paths().resolve(*rest);
    }
    m_transfer.listItemId = id;
    m_transfer.listKind = longForm ? ListingKind::Long : ListingKind::Names;
    openDataConnection(DataAction::Listing);
}

void CTransferCommands::listingContinuation()
{
    m_session.replyAtOnce(150, QStringLiteral("File status OK.  Opening data connection."));
    m_dataConnectionOpen = true;
    m_dataSending = true;
    m_transfer.data->sendText(
        m_transfer.listKind == ListingKind::Machine
            ? machineListingText()
            : listingText(m_transfer.listItemId, m_transfer.listKind == ListingKind::Long));
}

QByteArray CTransferCommands::listingText(qint32 itemId, bool longForm) const
{
    // A missing entry and a directory the session may not read both list nothing.
    QString text;
    if (itemId == 0)
        return {};
    const CVirtualFileSystem fs = m_session.fileSystem();
    std::unique_ptr<CDBDirectory> entry = fs.listingEntry(itemId);
    if (!entry)
        return {};
    const QDateTime now = data::clock().now();
    const auto line = [&](const CDBDirectory& row) {
        text += longListingLine(row, LongLineKind::Listing, now);
    };
    const auto name = [&](const QString& shown) { text += shown + QLatin1String("\r\n"); };
    if (!entry->m_Directory) {
        if (longForm)
            line(*entry);
        else
            name(entry->m_FilesName);
        return text.toUtf8();
    }
    entry = listedEntry(fs, std::move(entry));
    if (!entry)
        return {};
    if (!m_session.account().may(Right::Read, *entry))
        return {};
    if (longForm)
        fs.forEachListingLine(entry->m_ID, CVirtualFileSystem::Order::ByName, line);
    else
        fs.forEachListingName(entry->m_ID, CVirtualFileSystem::Order::ByName, name);
    return text.toUtf8();
}

void CTransferCommands::mlsd(const QString* path)
{
    if (m_dataConnectionOpen) {
        m_session.reply(125, QStringLiteral("Data connection already open.  Transfer starting."));
        return;
    }
    if (refusedClearData())
        return;
    // Unlike LIST, whose replies stay as they always were, a directory that cannot be
    // listed is refused before any data connection: RFC 3659 wants an error here.
    const QString shown = path ? *path : m_session.paths().shownCurrentPath();
    const PathWalk walked = m_session.paths().walk(path ? *path : QStringLiteral("."));
    if (walked.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(shown));
        return;
    }
    const CVirtualFileSystem fs = m_session.fileSystem();
    std::unique_ptr<CDBDirectory> entry =
        walked.found() ? fs.listingEntry(walked.entryId) : nullptr;
    if (!entry) {
        m_session.reply(550, QStringLiteral("%1: No such file or directory.").arg(shown));
        return;
    }
    const std::unique_ptr<CDBDirectory> directory = listedEntry(fs, std::move(entry));
    if (!directory || !directory->m_Directory) {
        m_session.reply(501, QStringLiteral("%1: Not a directory.").arg(shown));
        return;
    }
    if (!m_session.account().may(Right::Read, *directory)) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(shown));
        return;
    }
    m_transfer.listItemId = directory->m_ID;
    m_transfer.listKind = ListingKind::Machine;
    m_transfer.listFacts = m_session.extensions().machineFacts();
    // A directory too deep to enter has no place; it is listed without its parent.
    m_transfer.listParentId = walked.place && walked.place->depth() > 0 ? walked.place->upId() : 0;
    openDataConnection(DataAction::Listing);
}

QByteArray CTransferCommands::machineListingText() const
{
    const CVirtualFileSystem fs = m_session.fileSystem();
    const CSessionAccount& account = m_session.account();
    const std::unique_ptr<CDBDirectory> directory = fs.listingEntry(m_transfer.listItemId);
    if (!directory)
        return {};
    const QDateTime now = data::clock().now();
    const MachineFacts facts = m_transfer.listFacts;
    QString text;
    MachineEntry self = describedEntry(account, *directory, *directory, nullptr, true);
    self.type = QStringLiteral("cdir");
    self.name = QStringLiteral(".");
    appendMachineLine(text, self, facts, now);
    if (const std::unique_ptr<CDBDirectory> up =
            m_transfer.listParentId != 0 ? fs.listingEntry(m_transfer.listParentId) : nullptr) {
        MachineEntry parent = describedEntry(account, *up, *up, nullptr, true);
        parent.type = QStringLiteral("pdir");
        parent.name = QStringLiteral("..");
        appendMachineLine(text, parent, facts, now);
    }
    // Every command on an entry walks through the directory: without its execute right
    // the session can do nothing with any of them.
    const bool searchable = account.may(Right::Execute, *directory);
    // Links are few; each target is read once however many links lead to it.
    std::unordered_map<qint32, std::unique_ptr<CDBDirectory>> targets;
    fs.forEachListingFacts(
        directory->m_ID, CVirtualFileSystem::Order::ByName, [&](const CDBDirectory& row) {
            const CDBDirectory* target = nullptr;
            if (row.m_Link != 0) {
                auto it = targets.find(row.m_Link);
                if (it == targets.end())
                    it = targets.emplace(row.m_Link, fs.listingEntry(row.m_Link)).first;
                target = it->second.get();
            }
            appendMachineLine(text, describedEntry(account, row, *directory, target, searchable),
                              facts, now);
        });
    return text.toUtf8();
}

} // namespace wharfside::engine
