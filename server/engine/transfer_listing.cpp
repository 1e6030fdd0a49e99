// LIST and NLST: listings built from the Directory query alone, never from the host disk.
#include "transfer_commands.h"

#include "clock.h"
#include "control_socket.h"
#include "listing_format.h"
#include "records.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

void CTransferCommands::list(const QString* path, bool longForm)
{
    if (m_dataConnectionOpen) {
        m_session.reply(125, QStringLiteral("Data connection already open.  Transfer starting."));
        return;
    }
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
    m_transfer.listLong = longForm;
    openDataConnection(DataAction::Listing);
}

void CTransferCommands::listingContinuation()
{
    m_session.replyAtOnce(150, QStringLiteral("File status OK.  Opening data connection."));
    m_dataConnectionOpen = true;
    m_dataSending = true;
    m_transfer.data->sendText(listingText(m_transfer.listItemId, m_transfer.listLong));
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
        if (longForm)
            text += longListingLine(row, LongLineKind::Listing, now);
        else
            text += row.m_FilesName + QLatin1String("\r\n");
    };
    if (!entry->m_Directory) {
        line(*entry);
        return text.toUtf8();
    }
    entry = listedEntry(fs, std::move(entry));
    if (!entry)
        return {};
    if (!m_session.account().may(Right::Read, *entry))
        return {};
    fs.forEachListingLine(entry->m_ID, CVirtualFileSystem::Order::ByName, line);
    return text.toUtf8();
}

} // namespace wharfside::engine
