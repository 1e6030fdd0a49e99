/*
 * Picks the node name: the trimmed NodeName setting, else host name and Port, such as "box:2121".
 */
#include "node_name.h"

#include "settings_store.h"

#include <unistd.h>

namespace wharfside::settings {

QString nodeName(const CSettingsStore& settings)
{
    const QString configured = settings.read(key::NodeName).trimmed();
    if (!configured.isEmpty())
        return configured;
    // The zeroed buffer and a size one short keep a terminating zero even when the name is cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return QStringLiteral("%1:%2").arg(QString::fromLocal8Bit(host)).arg(settings.read(key::Port));
}

} // namespace wharfside::settings
