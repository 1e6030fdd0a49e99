#pragma once

#include "admin_channel_request.h"
#include "directory_watch.h"
#include "session_directory.h"
#include "spy_feed.h"
#include "spy_watch.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class QLocalSocket;

namespace wharfside::monitor {

class CAdminChannelServer;

// One client of the admin channel: reads its requests, answers them and sends the
// events it asked for, without ever letting a client that reads slowly (or not at all)
// grow the server's memory or hold up a session. Main thread; deletes itself when the
// client goes.
class CAdminChannelConnection : public QObject {
    Q_OBJECT
public:
    CAdminChannelConnection(QLocalSocket* socket, engine::CSessionDirectory& directory,
                            CAdminChannelServer& server);
    ~CAdminChannelConnection() override;

private:
    void readRequests();
    void handle(const channel::Request& request);
    void reply(const QString& op, QJsonObject members = {});
    void refuse(const QString& op, const QString& error);
    void send(const QJsonObject& message);
    void closeForFault(const QString& why);
    bool backlogged() const;
    void onBytesWritten();

    void watchTable();
    void watchConsole();
    void spy(quint16 id);
    void answerSpy();
    void tableEvent(quint16 id, const std::optional<engine::ConnectionRow>& row);
    void consoleEvent(const QString& text);
    void spyBatch(engine::CSpyFeed::Batch batch);

    QLocalSocket* m_socket;
    engine::CSessionDirectory& m_directory;
    CAdminChannelServer& m_server;
    std::unique_ptr<CDirectoryWatch> m_tableWatch;
    std::unique_ptr<CDirectoryWatch> m_consoleWatch;
    std::unique_ptr<CSpyWatch> m_spy;

    // Held back while the client is behind: the latest state of each changed row
    // (none: ended) and the newest console text.
    std::map<quint16, std::optional<engine::ConnectionRow>> m_heldRows;
    std::deque<QString> m_heldConsole;
    qsizetype m_heldConsoleSize = 0;
    qint64 m_consoleDropped = 0;
    bool m_closing = false;
    bool m_spyAnswerPending = false; // attached, waiting for the session to take the feed
    // Runs from the first byte of a request line to its end: a client that never ends
    // its line is closed.
    QTimer m_unfinishedLine;
};

} // namespace wharfside::monitor
