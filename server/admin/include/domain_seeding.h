#pragma once

#include <QString>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::admin {

// The built-in rows every domain carries: the group "system", the user "anonymous"
// and that user's root directory row. GUI-free; the console and start-up share them.
namespace seeding {

// Adds the domain "Default" with its built-in rows when no domain of that name exists.
// An existing "Default" is left as it is, even when built-in rows are missing.
void ensureDefaultDomain(data::CDatabase& db);

// Adds the group "system" and the user "anonymous" with its root directory to domain d
// where they are missing. Existing rows are left as they are.
void seedDomain(data::CDatabase& db, qint32 domainId);

// Adds a root directory row for user u of group g in domain d; othersMayEnter lets
// everybody else read and enter it. Returns the new row's ID.
qint32 createRootDirectoryRow(data::CDatabase& db, qint32 domainId, qint32 groupId, qint32 userId,
                              bool othersMayEnter);

} // namespace seeding
} // namespace wharfside::admin
