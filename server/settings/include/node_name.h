#pragma once

#include <QString>

namespace wharfside::settings {

class CSettingsStore;

// This server's name among the servers that share its database: the NodeName setting,
// or the machine's host name and the Port when that is empty, which tells apart the
// servers of one machine too. The command line names its server the same way.
QString nodeName(const CSettingsStore& settings);

} // namespace wharfside::settings
