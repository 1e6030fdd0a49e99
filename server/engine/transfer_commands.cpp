// Data connections: PORT, PASV, EPRT, EPSV, ABOR and REST, and the plumbing every
// transfer shares: opening the data connection, the continuation that runs once it is
// ready, and the replies that end a transfer. LIST and NLST, RETR and STOR have files of their own.
#include "transfer_commands.h"

#include "control_socket.h"
#include "integer_text.h"
#include "socket_address.h"
#include "transfer_arguments.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace wharfside::engine {

using namespace wharfside::data;

CTransferCommands::CTransferCommands(CControlSocket& session)
    : m_session(session), m_dataAddress(session.connection().peerAddress),
      m_dataPort(session.connection().peerPort)
{
}

namespace {

int controlFamily(const CControlSocket& session)
{
    return addressFamily(session.connection().localAddress);
}

// The 522 answer to a network protocol this connection cannot use: the one it can.
Reply wrongProtocol(int family)
{
    return {
        522,
        QStringLiteral("Network protocol not supported, use (%1)").arg(family == AF_INET6 ? 2 : 1)};
}

// The IPv4 address PASV announces: the PassiveAddress setting when it is one (a host
// behind NAT names its public address there), else the one the client reached.
QString announcedAddress(CControlSocket& session, const QString& bound)
{
    const QString configured =
        session.context().settings.read(settings::key::PassiveAddress).trimmed();
    in_addr bytes{};
    if (!configured.isEmpty() &&
        ::inet_pton(AF_INET, configured.toLatin1().constData(), &bytes) == 1)
        return configured;
    return bound;
}

} // namespace

bool CTransferCommands::refusedAfterEpsvAll(const char* word)
{
    if (!m_epsvAll)
        return false;
    m_session.reply(503, QStringLiteral("%1 refused: EPSV ALL was sent, only EPSV may follow.")
                             .arg(QLatin1String(word)));
    return true;
}

void CTransferCommands::port(const QString& argument)
{
    if (refusedAfterEpsvAll("PORT"))
        return;
    const std::optional<PortTarget> target = parsePortArgument(argument);
    // Data goes only to the client itself, never to a third machine on its behalf.
    if (!target || target->address != m_session.connection().peerAddress) {
        m_session.reply(500, QStringLiteral("'PORT %1': Unknown command").arg(argument));
        return;
    }
    m_dataAddress = target->address;
    m_dataPort = target->port;
    m_transfer.passiveFailed = false;
    m_session.reply(200, QStringLiteral("PORT Command successful."));
}

void CTransferCommands::eprt(const QString& argument)
{
    if (refusedAfterEpsvAll("EPRT"))
        return;
    const std::optional<EprtArgument> parsed = parseEprtArgument(argument);
    if (!parsed) {
        m_session.reply(501, QStringLiteral("Syntax error in the EPRT argument."));
        return;
    }
    const int family = controlFamily(m_session);
    if (parsed->protocol != (family == AF_INET6 ? 2 : 1)) {
        m_session.reply(wrongProtocol(family));
        return;
    }
    // PORT's rules: data goes only to the client itself, never to a third machine on
    // its behalf, and never to a system port.
    const PortTarget& target = *parsed->target;
    if (target.address != m_session.connection().peerAddress || target.port < kLowestDataPort) {
        m_session.reply(501, QStringLiteral("EPRT refused: the data port must be on your own "
                                            "address and not below 1024."));
        return;
    }
    m_dataAddress = target.address;
    m_dataPort = target.port;
    m_transfer.passiveFailed = false;
    m_session.reply(200, QStringLiteral("EPRT Command successful."));
}

bool CTransferCommands::openPassive()
{
    if (auto old = std::move(m_transfer.passive)) {
        old->stop();
        old.release()->deleteLater(); // may be inside its own accept handler
    }
    m_transfer.passiveFailed = false;
    const settings::CSettingsStore& store = m_session.context().settings;
    const CPassiveSocket::PortRange range{store.read(settings::key::PassivePortMin),
                                          store.read(settings::key::PassivePortMax)};
    m_transfer.passive = CPassiveSocket::listenOn(
        m_session.connection().localAddress, range,
        [this](UniqueFd connection, const QString& peerAddress) {
            acceptDataConnection(std::move(connection), peerAddress);
        },
        [this] { passiveConnectionFailed(); }, m_session.connection().scopeId);
    if (!m_transfer.passive) {
        m_session.reply(CDataSocket::kCantOpen);
        return false;
    }
    return true;
}

void CTransferCommands::epsv(const QString* argument)
{
    const int family = controlFamily(m_session);
    if (argument) {
        const QString word = argument->trimmed();
        if (word.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) {
            m_epsvAll = true;
            m_session.reply(200, QStringLiteral("EPSV ALL command successful."));
            return;
        }
        bool isNumber = !word.isEmpty();
        for (const QChar c : word)
            isNumber = isNumber && isAsciiDigit(c);
        if (!isNumber) {
            m_session.reply(501, QStringLiteral("Syntax error in the EPSV argument."));
            return;
        }
        if (word != (family == AF_INET6 ? u"2" : u"1")) {
            m_session.reply(wrongProtocol(family));
            return;
        }
    }
    if (!openPassive())
        return;
    m_session.reply(
        229,
        QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(m_transfer.passive->port()));
}

void CTransferCommands::pasv()
{
    if (refusedAfterEpsvAll("PASV"))
        return;
    // PASV's reply has room for an IPv4 address only. Like ProFTPD, the server refuses
    // it on an IPv6 connection instead of announcing an address of another family;
    // clients use EPSV there (curl and lftp try it first anyway).
    if (controlFamily(m_session) == AF_INET6) {
        m_session.reply(501, QStringLiteral("PASV is not available on an IPv6 connection; "
                                            "use EPSV."));
        return;
    }
    if (!openPassive())
        return;
    const QStringList bytes =
        announcedAddress(m_session, m_transfer.passive->address()).split(u'.');
    const quint16 port = m_transfer.passive->port();
    m_session.reply(227, QStringLiteral("Entering Passive mode (%1,%2,%3,%4,%5,%6)")
                             .arg(bytes.value(0), bytes.value(1), bytes.value(2), bytes.value(3))
                             .arg(port >> 8)
                             .arg(port & 0xff));
}

void CTransferCommands::acceptDataConnection(UniqueFd connection, const QString& peerAddress)
{
    // Only the client may use its passive port; anybody else is dropped and the port
    // keeps waiting.
    if (peerAddress != m_dataAddress)
        return;
    if (m_transfer.data) {
        // A connection the client made without using it gives way; a running transfer
        // does not.
        if (m_transfer.data->hasTransfer())
            return;
        releaseDataSocket();
    }
    m_transfer.data = std::make_unique<CDataSocket>(std::move(connection), dataEvents());
    protectDataConnection();
    if (auto listener = std::move(m_transfer.passive)) {
        listener->stop(); // one PASV serves one connection
        listener.release()->deleteLater();
    }
    if (const DataAction action = std::exchange(m_transfer.pending, DataAction::None);
        action != DataAction::None)
        runDataAction(action);
}

void CTransferCommands::passiveConnectionFailed()
{
    if (auto listener = std::move(m_transfer.passive))
        listener.release()->deleteLater(); // inside its own handler; stopped already
    if (std::exchange(m_transfer.pending, DataAction::None) != DataAction::None)
        cantOpenDataConnection();
    else
        m_transfer.passiveFailed = true;
}

bool CTransferCommands::refusedClearData()
{
    const std::optional<Reply> refusal = m_session.security().refusesDataConnection();
    if (refusal)
        m_session.reply(*refusal);
    return refusal.has_value();
}

void CTransferCommands::protectDataConnection()
{
    const tls::CTlsContext* context = m_session.tlsContext();
    if (!m_session.security().protectsData() || !context)
        return;
    const bool requireResumption =
        m_session.context().settings.read(settings::key::TLSSessionReuse) != 0;
    m_transfer.data->protect(*context, m_session.tlsSessionContext(), requireResumption);
}

void CTransferCommands::cantOpenDataConnection()
{
    m_transfer.file = {};
    m_session.touch();
    m_session.reply(CDataSocket::kCantOpen);
}

void CTransferCommands::openDataConnection(DataAction action)
{
    if (action == DataAction::Listing)
        m_transfer.file = {}; // an earlier command's file that was waiting with it
    if (std::exchange(m_transfer.passiveFailed, false)) {
        cantOpenDataConnection();
        return;
    }
    if (m_transfer.passive) {
        // Runs when the client connects to the passive port.
        m_transfer.pending = action;
        return;
    }
    if (!m_transfer.data) {
        const ConnectionInfo& connection = m_session.connection();
        m_transfer.data = CDataSocket::connectTo(connection.localAddress, m_dataAddress,
                                                 static_cast<quint16>(m_dataPort), dataEvents(),
                                                 connection.scopeId);
        if (!m_transfer.data) {
            cantOpenDataConnection();
            return;
        }
        protectDataConnection();
    }
    // In active mode this runs while the connection is still being made, so the 150
    // reply comes before the connection is there.
    runDataAction(action);
}

void CTransferCommands::runDataAction(DataAction action)
{
    try {
        switch (action) {
        case DataAction::Listing:
            listingContinuation();
            break;
        case DataAction::Download:
            downloadContinuation();
            break;
        case DataAction::Upload:
            uploadContinuation();
            break;
        case DataAction::None:
            break;
        }
    } catch (const CDBException& e) {
        // This may run from a socket event, where nothing above would catch it.
        qWarning("Database error starting a transfer: %s", qPrintable(e.message()));
        endTransfer();
        m_session.reply(kLocalError);
    }
}

CDataSocket::Events CTransferCommands::dataEvents()
{
    CDataSocket::Events events;
    events.complete = [this] { transferComplete(); };
    events.aborted = [this](const Reply& text) { transferAborted(text); };
    events.lost = [this] { releaseDataSocket(); };
    events.downloadPercent = [this](int percent) {
        if (CSpyFeed* spy = m_session.spy())
            spy->progress(SpyEvent::Kind::DownloadPercent, percent);
        m_session.context().sessions.setActivity(
            m_session.connectionId(),
            QStringLiteral("RETR %1 (%2%)").arg(m_transfer.fileName).arg(percent));
    };
    events.uploadProgress = [this](qint64 bytes) {
        m_session.touch();
        if (CSpyFeed* spy = m_session.spy())
            spy->progress(SpyEvent::Kind::UploadBytes, bytes);
        m_session.context().sessions.setActivity(
            m_session.connectionId(), QStringLiteral("%1 %2 (%3 KB)")
                                          .arg(m_transfer.storVerb, m_transfer.storArgument)
                                          .arg(bytes / 1024));
    };
    return events;
}

void CTransferCommands::releaseDataSocket()
{
    // Called from inside the data socket's own handlers too: it goes once they return.
    if (CDataSocket* socket = m_transfer.data.release()) {
        socket->shutdown();
        socket->deleteLater();
    }
    m_dataSending = false;
}

void CTransferCommands::spyTransferEnded()
{
    if (CSpyFeed* spy = m_session.spy())
        spy->transferEnded();
}

void CTransferCommands::transferComplete()
{
    spyTransferEnded();
    Reply text{226, QStringLiteral("Transfer Complete.  Data connection closed.")};
    if (m_transfer.completion != UploadCompletion::None) {
        try {
            recordUpload();
        } catch (const CDBException& e) {
            qWarning("Database error recording an upload: %s", qPrintable(e.message()));
            text = kLocalError;
        }
    }
    endTransfer();
    m_session.reply(text);
}

void CTransferCommands::transferAborted(const Reply& text)
{
    spyTransferEnded();
    m_session.context().sessions.setActivity(m_session.connectionId(), {});
    endTransfer();
    m_session.reply(text);
}

void CTransferCommands::endTransfer()
{
    m_transfer.completion = UploadCompletion::None;
    m_dataConnectionOpen = false;
    releaseDataSocket();
    m_transfer.file = {};
    m_session.touch();
}

void CTransferCommands::abor()
{
    if (m_transfer.data) {
        if (m_transfer.data->hasTransfer())
            spyTransferEnded();
        releaseDataSocket(); // closes the socket and the file; a partial upload stays as it is
        m_dataConnectionOpen = false;
        m_session.touch();
    }
    m_transfer.completion = UploadCompletion::None;
    m_session.reply(226, QStringLiteral("Data connection closed."));
}

void CTransferCommands::rest(const QString& argument)
{
    m_restartOffset = parseRestartOffset(argument);
    m_session.reply(
        350,
        QStringLiteral("Ready to resume file transfer at byte offset %1").arg(m_restartOffset));
}

} // namespace wharfside::engine
