#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace wharfside::monitor::channel {

// One request of the admin channel, checked: every member its op needs is there and of
// the right type. See admin_channel_protocol.h for the requests and their members.
struct Request {
    enum class Op {
        Who,
        WatchTable,
        Kick,
        Msg,
        Broadcast,
        WatchConsole,
        Spy,
        Unspy,
        Reload,
        Activate,
        Unknown // answered with ok false; the connection stays
    };
    Op op = Op::Unknown;
    QString name;             // the op as the client wrote it, for the reply
    std::vector<quint16> ids; // kick, msg
    QString text;             // msg, broadcast
    quint16 id = 0;           // spy
    bool operator==(const Request&) const = default;
};

// A request line read from a client: the request, or why the client's channel
// connection has to be closed (not JSON, no op, or the op's members missing or of the
// wrong type). The caller has already refused lines longer than kMaxRequestBytes.
struct ParsedRequest {
    std::optional<Request> request;
    QString fault;
};
ParsedRequest parseRequest(const QByteArray& line);

// The request as a client writes it; parseRequest(encode(toJson(r))) gives r back.
QJsonObject toJson(const Request& request);

} // namespace wharfside::monitor::channel
