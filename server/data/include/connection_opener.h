#pragma once

#include <memory>

namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::data {

class CDatabase;

// A new connection to the database the settings name: the ODBC data source in
// Database, logged in as DBLogin with DBPassword. The server's shared connection, the
// scheduled refresh's, the command line's and the console tools' all come from here,
// so every process reaches the same database the same way. Throws CDBException with
// the data source's message.
std::unique_ptr<CDatabase> openConnection(const settings::CSettingsStore& settings);

} // namespace wharfside::data
