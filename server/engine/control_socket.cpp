#include "control_socket.h"
#include "clock.h"

#include "accounts.h"
#include "reply_format.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
qint64 nowSeconds()
{
    return data::clock().now().toSecsSinceEpoch();
}

// Command words match ignoring ASCII letter case only: no other character folds into
// a command word.
bool startsWithAscii(const QString& line, QLatin1String word)
{
    if (line.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = line[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        if (c != static_cast<unsigned char>(word[i].toLatin1()))
            return false;
    }
    return true;
}
} // namespace

CControlSocket::CControlSocket(CServerContext& context, const ConnectionInfo& connection,
                               SessionHandlePtr handle, QObject* parent)
    : QObject(parent), m_ctx(context), m_conn(connection),
      m_handle(handle ? std::move(handle) : std::make_shared<CSessionHandle>()),
      m_reader({[this](const QByteArray& line) { dispatch(QString::fromUtf8(line)); },
                [this] { reply(QStringLiteral("500 Buffer overflow\r\n")); }})
{
    m_dataAddress = m_conn.peerAddress;
    m_dataPort = m_conn.peerPort;
    m_idleLimit = m_ctx.settings.read(settings::key::Timeout);
    m_lastActivity = nowSeconds();
    m_visited.reserve(5);

    m_connectionId = m_conn.connectionId;
    m_handle->setReceiver(this);

    QString domainName, motd;
    try {
        if (const std::optional<DomainGreeting> greeting = accounts().greeting(m_conn.domainId)) {
            domainName = greeting->name;
            motd = greeting->motd;
        }
    } catch (const CDBException&) {
        // Without a database the greeting still goes out; every later use fails.
    }
    const QString greeting = QStringLiteral("Wharfside Version 2.00,  %1 ready on %2.\r\n")
                                 .arg(cDateString(data::clock().now()), domainName) +
                             motd;
    queueText(multiLineReply(220, greeting));
}

CControlSocket::~CControlSocket()
{
    // The receiver goes first, so nothing is posted to this object from now on.
    m_handle->setReceiver(nullptr);
    try {
        m_ctx.activityLog.write(m_userId, m_conn.peerAddress, LogLogout, 0);
    } catch (const CDBException&) {
    }
    if (m_userId != 0 && m_loggedIn)
        m_ctx.userSlots.release(m_userId);
}

bool CControlSocket::attach(qintptr socketDescriptor)
{
    m_socket = new QTcpSocket(this);
    if (!m_socket->setSocketDescriptor(socketDescriptor))
        return false;
    // Replies are small; sending each at once keeps the exchange snappy.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &CControlSocket::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_ending = true;
        QThread::currentThread()->quit();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError ||
            m_socket->state() != QAbstractSocket::ConnectedState)
            QThread::currentThread()->quit();
    });
    sendQueued();
    return true;
}

void CControlSocket::sendQueued()
{
    if (!m_socket || m_unsent.isEmpty())
        return;
    m_socket->write(m_unsent);
    m_unsent.clear();
    // Hand the reply to the system at once (without blocking): a client that closes
    // its side right after its commands would otherwise lose the replies still held
    // here when the close arrives.
    m_socket->flush();
}

void CControlSocket::queueText(const QString& text)
{
    // The socket's own buffer is the reply queue: writes never block, and a slow
    // client only lengthens its own queue.
    m_unsent.append(text.toUtf8());
    sendQueued();
}

void CControlSocket::reply(const QString& text)
{
    if (m_pendingMessages.isEmpty()) {
        queueText(text);
        return;
    }
    const QString messages = m_pendingMessages;
    m_pendingMessages.clear();
    queueText(withPendingMessages(text, messages));
}

void CControlSocket::appendPendingMessage(const QString& text)
{
    m_pendingMessages += text + QLatin1String("\r\n");
}

QString CControlSocket::takePendingMessages()
{
    QString m = m_pendingMessages;
    m_pendingMessages.clear();
    return m;
}

void CControlSocket::endSession()
{
    if (m_ending)
        return;
    m_ending = true;
    QThread* thread = QThread::currentThread();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
        m_socket->bytesToWrite() > 0) {
        // Let the last reply reach the client before the connection closes; a client
        // that reads nothing gets two seconds.
        m_socket->disconnectFromHost();
        QTimer::singleShot(2000, this, [thread] { thread->quit(); });
        return;
    }
    thread->quit();
}

void CControlSocket::idleCheck()
{
    if (m_dataSending)
        return;
    if (nowSeconds() > m_lastActivity + m_idleLimit) {
        reply(QStringLiteral("421 Timeout (%1 seconds): closing connection.\r\n").arg(m_idleLimit));
        endSession();
    }
}

bool CControlSocket::event(QEvent* e)
{
    if (e->type() < QEvent::User)
        return QObject::event(e);
    auto* se = static_cast<CSessionEvent*>(e);
    switch (se->sessionType()) {
    case SessionEventType::Tick:
        idleCheck();
        return true;
    case SessionEventType::EndSession:
        endSession();
        return true;
    case SessionEventType::UserMessage:
        appendPendingMessage(se->text());
        return true;
    }
    return QObject::event(e);
}

void CControlSocket::onReadyRead()
{
    // Messages posted to this session before these bytes arrived come first, as in one
    // queue: when both are ready at once, Qt reports the socket before posted events.
    QCoreApplication::sendPostedEvents(this, static_cast<int>(SessionEventType::UserMessage));
    char buffer[CCommandReader::kMaxLine];
    while (m_socket && m_socket->bytesAvailable() > 0 && !m_ending) {
        const qint64 n = m_socket->read(buffer, sizeof buffer - m_reader.carried());
        if (n < 0) {
            endSession();
            return;
        }
        if (n == 0)
            break;
        m_reader.feed(buffer, n);
    }
}

void CControlSocket::receive(const QByteArray& bytes)
{
    m_reader.feed(bytes);
}

QString CControlSocket::displayUser() const
{
    return m_anonymous ? QStringLiteral("Anonymous") : m_loginName;
}

void CControlSocket::publishLogin(const QString& displayName)
{
    SessionInfo info;
    info.userId = m_userId;
    info.domainId = m_conn.domainId;
    info.loggedIn = m_loggedIn;
    info.anonymous = m_anonymous;
    info.loginName = m_loginName;
    info.logText = m_logText;
    info.anonymousPassword = m_anonymousPassword;
    info.peerAddress = m_conn.peerAddress;
    m_ctx.sessions.loggedIn(m_connectionId, info, displayName);
}

// ---- dispatch --------------------------------------------------------------------

const std::vector<CControlSocket::Command>& CControlSocket::commandTable()
{
    using C = CControlSocket;
    // Dispatch order; an entry with a trailing blank takes an argument.
    static const std::vector<Command> table = {
        {"ABOR", &C::cmdAbor, true},
        {"ACCT", &C::cmdNotImplemented, false},
        {"ALLO ", &C::cmdAllo, true},
        {"APPE", &C::cmdNotImplemented, false},
        {"CDUP", &C::cmdCdup, true},
        {"CWD ", &C::cmdCwd, true},
        {"DELE ", &C::cmdDele, true},
        {"HELP", &C::cmdHelp, false},
        {"HELP ", &C::cmdHelpWord, false},
        {"LIST", &C::cmdList, true},
        {"LIST ", &C::cmdListPath, true},
        {"MAIL", &C::cmdNotImplemented, false},
        {"MDTM", &C::cmdNotImplemented, false},
        {"MKD ", &C::cmdMkd, true},
        {"MLFL", &C::cmdNotImplemented, false},
        {"MODE ", &C::cmdMode, false},
        {"MRCP", &C::cmdNotImplemented, false},
        {"MRSQ", &C::cmdNotImplemented, false},
        {"MSAM", &C::cmdNotImplemented, false},
        {"MSND", &C::cmdNotImplemented, false},
        {"MSOM", &C::cmdNotImplemented, false},
        {"NLST ", &C::cmdNlstPath, true},
        {"NLST", &C::cmdNlst, true},
        {"NOOP", &C::cmdNoop, false},
        {"PASS ", &C::cmdPass, false},
        {"PASV", &C::cmdPasv, false},
        {"PORT ", &C::cmdPort, false},
        {"PWD", &C::cmdPwd, true},
        {"QUIT", &C::cmdQuit, false},
        {"REIN", &C::cmdNotImplemented, false},
        {"REST", &C::cmdNotImplemented, false},
        {"RETR ", &C::cmdRetr, true},
        {"RMD ", &C::cmdRmd, true},
        {"RNFR ", &C::cmdRnfr, true},
        {"RNTO ", &C::cmdRnto, true},
        {"SIZE", &C::cmdNotImplemented, false},
        {"SITE ", &C::cmdSite, false},
        {"STAT", &C::cmdStat, false},
        {"STAT ", &C::cmdStatPath, true},
        {"STOU", &C::cmdNotImplemented, false},
        {"SMNT", &C::cmdNotImplemented, false},
        {"STOR ", &C::cmdStor, true},
        {"STRU ", &C::cmdStru, false},
        {"SYST", &C::cmdSyst, true},
        {"TYPE ", &C::cmdType, false},
        {"USER ", &C::cmdUser, false},
        {"XCUP", &C::cmdCdup, true},
        {"XCWD ", &C::cmdCwd, true},
        {"XMKD ", &C::cmdMkd, true},
        {"XPWD", &C::cmdPwd, true},
        {"XRMD ", &C::cmdRmd, true},
        {"REST ", &C::cmdRest, false},
    };
    return table;
}

void CControlSocket::dispatch(const QString& line)
{
    m_lastActivity = nowSeconds();
    m_currentLine = line;
    for (const Command& c : commandTable()) {
        const QLatin1String entry(c.entry);
        const bool takesArgument = entry.endsWith(u' ');
        const bool matches = takesArgument
                                 ? startsWithAscii(line, entry)
                                 : line.size() == entry.size() && startsWithAscii(line, entry);
        if (!matches)
            continue;
        if (c.needsLogin && !m_loggedIn) {
            reply(QStringLiteral("530 Not Logged in.\r\n"));
            return;
        }
        const QString argument = takesArgument ? line.mid(entry.size()) : QString();
        try {
            (this->*c.handler)(argument);
        } catch (const CDBException& e) {
            // The operation is abandoned; the client still gets an answer.
            qWarning("Database error in '%s': %s", qPrintable(line.section(u' ', 0, 0)),
                     qPrintable(e.message()));
            reply(QStringLiteral("451 Requested action aborted: local error in processing.\r\n"));
        }
        return;
    }
    reply(QStringLiteral("500 '%1': Unknown command\r\n").arg(line));
}

void CControlSocket::cmdQuit(const QString&)
{
    reply(QStringLiteral("221 Goodbye.\r\n"));
    endSession();
}

void CControlSocket::cmdNotImplemented(const QString&)
{
    reply(QStringLiteral("502 %1 not implemented.\r\n").arg(m_currentLine));
}

} // namespace wharfside::engine
