#pragma once

#include "user_admin.h"

#include <QString>

#include <optional>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

// A new user with a host directory attached below its root under the directory's last
// name, as one change: when the directory cannot be attached, the user is not added
// either, so no user stands without the directory it was made for. The sheet's start
// directory is that directory unless `startInIt` is false. The host directory, when it
// had to be created (`createConfirmed`), is made before the rows and stays if a later
// row fails: the disk is not part of the transaction, and an empty directory is the
// harmless leftover.
std::optional<qint32> addUserWithDirectory(data::CDatabase& db, data::IPrompter& prompter,
                                           qint32 domainId, UserSheet sheet,
                                           const QString& hostPath, bool createConfirmed,
                                           bool startInIt);

} // namespace wharfside::admin
