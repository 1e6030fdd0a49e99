#include "server_host.h"

#include "address_rules.h"
#include "auto_refresh.h"
#include "ban_store.h"
#include "clock.h"
#include "connection_opener.h"
#include "operator_prompter.h"
#include "socket_address.h"

#include <QDateTime>

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace wharfside::host {

using namespace wharfside::engine;

namespace {

// Whether this host speaks IPv6: a socket can be made and bound to ::1. Without it (no
// IPv6 in the kernel, or IPv6 switched off, as in many containers) the server listens on
// IPv4 alone; `error` says why not.
bool hostHasIPv6(int* error)
{
    data::UniqueFd probe(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) {
        *error = errno;
        return false;
    }
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// A whole number from 1 to 65535, blanks around it allowed. Anything else is refused
// rather than bent into range: 70000 cut to 16 bits would listen on 4464, and text
// read as a number would quietly give the default port.
std::optional<quint16> parsePort(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt; // no sign, no blanks inside, no other digit systems
    bool ok = false;
    const int port = digits.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

// A connection the server cannot serve is told so and closed at once, with no thread
// started for it.
void refuse(int fd)
{
    static constexpr char kTooMany[] = "421 Too many connections, try again later.\r\n";
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, kTooMany, sizeof kTooMany - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// A banned client is told so in one line and closed; nothing is logged, so a flood of
// them costs no more than the accept.
void refuseBanned(int fd)
{
    static const std::string line = std::string("421 ") + CAddressGuard::kBannedText + "\r\n";
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// A session thread's event loop takes a descriptor as it starts, and Qt ends the whole
// process when it cannot have one. The ceiling keeps descriptors in reserve for it, but
// the limit can be lowered from outside, and the system's own table is shared.
bool descriptorLeft()
{
    const int probe = ::eventfd(0, EFD_CLOEXEC);
    if (probe < 0)
        return false;
    ::close(probe);
    return true;
}

// "%X %x": the locale's time and date.
QString acceptTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%X %x", &local);
    return QString::fromLocal8Bit(text);
}

} // namespace

CServerHost::CServerHost(CServerContext& context, IOperatorMessages& messages,
                         data::IPrompter* refreshPrompter, QObject* parent)
    : QObject(parent), m_ctx(context), m_messages(messages)
{
    if (!refreshPrompter) {
        m_operatorPrompter = std::make_unique<COperatorPrompter>(messages);
        refreshPrompter = m_operatorPrompter.get();
    }
    // The scheduled refresh writes each directory in one transaction, so it takes a
    // connection of its own for every run instead of the sessions' shared one.
    settings::CSettingsStore& store = m_ctx.settings;
    m_autoRefresh = std::make_unique<tools::CAutoRefresh>(
        store, [&store] { return data::openConnection(store); }, *refreshPrompter);
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, &CServerHost::tick);
    // The row goes when the session's thread is about to finish; the thread is
    // collected here, on the main thread, once that has been announced.
    connect(&m_ctx.sessions, &CSessionDirectory::sessionEnded, this, &CServerHost::removeEnded,
            Qt::QueuedConnection);
}

CServerHost::~CServerHost()
{
    m_autoRefresh.reset(); // a run under way is cancelled and waited for
    m_listener.reset();
    m_listener6.reset();
    m_implicitListener.reset();
    m_implicitListener6.reset();
    // Sessions still running are told to end and waited for, so none outlives the
    // context it uses.
    m_ctx.sessions.postToAll(SessionEventType::EndSession);
    for (auto& [id, thread] : m_threads)
        thread->wait();
    m_threads.clear();
}

bool CServerHost::start()
{
    m_timer.start();
    refreshBans();
    const QString text = m_ctx.settings.stored(settings::key::Port)
                             .value_or(QString::number(settings::key::Port.defaultValue));
    const std::optional<quint16> port = parsePort(text);
    if (!port) {
        m_messages.show(QStringLiteral("Invalid Port setting: %1").arg(text));
        return false;
    }
    int code = 0;
    const bool withIPv6 = hostHasIPv6(&code);
    if (!withIPv6)
        qWarning("IPv6 is not available on this host (%s): listening on IPv4 only",
                 std::strerror(code));
    if (!listenOn(*port, false, withIPv6, m_listener, m_listener6))
        return false;
    const int implicitPort = m_ctx.settings.read(settings::key::ImplicitPort);
    if (implicitPort <= 0)
        return true;
    if (!m_ctx.tls) {
        qWarning("ImplicitPort is set while TLS is off: no implicit FTPS port");
        return true;
    }
    if (implicitPort > 65535) {
        m_messages.show(QStringLiteral("Invalid ImplicitPort setting: %1").arg(implicitPort));
    } else if (listenOn(static_cast<quint16>(implicitPort), true, withIPv6, m_implicitListener,
                        m_implicitListener6)) {
        return true;
    }
    // Asked for and not had, as for the main port: no start.
    m_listener.reset();
    m_listener6.reset();
    return false;
}

bool CServerHost::listenOn(quint16 port, bool implicitTls, bool withIPv6,
                           std::unique_ptr<engine::CListenSocket>& ipv4,
                           std::unique_ptr<engine::CListenSocket>& ipv6)
{
    const auto onAccept = [this, implicitTls](qintptr fd) { accept(fd, implicitTls); };
    ipv4 = std::make_unique<CListenSocket>(onAccept);
    QString error;
    if (!ipv4->start(port, &error)) {
        ipv4.reset();
        m_messages.show(error);
        return false;
    }
    if (!withIPv6)
        return true;
    ipv6 = std::make_unique<CListenSocket>(onAccept);
    if (!ipv6->start(port, &error, CListenSocket::Family::IPv6)) {
        // The port is taken over IPv6: as for IPv4, no start.
        ipv6.reset();
        ipv4.reset();
        m_messages.show(error);
        return false;
    }
    return true;
}

void CServerHost::refuseConnection(int fd, const char* why)
{
    if (why != m_refusingFor) {
        qWarning("Refusing connections: %s (%zu sessions, at most %d at once)", why,
                 m_threads.size(), m_ctx.connectionCeiling);
        m_refusingFor = why;
    }
    refuse(fd);
}

void CServerHost::accept(qintptr descriptor, bool implicitTls)
{
    const int fd = static_cast<int>(descriptor);
    ConnectionInfo info;
    info.implicitTls = implicitTls;
    QString localAddress;
    if (!socketAddress(fd, true, &info.peerAddress, &info.peerPort) ||
        !socketAddress(fd, false, &localAddress, nullptr, &info.scopeId)) {
        ::close(fd);
        return;
    }
    if (m_ctx.addressGuard.isBanned(info.peerAddress, data::clock().now())) {
        refuseBanned(fd);
        return;
    }
    const int configured = m_ctx.settings.read(settings::key::MaxConnections);
    if (m_threads.size() >= static_cast<size_t>(std::max(0, m_ctx.connectionCap(configured)))) {
        refuseConnection(fd, configured > 0 && configured < m_ctx.connectionCeiling
                                 ? "MaxConnections is reached"
                                 : "the connection ceiling is reached");
        return;
    }
    const int perAddress = m_ctx.settings.read(settings::key::MaxPerAddress);
    if (perAddress > 0) {
        const auto it = m_fromAddress.find(info.peerAddress);
        if (it != m_fromAddress.end() && it->second >= perAddress) {
            refuseConnection(fd, "MaxPerAddress is reached for a client address");
            return;
        }
    }
    // The other nodes' connections count too; asked only once this node's own would let
    // the client in, so a flood refused here costs the database nothing.
    const bool sharedCount = m_shared && (configured > 0 || perAddress > 0);
    if (sharedCount) {
        switch (m_shared->take(info.peerAddress, configured, perAddress)) {
        case data::ConnectionCount::Taken:
            break;
        case data::ConnectionCount::TooMany:
            refuseConnection(fd, "MaxConnections is reached across the nodes");
            return;
        case data::ConnectionCount::TooManyFromAddress:
            refuseConnection(fd, "MaxPerAddress is reached across the nodes for a client address");
            return;
        }
    }
    if (!descriptorLeft()) {
        if (sharedCount)
            m_shared->release(info.peerAddress);
        refuseConnection(fd, "out of file descriptors");
        return;
    }
    info.localAddress = localAddress;
    DomainChoice domain;
    try {
        domain = chooseDomain(m_ctx.db(), localAddress);
        if (isBlocked(m_ctx.db(), domain.id, info.peerAddress)) {
            if (sharedCount)
                m_shared->release(info.peerAddress);
            ::close(fd); // a blocked client gets no reply at all
            return;
        }
    } catch (const data::CDBException&) {
        // Without a database the client is still greeted; every later use fails.
    }
    info.domainId = domain.id;

    ConnectionRow row;
    row.when = acceptTime();
    row.accepted = QDateTime::currentDateTime();
    row.domain = domain.name;
    row.address = info.peerAddress;
    SessionInfo readable;
    readable.domainId = domain.id;
    readable.peerAddress = info.peerAddress;
    auto handle = std::make_shared<CSessionHandle>();
    info.connectionId = m_ctx.sessions.add(row, readable, handle);
    auto thread = std::make_unique<CUserThread>(m_ctx, descriptor, info, std::move(handle));
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // The thread could not be created (a thread limit, or no memory for its stack):
        // it never ran, so the connection is still this side's to refuse.
        m_ctx.sessions.remove(info.connectionId);
        if (sharedCount)
            m_shared->release(info.peerAddress);
        refuseConnection(fd, "a session thread cannot be started");
        return;
    }
    m_refusingFor = nullptr;
    m_threads[info.connectionId] = std::move(thread);
    m_peerOf[info.connectionId] = info.peerAddress;
    ++m_fromAddress[info.peerAddress];
    if (sharedCount)
        m_sharedCount.insert(info.connectionId);
}

void CServerHost::forgetPeer(quint16 connectionId)
{
    const auto it = m_peerOf.find(connectionId);
    if (it == m_peerOf.end())
        return;
    if (m_sharedCount.erase(connectionId) > 0)
        m_shared->release(it->second);
    const auto count = m_fromAddress.find(it->second);
    if (count != m_fromAddress.end() && --count->second <= 0)
        m_fromAddress.erase(count);
    m_peerOf.erase(it);
}

void CServerHost::refreshBans()
{
    if (!m_ctx.data)
        return;
    try {
        m_ctx.addressGuard.replaceBans(data::CBanStore(m_ctx.db()).active(data::clock().now()));
        m_bansUnread = false;
    } catch (const data::CDBException& e) {
        // The bans held stay in force until the table can be read again; said once.
        if (!std::exchange(m_bansUnread, true))
            qWarning("The bans could not be read: %s", qPrintable(e.message()));
    }
}

void CServerHost::tick()
{
    m_ctx.sessions.postToAll(SessionEventType::Tick);
    refreshBans();
    m_ctx.settings.reload();
    m_autoRefresh->tick();
}

void CServerHost::setAutoRefreshObserver(std::function<void(tools::CRefreshProgress&)> observer)
{
    m_autoRefresh->setProgressObserver(std::move(observer));
}

void CServerHost::setRefreshGate(std::function<bool()> mayRun, std::function<void()> ran)
{
    m_autoRefresh->setGate(std::move(mayRun), std::move(ran));
}

void CServerHost::cancelAutoRefresh()
{
    m_autoRefresh->cancel();
}

void CServerHost::rescheduleAutoRefresh()
{
    m_autoRefresh->reschedule();
}

void CServerHost::shutdown()
{
    if (m_exiting)
        return;
    m_autoRefresh->cancel();
    m_listener.reset(); // closes it
    m_listener6.reset();
    m_implicitListener.reset();
    m_implicitListener6.reset();
    if (m_threads.empty()) {
        m_timer.stop();
        emit finished();
        return;
    }
    m_exiting = true;
    m_ctx.sessions.postToAll(SessionEventType::EndSession);
}

void CServerHost::removeEnded(quint16 connectionId)
{
    const auto it = m_threads.find(connectionId);
    if (it != m_threads.end()) {
        it->second->wait();
        m_threads.erase(it);
    }
    forgetPeer(connectionId);
    if (m_exiting && m_threads.empty()) {
        m_exiting = false;
        m_timer.stop();
        emit finished();
    }
}

} // namespace wharfside::host
