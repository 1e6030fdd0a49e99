#include "ban_admin.h"

#include "ban_store.h"
#include "clock.h"
#include "prompter.h"
#include "settings_store.h"

namespace wharfside::admin {

int CBanAdmin::defaultMinutes(const settings::CSettingsStore& settings)
{
    const int minutes = settings.read(settings::key::BanMinutes);
    return minutes > 0 ? minutes : settings::key::BanMinutes.defaultValue;
}

QDateTime CBanAdmin::ban(const QString& address, int minutes)
{
    data::CBanStore store(m_db);
    // The table exists in every database a server has started on; this may come first.
    store.ensureTable();
    const QDateTime ends = data::clock().now().addSecs(60LL * minutes);
    store.put(address, ends);
    return ends;
}

std::optional<QDateTime> CBanAdmin::banAsking(const QString& address, int minutes)
{
    if (!m_prompter.askYesNo(question(address, minutes)))
        return std::nullopt;
    return ban(address, minutes);
}

} // namespace wharfside::admin
