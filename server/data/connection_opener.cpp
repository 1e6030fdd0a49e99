#include "connection_opener.h"

#include "database.h"
#include "schema_upgrade.h"
#include "settings_store.h"

namespace wharfside::data {

std::unique_ptr<CDatabase> openConnection(const settings::CSettingsStore& settings)
{
    auto db = std::make_unique<CDatabase>();
    db->open(settings.read(settings::key::Database), settings.read(settings::key::DBLogin),
             settings.read(settings::key::DBPassword));
    // Every process opens here, so none meets a database older than its columns.
    upgradeSchema(*db);
    return db;
}

} // namespace wharfside::data
