/*
 * Links the console to a separately running server through a control connection and channel
 * streams, each opened from the settings file. Each follow method opens a stream with an op
 * request, loads the reply into its model or log, then applies the events the server pushes. When
 * such a stream fails to open or closes, the problem is kept and serverGone is emitted. A spy
 * stream that closes instead ends its log.
 */
#include "attached_server_link.h"

#include "admin_channel_protocol.h"
#include "channel_stream.h"
#include "connection_table_model.h"
#include "spy_log.h"
#include "text_log.h"

#include <QJsonArray>

namespace wharfside::console {

namespace ch = monitor::channel;
using engine::SpyEvent;

namespace {
const QString kEvent = QStringLiteral("event");
} // namespace

CAttachedServerLink::CAttachedServerLink(QString settingsFile, QObject* parent)
    : IServerLink(parent), m_settingsFile(std::move(settingsFile))
{
}

bool CAttachedServerLink::connectToServer()
{
    // On failure the control's problem is kept, so the caller can report it.
    if (m_control.connectTo(m_settingsFile))
        return true;
    m_problem = m_control.problem();
    return false;
}

void CAttachedServerLink::lost(const QString& problem)
{
    m_problem = problem;
    emit serverGone();
}

void CAttachedServerLink::followConnections(monitor::CConnectionTableModel& model)
{
    // The stream's parent is the model, so it lives as long as the model does.
    auto* stream = new CChannelStream(&model);
    const std::optional<QJsonObject> reply =
        stream->open(m_settingsFile, {{QStringLiteral("op"), QStringLiteral("watch-table")}});
    if (!reply) {
        // After a failed open the table is emptied and the stream deleted before serverGone is
        // emitted.
        model.reset({});
        lost(stream->problem());
        delete stream;
        return;
    }
    std::vector<engine::ConnectionRow> rows;
    // The reply's rows seed the model; later events add a row or remove one by its connection id.
    for (const QJsonValue& row : reply->value(QStringLiteral("rows")).toArray())
        rows.push_back(ch::rowFromJson(row.toObject()));
    model.reset(rows);
    connect(stream, &CChannelStream::received, &model, [&model](const QJsonObject& event) {
        const QString kind = event.value(kEvent).toString();
        if (kind == u"row")
            model.add(ch::rowFromJson(event.value(QStringLiteral("row")).toObject()));
        else if (kind == u"row-ended")
            model.remove(static_cast<quint16>(event.value(QStringLiteral("id")).toInt()));
    });
    // Rows of a server that is gone would only mislead.
    connect(stream, &CChannelStream::closed, &model, [this, &model, stream] {
        model.reset({});
        lost(stream->problem());
    });
}

void CAttachedServerLink::followConsole(monitor::CConsoleLog& log)
{
    auto* stream = new CChannelStream(&log);
    if (!stream->open(m_settingsFile, {{QStringLiteral("op"), QStringLiteral("watch-console")}})) {
        lost(stream->problem());
        delete stream;
        return;
    }
    connect(stream, &CChannelStream::received, &log, [&log](const QJsonObject& event) {
        if (event.value(kEvent).toString() == u"console")
            log.addMessage(event.value(QStringLiteral("text")).toString());
    });
    // The close handler's context here is this link, while the table's is the model.
    connect(stream, &CChannelStream::closed, this, [this, stream] { lost(stream->problem()); });
}

monitor::CSpyLog* CAttachedServerLink::spy(quint16 connectionId, QObject* parent)
{
    // A failed open frees the stream and returns null without emitting serverGone.
    auto stream = std::make_unique<CChannelStream>();
    const std::optional<QJsonObject> reply =
        stream->open(m_settingsFile, {{QStringLiteral("op"), QStringLiteral("spy")},
                                      {QStringLiteral("id"), connectionId}});
    if (!reply)
        return nullptr;
    auto* log = new monitor::CSpyLog(reply->value(QStringLiteral("title")).toString(), parent);
    CChannelStream* follower = stream.release();
    follower->setParent(log); // the channel connection, and with it the spy, goes with the log
    connect(follower, &CChannelStream::received, log, [log](const QJsonObject& event) {
        if (event.value(kEvent).toString() != u"spy")
            return;
        if (event.value(QStringLiteral("kind")).toString() == u"dropped") {
            engine::CSpyFeed::Batch dropped;
            // A dropped notice becomes a batch carrying only the count of dropped characters.
            dropped.droppedCharacters = event.value(QStringLiteral("characters")).toInteger();
            log->apply(dropped);
        } else if (const std::optional<SpyEvent> spyEvent = ch::spyEventFromJson(event)) {
            log->apply(*spyEvent);
        }
    });
    // A server that went away ended the session as far as this spy can tell.
    connect(follower, &CChannelStream::closed, log, [log] {
        // The close is reported as a Closed event with the session-ended code.
        log->apply(SpyEvent{
            SpyEvent::Kind::Closed, {}, static_cast<qint64>(engine::SpyClose::SessionEnded)});
    });
    return log;
}

void CAttachedServerLink::reloadLogSwitches()
{
    // A failed reload request is treated like a lost server.
    if (!m_control.request({{QStringLiteral("op"), QStringLiteral("reload")}}))
        lost(m_control.problem());
}

} // namespace wharfside::console
