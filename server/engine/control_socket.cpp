#include "control_socket.h"

#include "clock.h"

#include "accounts.h"
#include "address_rules.h"
#include "certificate_cache.h"
#include "reply_format.h"
#include "tls_context.h"
#include "tls_stream.h"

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
                [this] { reply(500, QStringLiteral("Buffer overflow")); }})
{
    m_idleLimit = m_ctx.settings.read(settings::key::Timeout);
    m_loginLimit = m_ctx.settings.read(settings::key::LoginTimeout);
    m_lastActivity = m_connectedAt = nowSeconds();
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
    reply(220, QStringLiteral("Wharfside Version 2.00,  %1 ready on %2.\r\n")
                       .arg(cDateString(data::clock().now()), domainName) +
                   motd);
}

CControlSocket::~CControlSocket()
{
    // The receiver goes first, so nothing is posted to this object from now on.
    m_handle->setReceiver(nullptr);
    if (m_spy)
        m_spy->close(SpyClose::SessionEnded);
    try {
        m_ctx.activityLog.write(m_account.userId(), m_conn.peerAddress, LogLogout, 0);
    } catch (const CDBException&) {
    }
    if (m_account.userId() != 0 && m_account.isLoggedIn())
        m_ctx.userSlots.release(m_account.userId());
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
    if (m_conn.implicitTls) {
        // The greeting waits in the stream until the handshake is done.
        if (!m_ctx.tls)
            return false;
        beginTls();
        m_security.assumeImplicit();
    }
    sendQueued();
    return true;
}

void CControlSocket::sendQueued()
{
    if (!m_socket || m_unsent.isEmpty())
        return;
    if (m_tls) {
        m_tls->send(std::exchange(m_unsent, {}));
        writeToSocket(m_tls->takeOutgoing());
    } else {
        m_socket->write(std::exchange(m_unsent, {}));
    }
    // Hand the reply to the system at once (without blocking): a client that closes
    // its side right after its commands would otherwise lose the replies still held
    // here when the close arrives.
    m_socket->flush();
}

QByteArray CControlSocket::takeQueuedOutput()
{
    return std::exchange(m_unsent, {});
}

void CControlSocket::queueText(const QString& text)
{
    if (m_spy)
        m_spy->text(text);
    // The socket's own buffer is the reply queue: writes never block, and a slow
    // client only lengthens its own queue.
    m_unsent.append(text.toUtf8());
    sendQueued();
}

void CControlSocket::reply(int code, const QString& text)
{
    queueText(withPendingMessages(formatReply(code, text), std::exchange(m_pendingMessages, {})));
}

void CControlSocket::replyWithBody(int code, const QString& first, const QString& body,
                                   const QString& last, QLatin1String lineEnd)
{
    const QString number = QString::number(code);
    queueText(
        withPendingMessages(number + u'-' + first + lineEnd + body + number + u' ' + last + lineEnd,
                            std::exchange(m_pendingMessages, {})));
}

void CControlSocket::replyAtOnce(int code, const QString& text)
{
    reply(code, text);
    // The socket would send it once this handler returns, after the database work that
    // follows; the client starts reading (or sending) data only when it has it.
    if (m_socket)
        m_socket->flush();
}

void CControlSocket::appendPendingMessage(const QString& text)
{
    m_pendingMessages += text + QLatin1String("\r\n");
}

void CControlSocket::writeToSocket(const QByteArray& bytes)
{
    if (m_socket && !bytes.isEmpty())
        m_socket->write(bytes);
}

std::shared_ptr<const tls::CTlsContext> CControlSocket::chooseTlsContext() const
{
    // The server's context outlives every session: it is shared without an owner.
    std::shared_ptr<const tls::CTlsContext> server(std::shared_ptr<void>(), m_ctx.tls);
    // A session accepted while the database was away has no domain yet: it gets the
    // server's certificate.
    if (!m_ctx.domainCertificates || m_conn.domainId == 0)
        return server;
    std::optional<DomainCertificate> files;
    try {
        files = accounts().certificate(m_conn.domainId);
    } catch (const CDBException& e) {
        qWarning("The certificate of domain %d not read: %s", m_conn.domainId,
                 qPrintable(e.message()));
    }
    if (!files || !files->isOwn())
        return server;
    const tls::CCertificateCache::Lookup own =
        m_ctx.domainCertificates->get(files->certificateFile, files->keyFile);
    if (own.context)
        return own.context;
    if (own.firstReport)
        qWarning("Domain %d: %s; its sessions get the server's certificate", m_conn.domainId,
                 qPrintable(own.problem));
    return server;
}

void CControlSocket::beginTls()
{
    m_tlsContext = chooseTlsContext();
    m_tls = std::make_unique<tls::CTlsStream>(*m_tlsContext, tls::CTlsContext::newSessionContext());
}

void CControlSocket::startTls()
{
    if (!m_ctx.tls)
        return;
    beginTls();
    m_tlsStartedInFeed = true;
}

QByteArray CControlSocket::tlsSessionContext() const
{
    return m_tls ? m_tls->sessionContext() : QByteArray();
}

void CControlSocket::endSession()
{
    if (m_ending)
        return;
    m_ending = true;
    if (m_tls && m_socket) {
        // The client learns that the end is intended, not a cut connection.
        m_tls->close();
        writeToSocket(m_tls->takeOutgoing());
    }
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

void CControlSocket::touch()
{
    m_lastActivity = nowSeconds();
}

void CControlSocket::replyAfter(std::chrono::milliseconds delay, int code, const QString& text,
                                bool thenEnd)
{
    m_holding = true;
    // A child of the session rather than a free single shot: a session that ends first
    // takes its timer with it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, code, text, thenEnd] {
        timer->deleteLater();
        m_holding = false;
        reply(code, text);
        if (thenEnd)
            endSession();
        else
            resumeAfterHeldReply();
    });
    timer->start(delay);
}

void CControlSocket::resumeAfterHeldReply()
{
    while (!m_holding && !m_ending && !m_heldLines.empty()) {
        const QString line = m_heldLines.front();
        m_heldLines.pop_front();
        dispatch(line);
    }
    // Bytes that arrived meanwhile raised no new signal.
    if (!m_holding)
        onReadyRead();
}

void CControlSocket::idleCheck()
{
    if (m_ending)
        return;
    // A client that has not logged in gets the shorter of the two limits.
    if (!m_account.isLoggedIn() && m_loginLimit > 0 &&
        nowSeconds() > m_connectedAt + m_loginLimit) {
        reply(421,
              QStringLiteral("Login timeout (%1 seconds): closing connection.").arg(m_loginLimit));
        endSession();
        return;
    }
    if (m_transfers.isSending())
        return;
    if (nowSeconds() > m_lastActivity + m_idleLimit) {
        reply(421, QStringLiteral("Timeout (%1 seconds): closing connection.").arg(m_idleLimit));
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
    case SessionEventType::SpyAttach:
        attachSpy(static_cast<CSessionSpyEvent*>(se)->takeFeed());
        return true;
    case SessionEventType::SpyDetach:
        detachSpy(static_cast<CSessionSpyEvent*>(se)->takeFeed());
        return true;
    }
    return QObject::event(e);
}

void CControlSocket::attachSpy(std::shared_ptr<CSpyFeed> feed)
{
    // One watcher per session: the last one attached takes over.
    if (m_spy)
        m_spy->close(SpyClose::Replaced);
    m_spy = std::move(feed);
    if (m_spy)
        m_spy->markAttached();
}

void CControlSocket::detachSpy(const std::shared_ptr<CSpyFeed>& feed)
{
    if (!feed)
        return;
    feed->close(SpyClose::Detached);
    // Only the watcher's own feed goes: one that took over from it stays attached.
    if (feed == m_spy)
        m_spy.reset();
}

void CControlSocket::onReadyRead()
{
    // Messages posted to this session before these bytes arrived come first, as in one
    // queue: when both are ready at once, Qt reports the socket before posted events.
    QCoreApplication::sendPostedEvents(this, static_cast<int>(SessionEventType::UserMessage));
    // TLS records are up to 16 KiB; clear text is read a line's worth at a time.
    char buffer[16 * 1024];
    while (m_socket && m_socket->bytesAvailable() > 0 && !m_ending && !m_holding) {
        const qint64 room =
            m_tls ? qint64(sizeof buffer) : CCommandReader::kMaxLine - m_reader.carried();
        const qint64 n = m_socket->read(buffer, room);
        if (n < 0) {
            endSession();
            return;
        }
        if (n == 0)
            break;
        takeReceived(buffer, n);
    }
}

void CControlSocket::takeReceived(const char* data, qsizetype size)
{
    if (!m_tls) {
        m_reader.feed(data, size);
        // Lines a client sent behind AUTH before its handshake were never protected:
        // running them would let whoever sits in between speak for the client.
        if (std::exchange(m_tlsStartedInFeed, false))
            m_reader.clear();
        return;
    }
    QByteArray plain;
    const bool handshaking = m_tls->state() == tls::CTlsStream::State::Handshaking;
    const tls::CTlsStream::State state = m_tls->receive(data, size, plain);
    writeToSocket(m_tls->takeOutgoing());
    if (handshaking && state == tls::CTlsStream::State::Open)
        m_ctx.sessions.setProtected(connectionId());
    if (state == tls::CTlsStream::State::Failed) {
        endSession();
        return;
    }
    if (!plain.isEmpty())
        m_reader.feed(plain);
    if (state == tls::CTlsStream::State::Closed)
        endSession();
}

void CControlSocket::receive(const QByteArray& bytes)
{
    takeReceived(bytes.constData(), bytes.size());
}

CVirtualFileSystem CControlSocket::fileSystem() const
{
    return CVirtualFileSystem(m_ctx.db());
}

CAccounts CControlSocket::accounts() const
{
    return CAccounts(m_ctx.db());
}

bool CControlSocket::settleDomain()
{
    if (m_conn.domainId != 0)
        return true;
    const DomainChoice domain = chooseDomain(m_ctx.db(), m_conn.localAddress);
    if (isBlocked(m_ctx.db(), domain.id, m_conn.peerAddress)) {
        endSession();
        return false;
    }
    m_conn.domainId = domain.id;
    m_lateDomainName = domain.name;
    return true;
}

void CControlSocket::logAction(int action, qint32 fileId, const QString& more)
{
    // The log records what happened; it never changes the answer to the client.
    try {
        m_ctx.activityLog.write(m_account.userId(), m_conn.peerAddress, action, fileId, more);
    } catch (const CDBException& e) {
        qWarning("Activity log row %d not written: %s", action, qPrintable(e.message()));
    }
}

void CControlSocket::publishLogin(const QString& displayName)
{
    m_ctx.sessions.loggedIn(connectionId(), m_account.readable(m_conn.domainId, m_conn.peerAddress),
                            displayName, m_lateDomainName);
}

// ---- dispatch --------------------------------------------------------------------

const std::vector<CControlSocket::Command>& CControlSocket::commandTable()
{
    using S = CControlSocket;
    using A = const QString&;
    // Dispatch order; an entry with a trailing blank takes an argument.
    static const std::vector<Command> table = {
        {"ABOR", [](S& s, A) { s.m_transfers.abor(); }, true},
        {"ACCT", &S::notImplemented, false},
        {"ALLO ", [](S& s, A) { s.m_info.allo(); }, true},
        {"APPE ", [](S& s, A a) { s.m_transfers.appe(a); }, true},
        {"APPE", &S::notImplemented, false},
        {"AUTH ", [](S& s, A a) { s.m_security.auth(a); }, false},
        {"CCC", [](S& s, A) { s.m_security.ccc(); }, false},
        {"CDUP", [](S& s, A) { s.m_paths.cdup(); }, true},
        {"CWD ", [](S& s, A a) { s.m_paths.cwd(a); }, true},
        {"DELE ", [](S& s, A a) { s.m_files.dele(a); }, true},
        {"EPRT ", [](S& s, A a) { s.m_transfers.eprt(a); }, true},
        {"EPSV", [](S& s, A) { s.m_transfers.epsv(nullptr); }, true},
        {"EPSV ", [](S& s, A a) { s.m_transfers.epsv(&a); }, true},
        {"FEAT", [](S& s, A) { s.m_extensions.feat(); }, false},
        {"HELP", [](S& s, A) { s.m_info.help(); }, false},
        {"HELP ", [](S& s, A a) { s.m_info.helpWord(a); }, false},
        {"LIST", [](S& s, A) { s.m_transfers.list(nullptr, true); }, true},
        {"LIST ", [](S& s, A a) { s.m_transfers.list(&a, true); }, true},
        {"MAIL", &S::notImplemented, false},
        {"MDTM ", [](S& s, A a) { s.m_extensions.mdtm(a); }, true},
        {"MKD ", [](S& s, A a) { s.m_files.mkd(a); }, true},
        {"MLFL", &S::notImplemented, false},
        {"MLSD", [](S& s, A) { s.m_transfers.mlsd(nullptr); }, true},
        {"MLSD ", [](S& s, A a) { s.m_transfers.mlsd(&a); }, true},
        {"MLST", [](S& s, A) { s.m_extensions.mlst(nullptr); }, true},
        {"MLST ", [](S& s, A a) { s.m_extensions.mlst(&a); }, true},
        {"MODE ", [](S& s, A a) { s.m_info.mode(a); }, false},
        {"MRCP", &S::notImplemented, false},
        {"MRSQ", &S::notImplemented, false},
        {"MSAM", &S::notImplemented, false},
        {"MSND", &S::notImplemented, false},
        {"MSOM", &S::notImplemented, false},
        {"NLST ", [](S& s, A a) { s.m_transfers.list(&a, false); }, true},
        {"NLST", [](S& s, A) { s.m_transfers.list(nullptr, false); }, true},
        {"NOOP", [](S& s, A) { s.m_info.noop(); }, false},
        {"OPTS ", [](S& s, A a) { s.m_extensions.opts(a); }, false},
        {"PASS ", [](S& s, A a) { s.m_login.pass(a); }, false},
        {"PASV", [](S& s, A) { s.m_transfers.pasv(); }, false},
        {"PBSZ ", [](S& s, A a) { s.m_security.pbsz(a); }, false},
        {"PORT ", [](S& s, A a) { s.m_transfers.port(a); }, false},
        {"PROT ", [](S& s, A a) { s.m_security.prot(a); }, false},
        {"PWD", [](S& s, A) { s.m_paths.pwd(); }, true},
        {"QUIT", [](S& s, A) { s.quit(); }, false},
        {"REIN", &S::notImplemented, false},
        {"REST", &S::notImplemented, false},
        {"RETR ", [](S& s, A a) { s.m_transfers.retr(a); }, true},
        {"RMD ", [](S& s, A a) { s.m_files.rmd(a); }, true},
        {"RNFR ", [](S& s, A a) { s.m_files.rnfr(a); }, true},
        {"RNTO ", [](S& s, A a) { s.m_files.rnto(a); }, true},
        {"SIZE ", [](S& s, A a) { s.m_extensions.size(a); }, true},
        {"SITE ", [](S& s, A a) { s.m_site.site(a); }, false},
        {"STAT", [](S& s, A) { s.m_info.stat(); }, false},
        {"STAT ", [](S& s, A a) { s.m_info.statPath(a); }, true},
        {"STOU", &S::notImplemented, false},
        {"SMNT", &S::notImplemented, false},
        {"STOR ", [](S& s, A a) { s.m_transfers.stor(a); }, true},
        {"STRU ", [](S& s, A a) { s.m_info.stru(a); }, false},
        {"SYST", [](S& s, A) { s.m_info.syst(); }, true},
        {"TYPE ", [](S& s, A a) { s.m_info.type(a); }, false},
        {"USER ", [](S& s, A a) { s.m_login.user(a); }, false},
        {"XCUP", [](S& s, A) { s.m_paths.cdup(); }, true},
        {"XCWD ", [](S& s, A a) { s.m_paths.cwd(a); }, true},
        {"XMKD ", [](S& s, A a) { s.m_files.mkd(a); }, true},
        {"XPWD", [](S& s, A) { s.m_paths.pwd(); }, true},
        {"XRMD ", [](S& s, A a) { s.m_files.rmd(a); }, true},
        {"REST ", [](S& s, A a) { s.m_transfers.rest(a); }, false},
    };
    return table;
}

std::vector<std::pair<QString, bool>> CControlSocket::commandWords()
{
    // A word's first entry decides: "REST" alone is not implemented, so HELP stars it.
    std::vector<std::pair<QString, bool>> words;
    for (const Command& c : commandTable()) {
        const QString word = QString::fromLatin1(c.entry).trimmed();
        if (std::none_of(words.begin(), words.end(),
                         [&](const auto& w) { return w.first == word; }))
            words.emplace_back(word, c.handler != &CControlSocket::notImplemented);
    }
    return words;
}

void CControlSocket::dispatch(const QString& line)
{
    if (m_tlsStartedInFeed)
        return;
    if (m_holding) {
        // Lines read in the same chunk as the one whose reply is held back wait for it,
        // so replies keep the order of their commands.
        m_heldLines.push_back(line);
        return;
    }
    if (m_spy) {
        // The password never reaches a watcher: PASS is shown as the word alone.
        const bool isPass =
            startsWithAscii(line, QLatin1String("PASS")) && (line.size() == 4 || line[4] == u' ');
        m_spy->text((isPass ? line.left(4) : line) + QLatin1String("\r\n"));
    }
    touch();
    m_currentLine = line;
    for (const Command& c : commandTable()) {
        const QLatin1String entry(c.entry);
        const bool takesArgument = entry.endsWith(u' ');
        const bool matches = takesArgument
                                 ? startsWithAscii(line, entry)
                                 : line.size() == entry.size() && startsWithAscii(line, entry);
        if (!matches)
            continue;
        if (c.needsLogin && !m_account.isLoggedIn()) {
            reply(530, QStringLiteral("Not Logged in."));
            return;
        }
        const QString argument = takesArgument ? line.mid(entry.size()) : QString();
        try {
            c.handler(*this, argument);
        } catch (const CDBException& e) {
            // The operation is abandoned; the client still gets an answer.
            qWarning("Database error in '%s': %s", qPrintable(line.section(u' ', 0, 0)),
                     qPrintable(e.message()));
            reply(kLocalError);
        }
        return;
    }
    reply(500, QStringLiteral("'%1': Unknown command").arg(line));
}

void CControlSocket::quit()
{
    reply(221, QStringLiteral("Goodbye."));
    endSession();
}

void CControlSocket::notImplemented(CControlSocket& session, const QString&)
{
    session.reply(502, QStringLiteral("%1 not implemented.").arg(session.m_currentLine));
}

} // namespace wharfside::engine
