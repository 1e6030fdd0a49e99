/*
 * Opens the database connection the settings describe for the console tools; a CDBException is
 * shown through the prompter and yields a null pointer instead of propagating.
 */
#include "tools_connection.h"

#include "connection_opener.h"
#include "database.h"
#include "prompter.h"
#include "settings_store.h"

namespace wharfside::console {

std::unique_ptr<data::CDatabase> openToolsConnection(const settings::CSettingsStore& settings,
                                                     data::IPrompter& prompter)
{
    try {
        return data::openConnection(settings);
    } catch (const data::CDBException& e) {
        prompter.showMessage(e.message());
        return nullptr;
    }
}

} // namespace wharfside::console
