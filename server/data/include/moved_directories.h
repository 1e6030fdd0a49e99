#pragma once

#include <QString>

namespace wharfside::data {

class CDatabase;

// After a host directory moved from `oldHost` to `newHost`, points every directory row
// whose Path named it, or a directory inside it, at the new place; otherwise those
// rows would keep naming host directories that no longer exist and their files would
// be out of reach. Returns the number of rows changed.
int followMovedDirectory(CDatabase& db, const QString& oldHost, const QString& newHost);

} // namespace wharfside::data
