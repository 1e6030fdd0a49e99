/*
 * Helpers for commands that talk to the running server over its admin channel. openChannel
 * connects using the settings path, askServer sends one request and accepts only replies whose ok
 * field is true, and the id parsers turn arguments into 16-bit connection ids. Failures complain
 * through the context and return nullptr or nullopt, while bad ids throw UsageError.
 */
#include "channel_access.h"

#include <limits>

namespace wharfside::cli {

std::unique_ptr<monitor::CAdminChannelClient> openChannel(CCommandContext& context)
{
    auto channel = std::make_unique<monitor::CAdminChannelClient>();
    if (!channel->connectTo(context.settingsPath())) {
        context.complain(channel->problem());
        return nullptr;
    }
    return channel;
}

std::optional<QJsonObject> askServer(CCommandContext& context,
                                     monitor::CAdminChannelClient& channel,
                                     const QJsonObject& request)
{
    const std::optional<QJsonObject> reply = channel.request(request);
    if (!reply) {
        context.complain(channel.problem());
        return std::nullopt;
    }
    if (!reply->value(QStringLiteral("ok")).toBool()) {
        context.complain(reply->value(QStringLiteral("error")).toString());
        return std::nullopt;
    }
    return reply;
}

// '70000' is refused because it exceeds 65535, and '-1' or 'x' fail toUInt.
quint16 connectionIdArgument(const QString& text)
{
    bool ok = false;
    const uint id = text.toUInt(&ok);
    if (!ok || id > std::numeric_limits<quint16>::max())
        throw UsageError{QStringLiteral("\"%1\" is not a connection id").arg(text)};
    return static_cast<quint16>(id);
}

// The first bad argument throws, so a partly bad list yields no ids at all.
std::vector<quint16> connectionIdArguments(const QStringList& texts)
{
    std::vector<quint16> ids;
    for (const QString& text : texts)
        ids.push_back(connectionIdArgument(text));
    return ids;
}

} // namespace wharfside::cli
