#pragma once

#include <QStringList>

namespace wharfside::data {

// The names of the data sources configured for the current user (the user's odbc.ini),
// in the driver manager's order; empty when there are none or the driver manager
// cannot be asked. Offered by the settings dialog; any other name may still be typed.
QStringList userDataSources();

} // namespace wharfside::data
