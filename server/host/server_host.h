#pragma once

#include "listen_socket.h"
#include "main_window_link.h"
#include "server_context.h"
#include "user_thread.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>

namespace wharfside::host {

// Messages the operator must see (a message box in the console, stderr when headless).
class IOperatorMessages {
public:
    virtual ~IOperatorMessages() = default;
    virtual void show(const QString& text) = 0;
};

// One row of the connection table.
struct ConnectionEntry {
    engine::ThreadKey key = 0;
    engine::CUserThread* thread = nullptr; // owned by the host until it has ended
    QString name = QStringLiteral("<unknown>");
    QString when;
    QString domain;
    QString activity;
    int downloads = 0;
    int uploads = 0;
};

// The server's main-thread side without any window: the listening socket, the
// connection table, the five-second timer and the orderly shutdown. The console's main
// window is a view over it. Everything runs on the main thread; session threads reach
// it only through IMainWindowLink, whose calls are posted here.
class CServerHost : public QObject, public engine::IMainWindowLink {
    Q_OBJECT
public:
    CServerHost(engine::CServerContext& context, IOperatorMessages& messages,
                QObject* parent = nullptr);
    ~CServerHost() override;

    // Loads nothing itself: starts the timer and the listener on the Port setting.
    // Returns whether it listens; when not, the operator has been told why (a Port
    // setting that is no port number, or the socket's own failure), and what that means
    // for the program is the caller's decision.
    bool start();
    bool isListening() const { return m_listener && m_listener->isListening(); }
    quint16 port() const { return m_listener ? m_listener->serverPort() : 0; }

    // Closes the listener and ends every session; finished() follows once the
    // connection table is empty (at once when it already is).
    void shutdown();

    const std::list<ConnectionEntry>& connections() const { return m_connections; }

    // Posts the timer's tick to every session (also called by the timer).
    void tick();

    // IMainWindowLink, called on session threads.
    void userLoggedIn(engine::ThreadKey thread, const QString& name) override;
    void downloadStarted(engine::ThreadKey thread, const QString& fileName) override;
    void uploadCounted(engine::ThreadKey thread) override;
    void activityText(engine::ThreadKey thread, const QString& text) override;
    void consoleText(const QString& text) override;
    void threadEnded(engine::ThreadKey thread) override;

signals:
    void finished();
    void connectionsChanged();
    void consoleMessage(const QString& text);

private:
    void accept(qintptr descriptor);
    ConnectionEntry* find(engine::ThreadKey key);
    void removeEnded(engine::ThreadKey key);

    engine::CServerContext& m_ctx;
    IOperatorMessages& m_messages;
    std::unique_ptr<engine::CListenSocket> m_listener;
    QTimer m_timer;
    std::list<ConnectionEntry> m_connections;
    bool m_exiting = false;
};

} // namespace wharfside::host
