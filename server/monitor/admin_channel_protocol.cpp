/*
 * Wire format of the admin channel: each message is one compact JSON object ended by a newline,
 * and the helpers here turn session rows, spy events and id lists into such objects and back. Spy
 * event kinds and close reasons travel as text names from two fixed tables, so both ends rely on
 * the same tables. Reading forgives: members that are missing or mistyped give default values, an
 * unknown kind gives no event, and an unknown close reason reads as the first one. The socket
 * paths come from the runtime file bases of a settings file.
 */
#include "admin_channel_protocol.h"

#include "runtime_files.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace wharfside::monitor::channel {

using engine::SpyEvent;

namespace {

// Pairs each spy event kind with its name on the wire.
struct KindName {
    SpyEvent::Kind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {SpyEvent::Kind::Text, "text"},
    {SpyEvent::Kind::DownloadStarted, "download-start"},
    {SpyEvent::Kind::UploadStarted, "upload-start"},
    {SpyEvent::Kind::DownloadPercent, "download-percent"},
    {SpyEvent::Kind::UploadBytes, "upload-bytes"},
    {SpyEvent::Kind::TransferEnded, "transfer-end"},
    {SpyEvent::Kind::Closed, "closed"},
};

// Indexed by the SpyClose value, so this order has to follow that enum.
constexpr const char* kCloseReasons[] = {"session-ended", "replaced", "detached"};

} // namespace

QStringList socketPaths(const QString& settingsFile)
{
    QStringList paths;
    // One path per candidate base, in the same order, which is the order the client tries them in.
    for (const QString& base : settings::runtimeFileBaseCandidates(settingsFile))
        paths << base + QStringLiteral(".admin");
    return paths;
}

QByteArray encode(const QJsonObject& message)
{
    // Compact JSON escapes newlines inside strings, so the trailing newline is the only one and
    // marks where the message ends.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> decode(const QByteArray& line)
{
    QJsonParseError error{};
    // trimmed drops the newline and any carriage return.
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    // A valid array or plain value is rejected as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject rowToJson(const engine::ConnectionRow& row)
{
    return {{QStringLiteral("id"), row.id},
            {QStringLiteral("domain"), row.domain},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("when"), row.when},
            {QStringLiteral("accepted"), row.accepted.toSecsSinceEpoch()},
            {QStringLiteral("downloads"), row.downloads},
            {QStringLiteral("uploads"), row.uploads},
            {QStringLiteral("tls"), row.tls},
            {QStringLiteral("activity"), row.activity},
            {QStringLiteral("address"), row.address}};
}

engine::ConnectionRow rowFromJson(const QJsonObject& object)
{
    engine::ConnectionRow row;
    row.id = static_cast<quint16>(object.value(QStringLiteral("id")).toInt());
    row.domain = object.value(QStringLiteral("domain")).toString();
    row.name = object.value(QStringLiteral("name")).toString();
    row.when = object.value(QStringLiteral("when")).toString();
    // Seconds since the epoch: the same on both sides whatever their locales.
    if (const QJsonValue accepted = object.value(QStringLiteral("accepted")); accepted.isDouble())
        row.accepted = QDateTime::fromSecsSinceEpoch(accepted.toInteger());
    row.downloads = object.value(QStringLiteral("downloads")).toInt();
    row.uploads = object.value(QStringLiteral("uploads")).toInt();
    row.tls = object.value(QStringLiteral("tls")).toBool();
    row.activity = object.value(QStringLiteral("activity")).toString();
    row.address = object.value(QStringLiteral("address")).toString();
    return row;
}

QString closeReasonName(engine::SpyClose reason)
{
    const auto index = static_cast<size_t>(reason);
    // A value outside the table is sent as the first reason rather than failing.
    return QString::fromLatin1(index < std::size(kCloseReasons) ? kCloseReasons[index]
                                                                : kCloseReasons[0]);
}

QJsonObject spyEventToJson(const SpyEvent& event)
{
    QJsonObject object{{QStringLiteral("event"), QStringLiteral("spy")}};
    // A kind absent from the table gets no "kind" member.
    for (const KindName& k : kKindNames)
        if (k.kind == event.kind)
            object.insert(QStringLiteral("kind"), QString::fromLatin1(k.name));
    switch (event.kind) {
    case SpyEvent::Kind::Text:
        object.insert(QStringLiteral("text"), event.text);
        break;
    case SpyEvent::Kind::DownloadStarted:
    case SpyEvent::Kind::UploadStarted:
        object.insert(QStringLiteral("file"), event.text);
        break;
    case SpyEvent::Kind::DownloadPercent:
    case SpyEvent::Kind::UploadBytes:
        object.insert(QStringLiteral("value"), event.value);
        break;
    case SpyEvent::Kind::TransferEnded:
        break;
    case SpyEvent::Kind::Closed:
        object.insert(QStringLiteral("reason"),
                      closeReasonName(static_cast<engine::SpyClose>(event.value)));
        break;
    }
    return object;
}

std::optional<SpyEvent> spyEventFromJson(const QJsonObject& object)
{
    const QString kind = object.value(QStringLiteral("kind")).toString();
    for (const KindName& k : kKindNames) {
        if (kind != QLatin1String(k.name))
            continue;
        SpyEvent event;
        event.kind = k.kind;
        // Text events read "text", every other kind reads "file"; a kind that carries neither ends
        // up with empty text.
        event.text = object
                         .value(k.kind == SpyEvent::Kind::Text ? QStringLiteral("text")
                                                               : QStringLiteral("file"))
                         .toString();
        // Read for every kind; 0 when absent.
        event.value = object.value(QStringLiteral("value")).toInteger();
        if (k.kind == SpyEvent::Kind::Closed) {
            const QString reason = object.value(QStringLiteral("reason")).toString();
            // The reason's name replaces the value; an unknown name leaves the "value" member, 0
            // when absent, which closeReasonName names "session-ended".
            for (size_t i = 0; i < std::size(kCloseReasons); ++i)
                if (reason == QLatin1String(kCloseReasons[i]))
                    event.value = static_cast<qint64>(i);
        }
        return event;
    }
    return std::nullopt;
}

QJsonArray idsToJson(const std::vector<quint16>& ids)
{
    QJsonArray array;
    // Each id goes out as a JSON number.
    for (const quint16 id : ids)
        array.append(id);
    return array;
}

QJsonObject spyDroppedToJson(qint64 characters)
{
    // "dropped" is not in kKindNames, so spyEventFromJson returns nothing for this message.
    return {{QStringLiteral("event"), QStringLiteral("spy")},
            {QStringLiteral("kind"), QStringLiteral("dropped")},
            {QStringLiteral("characters"), characters}};
}

} // namespace wharfside::monitor::channel
