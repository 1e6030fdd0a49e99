/*
 * Turns one admin-channel request line into a checked Request and back. parseRequest decodes the
 * line and maps its text op to an Op through kOps. It then reads and type-checks only the members
 * that op needs (ids, text or id) and returns a fault text at the first one that is missing or of
 * the wrong type. toJson writes those same members for the same ops. Ids must be whole numbers
 * within 16 bits, so a fractional or negative id faults the request instead of being truncated.
 */
#include "admin_channel_request.h"

#include "admin_channel_protocol.h"

#include <QJsonArray>
#include <QJsonValue>

#include <iterator>
#include <limits>

namespace wharfside::monitor::channel {

namespace {

struct OpName {
    Request::Op op;
    const char* name;
};

// opNamed searches this table linearly, so an Op with no entry here always parses as Unknown.
constexpr OpName kOps[] = {
    {Request::Op::Who, "who"},
    {Request::Op::WatchTable, "watch-table"},
    {Request::Op::Kick, "kick"},
    {Request::Op::Msg, "msg"},
    {Request::Op::Broadcast, "broadcast"},
    {Request::Op::WatchConsole, "watch-console"},
    {Request::Op::Spy, "spy"},
    {Request::Op::Unspy, "unspy"},
    {Request::Op::Reload, "reload"},
    {Request::Op::Activate, "activate"},
};

// The match is exact and case-sensitive: "Kick" or any name absent from kOps gives Unknown, which
// parses and is answered with ok false.
Request::Op opNamed(const QString& name)
{
    for (const OpName& o : kOps)
        if (name == QLatin1String(o.name))
            return o.op;
    return Request::Op::Unknown;
}

// A connection id is a whole number that fits 16 bits; JSON gives it as a double.
std::optional<quint16> connectionIdOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The negated range test also rejects NaN, since every comparison with NaN is false. The round
    // trip rejects fractions: 3.5 casts to 3, and 3.0 differs from 3.5. 65535 passes and 65536
    // fails.
    if (!(number >= 0 && number <= std::numeric_limits<quint16>::max()) ||
        number != static_cast<double>(static_cast<quint16>(number)))
        return std::nullopt;
    return static_cast<quint16>(number);
}

// All or nothing: one bad element rejects the whole array, so no request goes on with part of its
// ids. An empty array passes and gives no ids.
std::optional<std::vector<quint16>> idsOf(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<quint16> ids;
    for (const QJsonValue& item : value.toArray()) {
        const std::optional<quint16> id = connectionIdOf(item);
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// No request, only the reason the connection is closed.
ParsedRequest fault(const char* why)
{
    return {std::nullopt, QString::fromLatin1(why)};
}

} // namespace

ParsedRequest parseRequest(const QByteArray& line)
{
    const std::optional<QJsonObject> object = decode(line);
    // An op that is missing or not a string is a fault that closes the connection, unlike an
    // unknown string op, which still parses.
    if (!object || !object->value(QStringLiteral("op")).isString())
        return fault("a request that is not a JSON object with an op");
    Request request;
    // The name is kept as the client wrote it, even when unknown, so the reply can echo it.
    request.name = object->value(QStringLiteral("op")).toString();
    request.op = opNamed(request.name);
    const QJsonValue text = object->value(QStringLiteral("text"));
    // Only Kick, Msg, Broadcast and Spy carry members. Every other op, Unknown included, is
    // accepted on its name alone, and any extra members are ignored.
    switch (request.op) {
    case Request::Op::Kick:
    case Request::Op::Msg: {
        const std::optional<std::vector<quint16>> ids = idsOf(object->value(QStringLiteral("ids")));
        // Msg gives the same combined fault whether its ids or its text is wrong.
        if (!ids)
            return fault(request.op == Request::Op::Kick
                             ? "a kick request without its ids"
                             : "a msg request without its ids and text");
        request.ids = *ids;
        if (request.op == Request::Op::Msg) {
            if (!text.isString())
                return fault("a msg request without its ids and text");
            request.text = text.toString();
        }
        break;
    }
    case Request::Op::Broadcast:
        if (!text.isString())
            return fault("a broadcast request without its text");
        request.text = text.toString();
        break;
    case Request::Op::Spy: {
        const std::optional<quint16> id = connectionIdOf(object->value(QStringLiteral("id")));
        if (!id)
            return fault("a spy request without a connection id");
        request.id = *id;
        break;
    }
    default:
        break;
    }
    // An empty fault marks success.
    return {request, {}};
}

QJsonObject toJson(const Request& request)
{
    // Mirrors parseRequest case by case, so members that belong to other ops are left out: a
    // Broadcast request that happens to hold ids writes only its text.
    QJsonObject object{{QStringLiteral("op"), request.name}};
    switch (request.op) {
    case Request::Op::Kick:
    case Request::Op::Msg:
        object.insert(QStringLiteral("ids"), idsToJson(request.ids));
        if (request.op == Request::Op::Msg)
            object.insert(QStringLiteral("text"), request.text);
        break;
    case Request::Op::Broadcast:
        object.insert(QStringLiteral("text"), request.text);
        break;
    case Request::Op::Spy:
        object.insert(QStringLiteral("id"), request.id);
        break;
    default:
        break;
    }
    return object;
}

} // namespace wharfside::monitor::channel
