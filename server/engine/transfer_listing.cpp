// LIST and NLST: listings built from the Directory query alone, never from the host disk.
#include "control_socket.h"
#include "listing_format.h"
#include "records.h"
#include "transfer_arguments.h"

#include <QStringList>

#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// The Directory query's columns that a listing line shows, in this order.
constexpr std::pair<const char*, ColumnType> kLineColumns[] = {
    {"Directory", ColumnType::Bool},     {"Link", ColumnType::Long},
    {"Files.Name", ColumnType::Text},    {"Login", ColumnType::Text},
    {"Groups.Name", ColumnType::Text},   {"Size", ColumnType::Long},
    {"Modified", ColumnType::DateTime},  {"User Read", ColumnType::Bool},
    {"User Write", ColumnType::Bool},    {"User Execute", ColumnType::Bool},
    {"Group Read", ColumnType::Bool},    {"Group Write", ColumnType::Bool},
    {"Group Execute", ColumnType::Bool}, {"Other Read", ColumnType::Bool},
    {"Other Write", ColumnType::Bool},   {"Other Execute", ColumnType::Bool},
};

// Calls `line` with each row of the Directory query below a directory, in name order.
// The rows go straight from the statement into `row` (a record object used as a plain
// row, never opened): a directory of ten thousand entries is listed without loading
// it into a record object first and without its columns that no line shows.
template <typename Line>
void forEachChild(CDatabase& db, qint32 directoryId, CDBDirectory& row, Line line)
{
    const CDialect& dialect = db.dialect();
    QStringList names;
    std::vector<ColumnBinding> bindings;
    for (const auto& [name, type] : kLineColumns) {
        names << dialect.quoteIdentifier(QString::fromLatin1(name));
        bindings.push_back({type, type == ColumnType::Text ? kText : 0});
    }
    COdbcStatement statement(db);
    statement.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                          .arg(names.join(u','), dialect.quoteIdentifier(QStringLiteral("Directory")),
                               dialect.translate(QStringLiteral("parent=?")),
                               dialect.translate(QStringLiteral("files.name"))));
    statement.bindColumns(bindings);
    statement.execute({directoryId});
    std::vector<SqlValue> v;
    while (statement.fetch(v)) {
        row.m_Directory = v[0].toBool();
        row.m_Link = v[1].toInt();
        row.m_FilesName = v[2].toText();
        row.m_Login = v[3].toText();
        row.m_GroupsName = v[4].toText();
        row.m_Size = v[5].toInt();
        row.m_Modified = v[6].toDateTime();
        row.m_UserRead = v[7].toBool();
        row.m_UserWrite = v[8].toBool();
        row.m_UserExecute = v[9].toBool();
        row.m_GroupRead = v[10].toBool();
        row.m_GroupWrite = v[11].toBool();
        row.m_GroupExecute = v[12].toBool();
        row.m_OtherRead = v[13].toBool();
        row.m_OtherWrite = v[14].toBool();
        row.m_OtherExecute = v[15].toBool();
        line(std::as_const(row));
    }
    statement.closeCursor();
}

} // namespace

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
    const qint32 current = m_dirIds[static_cast<size_t>(m_depth)];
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
    CDBDirectory entry(m_ctx.db());
    entry.setFilter(QStringLiteral("ID=?"), {itemId});
    entry.open();
    if (entry.isEOF())
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    const auto line = [&](const CDBDirectory& row) {
        if (longForm)
            text += longListingLine(row, LongLineKind::Listing, now);
        else
            text += row.m_FilesName + QLatin1String("\r\n");
    };
    if (!entry.m_Directory) {
        line(entry);
        return text.toUtf8();
    }
    qint32 directoryId = entry.m_ID;
    if (entry.m_Link != 0) {
        // A link lists the directory it leads to, as entering it would.
        entry.setFilter(QStringLiteral("ID=?"), {entry.m_Link});
        entry.requery();
        if (entry.isEOF())
            return {};
        directoryId = entry.m_ID;
    }
    if (!may(Right::Read, entry))
        return {};
    forEachChild(m_ctx.db(), directoryId, entry, line);
    return text.toUtf8();
}

} // namespace wharfside::engine
