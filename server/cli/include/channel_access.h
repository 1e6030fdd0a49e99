#pragma once

#include "admin_channel_client.h"
#include "command.h"

#include <QJsonObject>

#include <memory>
#include <optional>
#include <vector>

namespace wharfside::cli {

// The commands that act on a running server reach it through its admin channel,
// found from the same settings store as every other command.

// Connects; nothing, with a clear message, when no server runs for the store.
std::unique_ptr<monitor::CAdminChannelClient> openChannel(CCommandContext& context);

// Sends the request and returns its reply when the server carried it out; otherwise
// says why (the server's refusal or a broken channel) and returns nothing.
std::optional<QJsonObject> askServer(CCommandContext& context,
                                     monitor::CAdminChannelClient& channel,
                                     const QJsonObject& request);

// Connection ids as `ftp who` shows them; a usage error for anything else.
quint16 connectionIdArgument(const QString& text);
std::vector<quint16> connectionIdArguments(const QStringList& texts);

} // namespace wharfside::cli
