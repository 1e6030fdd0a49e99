#pragma once

#include "data_objects.h"
#include "server_host.h"
#include "settings_store.h"

#include <memory>

namespace wharfside::host {

// Operator messages of a server without a window: standard error, which the journal
// keeps when systemd runs the service.
class CStderrMessages : public IOperatorMessages {
public:
    void show(const QString& text) override;
};

// Opens the shared connection from the Database, DBLogin and DBPassword settings and
// makes sure the domain "Default" exists. On any database error the operator sees
// "Missing or invalid database" and the result is empty: the server still runs.
std::unique_ptr<data::CDataObjects> openDatabase(const settings::CSettingsStore& settings,
                                                 IOperatorMessages& messages);

} // namespace wharfside::host
