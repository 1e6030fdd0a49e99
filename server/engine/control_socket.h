#pragma once

#include "command_reader.h"
#include "connection_info.h"
#include "file_command_state.h"
#include "server_context.h"
#include "session_handle.h"
#include "transfer_state.h"
#include "virtual_place.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QTcpSocket;

namespace wharfside::data {
class CAccounts;
class CDBUser;
class CVirtualFileSystem;
struct EntryOwner;
} // namespace wharfside::data

namespace wharfside::engine {

// The server side of one FTP control connection. Lives on its session thread and owns
// everything kept per client: identity after login, the current directory, transfer
// settings and the outgoing replies. Other threads reach it only through posted
// events (CSessionHandle) and the session directory's copy of its readable fields.
class CControlSocket : public QObject {
    Q_OBJECT
public:
    // The handle lets other threads post to the session; one is made when none is given.
    CControlSocket(CServerContext& context, const ConnectionInfo& connection,
                   SessionHandlePtr handle = {}, QObject* parent = nullptr);
    ~CControlSocket() override;

    // Takes over the accepted connection; queued replies (the greeting) go out then.
    bool attach(qintptr socketDescriptor);

    // Formats nothing: queues one complete reply (with its CR LF) behind which pending
    // client messages follow. Every byte for the client goes through here.
    void reply(const QString& text);
    // Queues text as it stands, without pending messages.
    void queueText(const QString& text);
    // Adds a line for the client, delivered after the next reply.
    void appendPendingMessage(const QString& text);
    // Takes the pending messages out (for replies sent in several pieces), and puts
    // them back before the last piece.
    QString takePendingMessages();
    void restorePendingMessages(const QString& messages) { m_pendingMessages = messages; }

    // Ends the session: the thread's loop stops once queued replies have gone out.
    void endSession();
    // Called on each timer tick of the main window.
    void idleCheck();

    // Feeds received bytes (the socket's read handler; tests call it directly).
    void receive(const QByteArray& bytes);
    void dispatch(const QString& line);

    quint16 connectionId() const { return m_connectionId; }
    QString displayUser() const;
    const SessionHandlePtr& handle() const { return m_handle; }
    bool isLoggedIn() const { return m_loggedIn; }

    // Access rules on one row with permission columns (a Files or Directory row).
    enum class Right { Read, Write, Execute };
    template <typename Row> bool may(Right right, const Row& row) const
    {
        return mayWith(right, row.m_UserID, row.m_GroupID, bits(right, row));
    }

    // Path resolution against the session's place: the Files ID, or 0 when there is
    // no such row.
    qint32 resolvePath(const QString& path) const;
    qint32 resolveContainingDirectory(const QString& path) const;
    // Enters a directory, answering only when withReplies is set.
    bool changeDirectory(const QString& path, bool withReplies);
    // Who the entries this session creates belong to.
    data::EntryOwner newEntryOwner() const;
    // The services over the shared connection; both fail while there is no database.
    data::CVirtualFileSystem fileSystem() const;
    data::CAccounts accounts() const;

protected:
    bool event(QEvent* e) override;

private:
    using Handler = void (CControlSocket::*)(const QString& argument);
    struct Command {
        const char* entry;
        Handler handler;
        bool needsLogin;
    };
    static const std::vector<Command>& commandTable();

    struct PermissionBits {
        bool user, group, other;
    };
    template <typename Row> static PermissionBits bits(Right right, const Row& row)
    {
        switch (right) {
        case Right::Read:
            return {row.m_UserRead, row.m_GroupRead, row.m_OtherRead};
        case Right::Write:
            return {row.m_UserWrite, row.m_GroupWrite, row.m_OtherWrite};
        default:
            return {row.m_UserExecute, row.m_GroupExecute, row.m_OtherExecute};
        }
    }
    bool mayWith(Right right, qint32 ownerId, qint32 groupId, PermissionBits b) const;

    void onReadyRead();
    void sendQueued();
    // Tells the session directory who is logged in, under which name.
    void publishLogin(const QString& displayName);
    bool testAndMarkVisited(qint32 directoryId);
    void loadSiteRights();

    // Command handlers, one per command.
    void cmdQuit(const QString&);
    void cmdNotImplemented(const QString&);
    void cmdUser(const QString& name);
    void cmdPass(const QString& password);
    void cmdCwd(const QString& path);
    void cmdCdup(const QString&);
    void cmdPwd(const QString&);
    void cmdStat(const QString&);
    void cmdStatPath(const QString& path);
    void cmdHelp(const QString&);
    void cmdHelpWord(const QString& word);
    void cmdSyst(const QString&);
    void cmdNoop(const QString&);
    void cmdMode(const QString& code);
    void cmdStru(const QString& code);
    void cmdType(const QString& code);
    void cmdAllo(const QString&);
    // Data connections and transfers (commands_transfer.cpp).
    void cmdAbor(const QString&);
    void cmdList(const QString&);
    void cmdListPath(const QString& path);
    void cmdNlst(const QString&);
    void cmdNlstPath(const QString& path);
    void cmdPasv(const QString&);
    void cmdPort(const QString& address);
    void cmdRetr(const QString& path);
    void cmdRest(const QString& offset);
    void cmdStor(const QString& path);
    void startListing(const QString* path, bool longForm);
    QByteArray listingText(qint32 itemId, bool longForm) const;
    void openDataConnection(DataAction action);
    void runDataAction(DataAction action);
    void acceptDataConnection(UniqueFd connection, const QString& peerAddress);
    CDataSocket::Events dataEvents();
    void releaseDataSocket();
    void transferComplete();
    void transferAborted(const QString& reply);
    void endTransfer();                    // after 226, 425, 426, 553 or a failed start
    void replyAtOnce(const QString& text); // 150: the client waits for it before it moves data
    void listingContinuation();
    void downloadContinuation();
    void uploadContinuation();
    void recordUpload();
    // File and directory commands (commands_files.cpp).
    // Writes an activity-log row for this session; a failure is reported to the
    // operator's log only, never to the client (SITE uses it too).
    void logAction(int action, qint32 fileId, const QString& more = {});
    void cmdDele(const QString& path);
    void cmdMkd(const QString& path);
    void cmdRmd(const QString& path);
    void cmdRnfr(const QString& path);
    void cmdRnto(const QString& path);
    // SITE and its sub-commands (commands_site.cpp).
    // Sub-commands; those reaching other sessions are in site_sessions.cpp.
    void siteIdleSet(const QString& argument);
    void siteAnonShow();
    void siteAnonSet(const QString& argument);
    void siteChmod(const QString& argument);
    void siteChangeOwner(bool group, const QString& argument);
    void siteSetLocked(bool locked, const QString& login);
    void siteWho();
    void siteMsg(const QString& message);
    void siteUmsg(const QString& argument);
    void siteKick(const QString& argument);
    void cmdSite(const QString& subcommand);

    void anonymousLogin(const QString& password);
    void takeOverAccount(const data::CDBUser& user);
    void announceLogin(const QString& displayName);
    void namedLogin(const QString& password);

    CServerContext& m_ctx;
    ConnectionInfo m_conn;
    SessionHandlePtr m_handle;
    QTcpSocket* m_socket = nullptr;
    CCommandReader m_reader;
    QByteArray m_unsent; // replies queued before the socket is attached
    QString m_currentLine;
    bool m_ending = false;

public:
    // Session fields (thread-confined).
    quint16 m_connectionId = 0;
    QString m_pendingMessages;
    bool m_loggedIn = false;
    bool m_anonymous = false;
    QString m_userNameGiven;
    QString m_loginName = QStringLiteral("Unknown");
    QString m_logText;
    QString m_anonymousPassword;
    qint32 m_userId = 0;
    qint32 m_groupId = 0;
    bool m_mayRenameOwn = false, m_mayDeleteOwn = false, m_mayOverwriteOwn = false;
    quint8 m_ratio = 0;
    double m_spaceUsed = 0;
    qint64 m_spaceLimit = 0;
    qint64 m_bytesDownloaded = 0, m_bytesUploaded = 0;
    std::array<bool, 12> m_siteRights{}; // index 1..11
    data::CVirtualPlace m_place;         // set at login, changed by CWD and CDUP
    std::vector<qint32> m_visited;
    QString m_typeName = QStringLiteral("ASCII");
    QString m_structureName = QStringLiteral("File");
    QString m_modeName = QStringLiteral("Stream");
    QString m_dataAddress;
    int m_dataPort = 0;
    bool m_dataConnectionOpen = false;
    bool m_dataSending = false; // a listing or download is being sent
    qint64 m_restartOffset = 0;
    TransferState m_transfer;     // data connections and the transfer under way
    FileCommandState m_fileState; // RNFR's source and other file-command state
    qint64 m_lastActivity = 0;
    int m_idleLimit = 600;

    const ConnectionInfo& connection() const { return m_conn; }
    CServerContext& context() { return m_ctx; }
};

} // namespace wharfside::engine
