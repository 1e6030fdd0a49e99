// LIST and NLST: listings built from the Directory query alone, never from the host disk.
#include "clock.h"
#include "control_socket.h"
#include "listing_format.h"
#include "records.h"
#include "transfer_arguments.h"
#include "virtual_file_system.h"

#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

void CControlSocket::cmdList(const QString&)
{
    startListing(nullptr, true);
}

void CControlSocket::cmdListPath(const QString& path)
{
    startListing(&path, true);
}

void CControlSocket::cmdNlst(const QString&)
{
    startListing(nullptr, false);
}

void CControlSocket::cmdNlstPath(const QString& path)
{
    startListing(&path, false);
}

void CControlSocket::startListing(const QString* path, bool longForm)
{
    if (m_dataConnectionOpen) {
        reply(QStringLiteral("125 Data connection already open.  Transfer starting.\r\n"));
        return;
    }
    const qint32 current = m_place.currentId();
    qint32 id = path ? resolvePath(*path) : current;
    if (path && id == 0) {
        // Clients that take the server for a Unix one send ls options ("LIST -a"). An
        // entry that really has such a name was found above; otherwise the options go
        // and the rest is listed.
        if (const std::optional<QString> rest = withoutListOptions(*path))
            id = rest->isEmpty() ? current : resolvePath(*rest);
    }
    m_transfer.listItemId = id;
    m_transfer.listLong = longForm;
    openDataConnection(DataAction::Listing);
}

void CControlSocket::listingContinuation()
{
    replyAtOnce(QStringLiteral("150 File status OK.  Opening data connection.\r\n"));
    m_dataConnectionOpen = true;
    m_dataSending = true;
    m_transfer.data->sendText(listingText(m_transfer.listItemId, m_transfer.listLong));
}

QByteArray CControlSocket::listingText(qint32 itemId, bool longForm) const
{
    // A missing entry and a directory the session may not read both list nothing.
    QString text;
    if (itemId == 0)
        return {};
    const CVirtualFileSystem fs = fileSystem();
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
    if (entry->m_Link != 0) {
        // A link lists the directory it leads to, as entering it would.
        entry = fs.listingEntry(entry->m_Link);
        if (!entry)
            return {};
    }
    if (!may(Right::Read, *entry))
        return {};
    fs.forEachListingLine(entry->m_ID, CVirtualFileSystem::Order::ByName, line);
    return text.toUtf8();
}

} // namespace wharfside::engine
