#include "server_host.h"

#include "address_rules.h"

#include <QDateTime>
#include <QHostAddress>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <optional>

namespace wharfside::host {

using namespace wharfside::engine;

namespace {

bool socketAddress(int fd, bool peer, QString* address, int* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (rc != 0 || sa.sin_family != AF_INET)
        return false;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    *address = QString::fromLatin1(text);
    if (port)
        *port = ntohs(sa.sin_port);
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

CServerHost::CServerHost(CServerContext& context, IOperatorMessages& messages, QObject* parent)
    : QObject(parent), m_ctx(context), m_messages(messages)
{
    m_ctx.mainWindow = this;
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, &CServerHost::tick);
}

CServerHost::~CServerHost()
{
    m_listener.reset();
    // Sessions still running are told to end and waited for, so none outlives the
    // context it uses.
    for (ConnectionEntry& e : m_connections)
        e.thread->handle()->post(SessionEventType::EndSession);
    for (ConnectionEntry& e : m_connections) {
        e.thread->wait();
        delete e.thread;
    }
    m_connections.clear();
    m_ctx.mainWindow = nullptr;
}

bool CServerHost::start()
{
    m_timer.start();
    const QString section = QStringLiteral("Settings");
    const QString name = QStringLiteral("Port");
    const SettingDef* def = CSettingsStore::find(section, name);
    const QString text =
        m_ctx.settings.readText(section, name, QString::number(def ? def->intDefault : 21));
    const std::optional<quint16> port = parsePort(text);
    if (!port) {
        m_messages.show(QStringLiteral("Invalid Port setting: %1").arg(text));
        return false;
    }
    m_listener = std::make_unique<CListenSocket>([this](qintptr fd) { accept(fd); });
    QString error;
    if (!m_listener->start(*port, &error)) {
        m_listener.reset();
        m_messages.show(error);
        return false;
    }
    return true;
}

void CServerHost::accept(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
    ConnectionInfo info;
    QString localAddress;
    if (!socketAddress(fd, true, &info.peerAddress, &info.peerPort) ||
        !socketAddress(fd, false, &localAddress, nullptr)) {
        ::close(fd);
        return;
    }
    info.localAddress = localAddress;
    DomainChoice domain;
    try {
        domain = chooseDomain(m_ctx.db(), localAddress);
        if (isBlocked(m_ctx.db(), domain.id, info.peerAddress)) {
            ::close(fd); // a blocked client gets no reply at all
            return;
        }
    } catch (const data::CDBException&) {
        // Without a database the client is still greeted; every later use fails.
    }
    info.domainId = domain.id;
    auto* thread = new CUserThread(m_ctx, descriptor, info);
    ConnectionEntry entry;
    entry.key = thread->key();
    entry.thread = thread;
    entry.when = acceptTime();
    entry.domain = domain.name;
    m_connections.push_front(entry);
    thread->start();
    emit connectionsChanged();
}

ConnectionEntry* CServerHost::find(ThreadKey key)
{
    for (ConnectionEntry& e : m_connections)
        if (e.key == key)
            return &e;
    return nullptr;
}

void CServerHost::tick()
{
    for (ConnectionEntry& e : m_connections)
        e.thread->handle()->post(SessionEventType::Tick);
}

void CServerHost::shutdown()
{
    if (m_exiting)
        return;
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    if (m_connections.empty()) {
        m_timer.stop();
        emit finished();
        return;
    }
    m_exiting = true;
    for (ConnectionEntry& e : m_connections)
        e.thread->handle()->post(SessionEventType::EndSession);
}

void CServerHost::removeEnded(ThreadKey key)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->key != key)
            continue;
        it->thread->wait();
        delete it->thread;
        m_connections.erase(it);
        emit connectionsChanged();
        break;
    }
    if (m_exiting && m_connections.empty()) {
        m_exiting = false;
        m_timer.stop();
        emit finished();
    }
}

void CServerHost::userLoggedIn(ThreadKey thread, const QString& name)
{
    QMetaObject::invokeMethod(
        this,
        [this, thread, name] {
            if (ConnectionEntry* e = find(thread)) {
                e->name = name;
                emit connectionsChanged();
            }
        },
        Qt::QueuedConnection);
}

void CServerHost::downloadStarted(ThreadKey thread, const QString& fileName)
{
    QMetaObject::invokeMethod(
        this,
        [this, thread, fileName] {
            if (ConnectionEntry* e = find(thread)) {
                ++e->downloads;
                e->activity = QStringLiteral("RETR %1").arg(fileName);
                emit connectionsChanged();
            }
        },
        Qt::QueuedConnection);
}

void CServerHost::uploadCounted(ThreadKey thread)
{
    QMetaObject::invokeMethod(
        this,
        [this, thread] {
            if (ConnectionEntry* e = find(thread)) {
                ++e->uploads;
                emit connectionsChanged();
            }
        },
        Qt::QueuedConnection);
}

void CServerHost::activityText(ThreadKey thread, const QString& text)
{
    QMetaObject::invokeMethod(
        this,
        [this, thread, text] {
            if (ConnectionEntry* e = find(thread)) {
                e->activity = text;
                emit connectionsChanged();
            }
        },
        Qt::QueuedConnection);
}

void CServerHost::consoleText(const QString& text)
{
    // Without a console window the text is dropped; a console connects to the signal.
    QMetaObject::invokeMethod(
        this, [this, text] { emit consoleMessage(text); }, Qt::QueuedConnection);
}

void CServerHost::threadEnded(ThreadKey thread)
{
    QMetaObject::invokeMethod(
        this, [this, thread] { removeEnded(thread); }, Qt::QueuedConnection);
}

} // namespace wharfside::host
