#include "single_instance.h"

#include "runtime_files.h"
#include "settings_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::host {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// A request is one short line; anything longer is not from us.
constexpr qint64 kMaxLine = 64;
// A client that connects and says nothing must not hold a socket for ever.
constexpr int kClientTimeoutMs = 5000;
// How often a second start tries again while the first is between taking the lock
// and listening.
constexpr int kRetryMs = 50;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CSingleInstance::CSingleInstance(const QString& settingsPath, QObject* parent) : QObject(parent)
{
    const QString base = settings::runtimeFileBase(
        settingsPath.isEmpty() ? settings::CSettingsStore::defaultPath() : settingsPath);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");
}

CSingleInstance::~CSingleInstance()
{
    // Close the socket (which removes its file) while still holding the lock, so a new
    // instance never finds our socket after it has taken the lock.
    m_server.reset();
    // The lock file goes while we still hold it; a start that opened it just before
    // sees, once it has the lock, that the file is no longer the one at the path and
    // opens it anew (acquire below).
    if (m_lockFd >= 0) {
        ::unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_lockFd);
    }
}

namespace {

// Whether the locked descriptor is still the file at the path: the previous holder
// removes it when it ends, possibly between our open and our lock.
bool isStillAtPath(int fd, const QString& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 &&
           ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

bool CSingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return true;
    m_error.clear();

    const QString folder = QFileInfo(m_lockPath).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // Only the settings folder can be missing here; it is private like the
        // settings store makes it.
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot create %1").arg(folder);
            return false;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

    int fd = -1;
    for (;;) {
        fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                    0600);
        if (fd < 0) {
            m_error = QStringLiteral("cannot open %1: %2").arg(m_lockPath, errnoText(errno));
            return false;
        }
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                m_error = QStringLiteral("cannot lock %1: %2").arg(m_lockPath, errnoText(error));
            return false;
        }
        if (isStillAtPath(fd, m_lockPath))
            break;
        ::close(fd);
    }
    m_lockFd = fd;

    // The holder's process id, for whoever wonders which process holds the store.
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), pid.size(), 0) < 0)
        qWarning("Cannot write the process id into %s", qPrintable(m_lockPath));

    listen();
    return true;
}

void CSingleInstance::listen()
{
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind belongs to an instance that died without closing it:
    // we hold the lock, so nobody else can be listening there.
    QLocalServer::removeServer(m_socketPath);
    if (!server->listen(m_socketPath)) {
        // The server still runs alone; only a second start cannot bring it forward.
        qWarning("Cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(server->errorString()));
        return;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &CSingleInstance::onNewConnection);
    m_server = std::move(server);
}

void CSingleInstance::onNewConnection()
{
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        // The client is a child of the server, which deletes it at the latest.
        connect(client, &QLocalSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, client, [client] {
            client->abort();
            client->deleteLater();
        });
        // Data may have arrived together with the connection.
        if (client->bytesAvailable() > 0)
            onReadyRead(client);
    }
}

void CSingleInstance::onReadyRead(QLocalSocket* client)
{
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > kMaxLine)
            client->abort();
        return;
    }
    const QByteArray line = client->readLine(kMaxLine + 1);
    if (line != kRequest) {
        client->abort();
        return;
    }
    // Answer first: the request has got through whatever the slots then do.
    client->write(kAnswer);
    client->flush();
    client->disconnectFromServer();
    emit activationRequested();
}

bool CSingleInstance::isHeldElsewhere() const
{
    if (m_lockFd >= 0)
        return false;
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared claim conflicts only with a running instance's exclusive one. It is
    // dropped at once: only a start in that same instant could take it for a server.
    int rc;
    do
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool CSingleInstance::notifyFirst(int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    QTimer retry;
    QByteArray answer;
    bool answered = false;
    // Declared last, so it goes first, before what its handlers refer to.
    QLocalSocket socket;

    deadline.setSingleShot(true);
    retry.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&retry, &QTimer::timeout, &loop, [&] {
        socket.abort();
        socket.connectToServer(m_socketPath);
    });
    connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(kRequest); });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.contains('\n') || answer.size() > kMaxLine) {
            answered = answer == kAnswer;
            loop.quit();
        }
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, [&](QLocalSocket::LocalSocketError) {
        // Not there (yet), or gone before answering: the first instance may be between
        // taking the lock and listening, so try again until the deadline.
        if (!retry.isActive())
            retry.start(kRetryMs);
    });

    deadline.start(timeoutMs);
    socket.connectToServer(m_socketPath);
    // connectToServer() may already have failed and decided everything synchronously.
    if (!answered && deadline.isActive())
        loop.exec();

    socket.disconnect();
    socket.abort();
    return answered;
}

} // namespace wharfside::host
