/*
 * Opens a tools database connection from the stored database, login and password. On a database
 * error it shows the error's message through the prompter and returns null, so callers must check
 * the result.
 */
#include "tools_connection.h"

#include "database.h"
#include "prompter.h"
#include "settings_store.h"

namespace wharfside::console {

std::unique_ptr<data::CDatabase> openToolsConnection(const settings::CSettingsStore& settings,
                                                     data::IPrompter& prompter)
{
    auto db = std::make_unique<data::CDatabase>();
    try {
        db->open(settings.read(settings::key::Database), settings.read(settings::key::DBLogin),
                 settings.read(settings::key::DBPassword));
    } catch (const data::CDBException& e) {
        prompter.showMessage(e.message());
        return nullptr;
    }
    return db;
}

} // namespace wharfside::console
