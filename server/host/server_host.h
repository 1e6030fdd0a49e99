#pragma once

#include "listen_socket.h"
#include "prompter.h"
#include "server_context.h"
#include "shared_connections.h"
#include "user_thread.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace wharfside::tools {
class CAutoRefresh;
class CRefreshProgress;
} // namespace wharfside::tools

namespace wharfside::host {

// Messages the operator must see (a message box in the console, stderr when headless).
class IOperatorMessages {
public:
    virtual ~IOperatorMessages() = default;
    virtual void show(const QString& text) = 0;
};

// The server's main-thread side without any window: the listening sockets, the session
// threads, the five-second timer and the orderly shutdown. The connection table itself
// is the session directory in the context; monitors watch its signals. Everything here
// runs on the main thread.
class CServerHost : public QObject {
    Q_OBJECT
public:
    // The scheduled refresh asks `refreshPrompter` (a console's message boxes) when given;
    // without one nobody answers: its messages go to `messages` and its questions are
    // answered OK.
    CServerHost(engine::CServerContext& context, IOperatorMessages& messages,
                data::IPrompter* refreshPrompter = nullptr, QObject* parent = nullptr);
    ~CServerHost() override;

    // Loads nothing itself: starts the timer and the listeners on the Port setting, IPv4
    // and IPv6 (without IPv6 on the host the server listens on IPv4 alone and logs so).
    // Returns whether it listens; when not, the operator has been told why (a Port
    // setting that is no port number, or the socket's own failure), and what that means
    // for the program is the caller's decision.
    bool start();
    bool isListening() const { return m_listener && m_listener->isListening(); }
    quint16 port() const { return m_listener ? m_listener->serverPort() : 0; }
    // The implicit FTPS port; 0 when there is none.
    quint16 implicitPort() const
    {
        return m_implicitListener ? m_implicitListener->serverPort() : 0;
    }

    // Closes the listener and ends every session; finished() follows once the
    // connection table is empty (at once when it already is).
    void shutdown();

    // Posts the timer's tick to every session and runs the auto-refresh tick, which
    // takes in settings the command line changed meanwhile (also called by the timer).
    void tick();

    // Called on the scheduled run's thread as each directory's refresh begins, so that a
    // console can show its progress. Set before start().
    void setAutoRefreshObserver(std::function<void(tools::CRefreshProgress&)> observer);
    // Ends a scheduled run under way: the directory being refreshed stops at its next
    // check, and the remaining ones wait for the next scheduled time.
    void cancelAutoRefresh();
    // Lets the scheduled refresh start only when `mayRun` says so (see CAutoRefresh).
    void setRefreshGate(std::function<bool()> mayRun, std::function<void()> ran);
    // Counts the next scheduled run from now: the auto-refresh settings were edited.
    void rescheduleAutoRefresh();
    // Counts connections against MaxConnections and MaxPerAddress with the other nodes
    // too, while either is set. Set before start().
    void setSharedConnections(ISharedConnections* shared) { m_shared = shared; }

signals:
    void finished();

private:
    // `implicitTls`: the connection came in on the implicit FTPS port.
    void accept(qintptr descriptor, bool implicitTls);
    // Listens on `port` over IPv4 and, with `withIPv6`, over IPv6 too; false (and the
    // operator told) when either cannot, and then neither listens.
    bool listenOn(quint16 port, bool implicitTls, bool withIPv6,
                  std::unique_ptr<engine::CListenSocket>& ipv4,
                  std::unique_ptr<engine::CListenSocket>& ipv6);
    // Answers 421 and closes. A refusal is logged when its reason is not the one of the
    // refusal before, with no connection served in between: a flood logs one line.
    void refuseConnection(int fd, const char* why);
    void removeEnded(quint16 connectionId);
    // Copies the bans in force from their table to the sessions' shared guard, so that
    // turning a banned client away needs no database work.
    void refreshBans();
    void forgetPeer(quint16 connectionId);

    engine::CServerContext& m_ctx;
    IOperatorMessages& m_messages;
    std::unique_ptr<data::IPrompter> m_operatorPrompter; // without a refresh prompter
    std::unique_ptr<tools::CAutoRefresh> m_autoRefresh;
    std::unique_ptr<engine::CListenSocket> m_listener;  // IPv4
    std::unique_ptr<engine::CListenSocket> m_listener6; // IPv6; none when the host has none
    // The implicit FTPS port's, when the ImplicitPort setting names one.
    std::unique_ptr<engine::CListenSocket> m_implicitListener;
    std::unique_ptr<engine::CListenSocket> m_implicitListener6;
    QTimer m_timer;
    // Session threads until they have ended, keyed by connection id.
    std::map<quint16, std::unique_ptr<engine::CUserThread>> m_threads;
    // The client address of each session thread, and how many each address holds.
    std::map<quint16, QString> m_peerOf;
    std::unordered_map<QString, int> m_fromAddress;
    ISharedConnections* m_shared = nullptr;
    // The sessions counted with the other nodes, to be released there when they end.
    std::set<quint16> m_sharedCount;
    bool m_exiting = false;
    bool m_bansUnread = false; // the last refresh of the bans failed
    const char* m_refusingFor = nullptr;
};

} // namespace wharfside::host
