/*
 * Serves one client of the admin channel: each newline-ended JSON line is parsed as a request,
 * carried out against the session directory and answered with a line marked "reply", while table
 * and console watches and the spy send unasked "event" lines. Flow control holds it together: once
 * more than kMaxBacklogBytes wait unwritten, no further requests are read, row changes collapse
 * into m_heldRows, console text is kept to about a pane's worth and the spy feed is held.
 * onBytesWritten lets all of it go once the backlog falls to a quarter of that limit. A spy answer
 * still pending also stops reading, which keeps the replies in request order. A fault closes the
 * connection and is written to standard error.
 */
#include "admin_channel_connection.h"

#include "admin_channel_protocol.h"
#include "admin_channel_request.h"
#include "admin_channel_server.h"
#include "session_operations.h"
#include "text_log.h"

#include <QJsonArray>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>

namespace wharfside::monitor {

using namespace wharfside::engine;
namespace ch = channel;

namespace {

QJsonArray rowsArray(const std::vector<ConnectionRow>& rows)
{
    QJsonArray array;
    for (const ConnectionRow& row : rows)
        array.append(ch::rowToJson(row));
    return array;
}

} // namespace

// The server is the QObject parent, so connections go with it; the socket is made a child of this
// object, so it is deleted along with the connection.
CAdminChannelConnection::CAdminChannelConnection(QLocalSocket* socket, CSessionDirectory& directory,
                                                 CAdminChannelServer& server)
    : QObject(&server), m_socket(socket), m_directory(directory), m_server(server)
{
    m_socket->setParent(this);
    m_unfinishedLine.setSingleShot(true);
    m_unfinishedLine.setInterval(server.unfinishedLineLimit());
    connect(&m_unfinishedLine, &QTimer::timeout, this, [this] {
        // A line the client did finish may wait unread while the client is behind on
        // its answers: that is not the fault this limit is for.
        if (m_socket->peek(ch::kMaxRequestBytes + 1).contains('\n'))
            return;
        // The interval is in milliseconds, so 5000 reads "5 s".
        closeForFault(QStringLiteral("a request line left unfinished for %1 s")
                          .arg(m_unfinishedLine.interval() / 1000.0));
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &CAdminChannelConnection::readRequests);
    connect(m_socket, &QLocalSocket::bytesWritten, this, &CAdminChannelConnection::onBytesWritten);
    // The watches and the spy are members and are released with the connection.
    connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    // Requests may have come with the connection.
    if (m_socket->bytesAvailable() > 0)
        readRequests();
}

CAdminChannelConnection::~CAdminChannelConnection() = default;

bool CAdminChannelConnection::backlogged() const
{
    // Strictly above the limit: exactly kMaxBacklogBytes unwritten still counts as keeping up.
    return m_socket->bytesToWrite() > ch::kMaxBacklogBytes;
}

void CAdminChannelConnection::closeForFault(const QString& why)
{
    std::fprintf(stderr, "ftp: admin channel: %s; the channel connection is closed\n",
                 qPrintable(why));
    std::fflush(stderr);
    // Set before the abort so that readRequests and onBytesWritten do nothing more; the watches
    // and the spy are dropped so that no new events are written to the aborted socket.
    m_closing = true;
    m_spy.reset();
    m_tableWatch.reset();
    m_consoleWatch.reset();
    m_socket->abort();
    deleteLater();
}

void CAdminChannelConnection::readRequests()
{
    // A client that does not read its answers is not read from either, so what it
    // makes the server write stays bounded.
    while (!m_closing && !m_spyAnswerPending && !backlogged() && m_socket->bytesAvailable() > 0) {
        // Peeked rather than read, so an unfinished line stays in the socket until its newline
        // comes; one byte over the limit tells an overlong line from one of exactly
        // kMaxRequestBytes.
        const QByteArray head = m_socket->peek(ch::kMaxRequestBytes + 1);
        const qsizetype end = head.indexOf('\n');
        if (end < 0) {
            if (head.size() > ch::kMaxRequestBytes)
                closeForFault(
                    QStringLiteral("a request longer than %1 bytes").arg(ch::kMaxRequestBytes));
            else if (!m_unfinishedLine.isActive())
                m_unfinishedLine.start(); // once a line: its later bytes do not restart it
            // The rest of the line is on its way.
            return;
        }
        // Reads exactly through the newline, leaving any next request in the socket for the next
        // turn of the loop.
        const QByteArray line = m_socket->read(end + 1);
        m_unfinishedLine.stop();
        // Blank lines get no answer.
        if (line.trimmed().isEmpty())
            continue;
        const ch::ParsedRequest parsed = ch::parseRequest(line);
        // A line that cannot be parsed is not refused: it closes the connection.
        if (!parsed.request) {
            closeForFault(parsed.fault);
            return;
        }
        // The loop then checks the spy answer and the backlog again, so a spy request or a large
        // reply stops reading right after it.
        handle(*parsed.request);
    }
}

void CAdminChannelConnection::handle(const ch::Request& request)
{
    using Op = ch::Request::Op;
    const QString& op = request.name;
    CLocalSessionControl control(m_directory);
    switch (request.op) {
    case Op::Who:
        // The snapshot comes after the watch is in place, so a change made meanwhile arrives as an
        // event rather than being lost.
        reply(op, {{QStringLiteral("rows"), rowsArray(m_directory.rows())}});
        break;
    case Op::WatchTable:
        watchTable();
        reply(op, {{QStringLiteral("rows"), rowsArray(m_directory.rows())}});
        break;
    case Op::Kick: {
        // Nothing is asked here: whoever sent the request has asked already.
        const std::vector<quint16> reached = control.endSessions(request.ids);
        std::vector<quint16> missing;
        // Missing keeps request order and repeats duplicates: ids 3, 5, 7 with only 5 reached give
        // missing 3, 7.
        for (const quint16 id : request.ids)
            if (std::find(reached.begin(), reached.end(), id) == reached.end())
                missing.push_back(id);
        reply(op, {{QStringLiteral("reached"), ch::idsToJson(reached)},
                   {QStringLiteral("missing"), ch::idsToJson(missing)}});
        break;
    }
    case Op::Msg: {
        const CSessionOperations::Outcome outcome =
            CSessionOperations(control).message(request.ids, request.text);
        // A problem from the operation refuses the whole request, with no reached or missing
        // lists.
        if (!outcome.problem.isEmpty())
            refuse(op, outcome.problem);
        else
            reply(op, {{QStringLiteral("reached"), ch::idsToJson(outcome.reached)},
                       {QStringLiteral("missing"), ch::idsToJson(outcome.missing)}});
        break;
    }
    case Op::Broadcast: {
        const CSessionOperations::Outcome outcome =
            CSessionOperations(control).broadcast(request.text);
        if (!outcome.problem.isEmpty())
            refuse(op, outcome.problem);
        else
            reply(op, {{QStringLiteral("reached"), ch::idsToJson(outcome.reached)}});
        break;
    }
    case Op::WatchConsole:
        watchConsole();
        reply(op);
        break;
    case Op::Spy:
        // Answered later in answerSpy, or refused at once in spy.
        spy(request.id);
        break;
    case Op::Unspy:
        m_spy.reset();
        reply(op);
        break;
    case Op::Reload:
        emit m_server.reloadRequested();
        reply(op);
        break;
    case Op::Activate:
        emit m_server.activationRequested();
        // The answer tells whether the server has a window the activation can show.
        reply(op, {{QStringLiteral("window"), m_server.isWindowed()}});
        break;
    case Op::Unknown:
        refuse(op, QStringLiteral("Unknown request."));
        break;
    }
}

void CAdminChannelConnection::reply(const QString& op, QJsonObject members)
{
    // These keys are added last, so they overwrite members of the same name.
    members.insert(QStringLiteral("reply"), op);
    members.insert(QStringLiteral("ok"), true);
    send(members);
}

void CAdminChannelConnection::refuse(const QString& op, const QString& error)
{
    send({{QStringLiteral("reply"), op},
          {QStringLiteral("ok"), false},
          {QStringLiteral("error"), error}});
}

void CAdminChannelConnection::send(const QJsonObject& message)
{
    m_socket->write(ch::encode(message));
    // Nothing is dropped here: the write is always queued, and past the limit only the spy is
    // held.
    if (m_spy && backlogged())
        m_spy->setHeld(true); // its feed keeps the newest meanwhile
}

void CAdminChannelConnection::onBytesWritten()
{
    // It resumes at a quarter of the limit rather than just under it, so one reply does not toggle
    // holding on and off again.
    if (m_closing || m_socket->bytesToWrite() > ch::kMaxBacklogBytes / 4)
        return;
    // Caught up: what was held back goes out, then the spy and the requests go on.
    for (const auto& [id, row] : std::exchange(m_heldRows, {}))
        tableEvent(id, row);
    // The count of dropped characters goes before the held text, so the client knows a gap comes
    // before it.
    if (m_consoleDropped > 0)
        send({{QStringLiteral("event"), QStringLiteral("console-dropped")},
              {QStringLiteral("characters"), std::exchange(m_consoleDropped, 0)}});
    // The queue is taken out and its size zeroed first because consoleEvent queues whenever the
    // queue is not empty; emptying it lets each text go straight out.
    std::deque<QString> console = std::exchange(m_heldConsole, {});
    m_heldConsoleSize = 0;
    for (const QString& text : console)
        consoleEvent(text);
    // The spy is released only if the replay has not filled the backlog again.
    if (m_spy && !backlogged())
        m_spy->setHeld(false);
    // Requests left unread while behind are read now.
    readRequests();
}

void CAdminChannelConnection::watchTable()
{
    // A second request only gets the snapshot again, not a second watch.
    if (m_tableWatch)
        return;
    m_tableWatch = std::make_unique<CDirectoryWatch>(m_directory, CDirectoryWatch::Rows);
    const auto whole = [this](const ConnectionRow& row) { tableEvent(row.id, row); };
    connect(m_tableWatch.get(), &CDirectoryWatch::rowAdded, this, whole);
    connect(m_tableWatch.get(), &CDirectoryWatch::rowChanged, this, whole);
    connect(m_tableWatch.get(), &CDirectoryWatch::rowRemoved, this,
            [this](quint16 id) { tableEvent(id, std::nullopt); });
}

void CAdminChannelConnection::tableEvent(quint16 id, const std::optional<ConnectionRow>& row)
{
    if (backlogged()) {
        // Only the newest state counts: a row that changes and then ends gives just its end, and
        // ten changes give one event.
        m_heldRows[id] = row; // only the latest state of a row matters
        return;
    }
    if (row)
        send({{QStringLiteral("event"), QStringLiteral("row")},
              {QStringLiteral("row"), ch::rowToJson(*row)}});
    else
        send({{QStringLiteral("event"), QStringLiteral("row-ended")}, {QStringLiteral("id"), id}});
}

void CAdminChannelConnection::watchConsole()
{
    if (m_consoleWatch)
        return;
    m_consoleWatch = std::make_unique<CDirectoryWatch>(m_directory, CDirectoryWatch::Console);
    connect(m_consoleWatch.get(), &CDirectoryWatch::consoleText, this,
            &CAdminChannelConnection::consoleEvent);
}

void CAdminChannelConnection::consoleEvent(const QString& text)
{
    // While text is held, new text joins the queue even after the backlog clears, so the console
    // stays in order.
    if (!backlogged() && m_heldConsole.empty()) {
        send(
            {{QStringLiteral("event"), QStringLiteral("console")}, {QStringLiteral("text"), text}});
        return;
    }
    // The reader is behind: keep about what a console pane would show, newest last.
    m_heldConsole.push_back(text);
    m_heldConsoleSize += text.size();
    // Oldest texts are dropped until the total is at most kTrimAbove, but the newest is always
    // kept: with a limit of 100 and held texts of 60 and 50, the 60 goes and is counted as
    // dropped.
    while (m_heldConsoleSize > CTextLog::kTrimAbove && m_heldConsole.size() > 1) {
        m_consoleDropped += m_heldConsole.front().size();
        m_heldConsoleSize -= m_heldConsole.front().size();
        m_heldConsole.pop_front();
    }
}

void CAdminChannelConnection::spy(quint16 id)
{
    // One spy watch per connection, reused for every later spy request.
    if (!m_spy) {
        m_spy = std::make_unique<CSpyWatch>(
            m_directory, [this](CSpyFeed::Batch batch) { spyBatch(std::move(batch)); });
        connect(m_spy.get(), &CSpyWatch::attached, this, &CAdminChannelConnection::answerSpy);
    }
    if (!m_spy->attach(id)) {
        // A failed attach is refused at once, and reading goes on.
        refuse(QStringLiteral("spy"), QStringLiteral("No such connection."));
        return;
    }
    // The answer waits until the session has taken the feed, so that whatever the
    // client makes it do after reading the answer is seen; no further request is read
    // meanwhile, which keeps the answers in the order of the requests.
    m_spyAnswerPending = true;
}

void CAdminChannelConnection::answerSpy()
{
    // exchange makes the answer go out once, whether attached or the first batch arrives first.
    if (!std::exchange(m_spyAnswerPending, false))
        return;
    reply(QStringLiteral("spy"), {{QStringLiteral("title"), m_spy->title()}});
    // Queued, so reading starts again after the current signal handling has returned, not inside
    // it.
    QMetaObject::invokeMethod(this, &CAdminChannelConnection::readRequests, Qt::QueuedConnection);
}

void CAdminChannelConnection::spyBatch(CSpyFeed::Batch batch)
{
    // A session that ended before it took the feed sends only its end.
    answerSpy();
    // The answer has gone before any of the batch, so the client reads the reply first and the
    // feed after it.
    if (batch.droppedCharacters > 0)
        send(ch::spyDroppedToJson(batch.droppedCharacters));
    for (const SpyEvent& event : batch.events)
        send(ch::spyEventToJson(event));
}

} // namespace wharfside::monitor
