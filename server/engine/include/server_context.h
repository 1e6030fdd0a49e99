#pragma once

#include "activity_log.h"
#include "address_guard.h"
#include "data_objects.h"
#include "db_exception.h"
#include "session_directory.h"
#include "settings_store.h"
#include "user_slots.h"

#include <algorithm>
#include <limits>

namespace wharfside::tls {
class CCertificateCache;
class CTlsContext;
} // namespace wharfside::tls

namespace wharfside::engine {

// What every session shares, owned by the host for the life of the server.
// Thread-safe as a whole: each member documents its own rule.
struct CServerContext {
    settings::CSettingsStore& settings;
    data::CDataObjects* data = nullptr; // none when the database could not be opened
    data::CActivityLog& activityLog;
    CSessionDirectory sessions;
    CUserSlots userSlots;
    // Bans and recent failed logins by client address.
    CAddressGuard addressGuard{};
    // The most connections the server serves at once, derived by the host from the
    // process's limits before it listens; unbounded where no host set one. Read-only
    // once sessions run.
    int connectionCeiling = std::numeric_limits<int>::max();
    // The certificate and TLS settings; none while TLS is off or not configured.
    const tls::CTlsContext* tls = nullptr;
    // The certificates domains name for themselves; none: every domain uses `tls`.
    tls::CCertificateCache* domainCertificates = nullptr;

    // A configured cap on connections as it applies: 0 (or less) stands for the
    // ceiling itself, and no cap reaches beyond it.
    int connectionCap(int configured) const
    {
        return configured <= 0 ? connectionCeiling : std::min(configured, connectionCeiling);
    }

    // The shared connection; every database use fails while there is none.
    data::CDatabase& db() const
    {
        if (!data)
            throw data::CDBException(QStringLiteral("Missing or invalid database"));
        return data->db();
    }
};

} // namespace wharfside::engine
