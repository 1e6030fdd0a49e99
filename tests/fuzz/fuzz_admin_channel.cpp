// Lines from an admin channel peer, in both directions: the server's request parser
// either takes a line or names a fault, and what it takes survives being written again
// unchanged; the client's readers of rows and spy events take any object without harm,
// and a row read back from its own encoding is the same row.
#include "admin_channel_protocol.h"
#include "admin_channel_request.h"

#include <cstdint>
#include <cstdlib>

namespace ch = wharfside::monitor::channel;

namespace {

void serverReads(const QByteArray& line)
{
    const ch::ParsedRequest parsed = ch::parseRequest(line);
    if (parsed.request.has_value() == !parsed.fault.isEmpty())
        std::abort(); // exactly one of a request and a fault
    if (!parsed.request)
        return;
    const ch::ParsedRequest again = ch::parseRequest(ch::encode(ch::toJson(*parsed.request)));
    if (!again.request || !(*again.request == *parsed.request))
        std::abort();
}

void clientReads(const QByteArray& line)
{
    const std::optional<QJsonObject> object = ch::decode(line);
    if (!object)
        return;
    const wharfside::engine::ConnectionRow row =
        ch::rowFromJson(object->value(QStringLiteral("row")).toObject());
    const wharfside::engine::ConnectionRow back = ch::rowFromJson(ch::rowToJson(row));
    if (back.id != row.id || back.domain != row.domain || back.name != row.name ||
        back.when != row.when || back.downloads != row.downloads || back.uploads != row.uploads ||
        back.activity != row.activity)
        std::abort();
    if (const std::optional<wharfside::engine::SpyEvent> event = ch::spyEventFromJson(*object))
        ch::spyEventToJson(*event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The server reads lines of at most kMaxRequestBytes; the rest of the input is split
    // into lines the same way a peer's stream would be.
    const QByteArray stream =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : stream.split('\n')) {
        if (line.size() > ch::kMaxRequestBytes)
            continue;
        serverReads(line);
        clientReads(line);
    }
    return 0;
}
