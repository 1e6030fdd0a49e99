#pragma once

#include "command_reader.h"
#include "connection_info.h"
#include "extension_commands.h"
#include "file_commands.h"
#include "info_commands.h"
#include "login_commands.h"
#include "path_commands.h"
#include "reply_format.h"
#include "security_commands.h"
#include "server_context.h"
#include "session_account.h"
#include "session_handle.h"
#include "site_commands.h"
#include "spy_feed.h"
#include "transfer_commands.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QTcpSocket;

namespace wharfside::data {
class CAccounts;
class CVirtualFileSystem;
} // namespace wharfside::data

namespace wharfside::tls {
class CTlsContext;
class CTlsStream;
} // namespace wharfside::tls

namespace wharfside::engine {

// The server side of one FTP control connection. Lives on its session thread: it reads
// command lines, dispatches them through the command table to the command families,
// and is the one writer of replies. The families own the state of their commands;
// this object owns the connection, the account the session is logged in as, and the
// idle limit. Other threads reach it only through posted events (CSessionHandle) and
// the session directory's copy of its readable fields.
class CControlSocket : public QObject {
    Q_OBJECT
public:
    // The handle lets other threads post to the session; one is made when none is given.
    CControlSocket(CServerContext& context, const ConnectionInfo& connection,
                   SessionHandlePtr handle = {}, QObject* parent = nullptr);
    ~CControlSocket() override;

    // Takes over the accepted connection; queued replies (the greeting) go out then.
    bool attach(qintptr socketDescriptor);

    // Feeds received bytes (the socket's read handler; tests call it directly).
    void receive(const QByteArray& bytes);
    void dispatch(const QString& line);

    // The reply writer: each call is one complete reply, and messages waiting for the
    // client follow it under the same code. Nothing else writes to the client.
    void reply(int code, const QString& text);
    void reply(const Reply& r) { reply(r.code, r.text); }
    // A reply with free lines between its first and last line (STAT, HELP, SITE WHO).
    // `body` holds complete lines; `lineEnd` ends the first and the last line.
    void replyWithBody(int code, const QString& first, const QString& body, const QString& last,
                       QLatin1String lineEnd = QLatin1String("\r\n"));
    // A reply the client waits for before it moves data (150): handed to the system at
    // once, before the work that follows it.
    void replyAtOnce(int code, const QString& text);
    // Adds a line for the client, delivered after the next reply.
    void appendPendingMessage(const QString& text);
    // Replies not yet handed to a socket: all of them while none is attached (tests).
    QByteArray takeQueuedOutput();

    // Ends the session: the thread's loop stops once queued replies have gone out.
    void endSession();
    // A reply held back for `delay`: meanwhile this session reads and runs nothing
    // more, while its thread stays free for its timers and posted events. With
    // `thenEnd` the session ends once the reply is out.
    void replyAfter(std::chrono::milliseconds delay, int code, const QString& text,
                    bool thenEnd = false);
    // Called on each tick of the server's timer.
    void idleCheck();
    // The client did something: the idle time starts again.
    void touch();
    int idleLimit() const { return m_idleLimit; }
    void setIdleLimit(int seconds) { m_idleLimit = seconds; }

    // Switches the control connection to TLS once the reply to AUTH is out: from then
    // on every byte in either direction goes through it.
    void startTls();
    // The control connection runs TLS (the handshake may still be under way).
    bool isProtected() const { return m_tls != nullptr; }
    // What names this connection's TLS sessions, for its data connections to resume.
    QByteArray tlsSessionContext() const;
    // The certificate and settings the control connection's TLS runs with, which its
    // data connections use too (sessions resume only within one context); none before
    // AUTH.
    const tls::CTlsContext* tlsContext() const { return m_tlsContext.get(); }

    // What the command families share.
    CServerContext& context() const { return m_ctx; }
    const ConnectionInfo& connection() const { return m_conn; }
    // A session accepted while the database could not be reached has no domain: it is
    // chosen, and the address rules applied, once the database answers. False when the
    // rules turn the client away (the session then ends without a reply).
    bool settleDomain();
    quint16 connectionId() const { return m_conn.connectionId; }
    const SessionHandlePtr& handle() const { return m_handle; }
    const QString& currentLine() const { return m_currentLine; }
    // The watcher of this session's traffic; none most of the time. Changed only on
    // this thread, by the attach and detach events.
    CSpyFeed* spy() const { return m_spy.get(); }
    CSessionAccount& account() { return m_account; }
    const CSessionAccount& account() const { return m_account; }
    CPathCommands& paths() { return m_paths; }
    const CPathCommands& paths() const { return m_paths; }
    const CTransferCommands& transfers() const { return m_transfers; }
    const CExtensionCommands& extensions() const { return m_extensions; }
    const CSecurityCommands& security() const { return m_security; }
    // The services over the shared connection; both fail while there is no database.
    data::CVirtualFileSystem fileSystem() const;
    data::CAccounts accounts() const;
    // Writes an activity-log row for this session; a failure is reported to the
    // operator's log only, never to the client.
    void logAction(int action, qint32 fileId, const QString& more = {});
    // Tells the session directory who is logged in, under which name.
    void publishLogin(const QString& displayName);

    // The command words in dispatch order, each once, with whether it is implemented:
    // the list HELP shows.
    static std::vector<std::pair<QString, bool>> commandWords();

protected:
    bool event(QEvent* e) override;

private:
    using Handler = void (*)(CControlSocket& session, const QString& argument);
    struct Command {
        const char* entry; // a trailing blank: the command takes an argument
        Handler handler;
        bool needsLogin;
    };
    static const std::vector<Command>& commandTable();
    static void notImplemented(CControlSocket& session, const QString&);
    void quit();

    void onReadyRead();
    // Passes bytes read from the socket to the command reader, decrypted when TLS runs.
    void takeReceived(const char* data, qsizetype size);
    void writeToSocket(const QByteArray& bytes);
    void attachSpy(std::shared_ptr<CSpyFeed> feed);
    void detachSpy(const std::shared_ptr<CSpyFeed>& feed);
    void queueText(const QString& text);
    void sendQueued();
    // Runs the lines that came while a reply was held back, then reads on.
    void resumeAfterHeldReply();

    CServerContext& m_ctx;
    ConnectionInfo m_conn;
    QString m_lateDomainName; // the domain found at login, when it was not known at accept
    SessionHandlePtr m_handle;
    QTcpSocket* m_socket = nullptr;
    // The domain's own certificate when it names a usable one, else the server's.
    std::shared_ptr<const tls::CTlsContext> chooseTlsContext() const;
    void beginTls();

    std::shared_ptr<const tls::CTlsContext> m_tlsContext;
    std::unique_ptr<tls::CTlsStream> m_tls;
    // AUTH was read from the clear text now being fed: what follows it in the same
    // bytes was sent before the handshake and is dropped.
    bool m_tlsStartedInFeed = false;
    CCommandReader m_reader;
    QByteArray m_unsent; // replies queued before the socket is attached
    QString m_pendingMessages;
    QString m_currentLine;
    std::shared_ptr<CSpyFeed> m_spy;
    bool m_ending = false;
    qint64 m_lastActivity = 0;
    int m_idleLimit = 600;
    qint64 m_connectedAt = 0;
    int m_loginLimit = 0;   // seconds to log in; 0: no limit of its own
    bool m_holding = false; // a reply is held back (replyAfter)
    std::deque<QString> m_heldLines;

    CSessionAccount m_account;
    CPathCommands m_paths{*this};
    CLoginCommands m_login{*this};
    CInfoCommands m_info{*this};
    CTransferCommands m_transfers{*this};
    CFileCommands m_files{*this};
    CSiteCommands m_site{*this};
    CExtensionCommands m_extensions{*this};
    CSecurityCommands m_security{*this};
};

} // namespace wharfside::engine
