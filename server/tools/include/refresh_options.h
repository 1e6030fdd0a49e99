#pragma once

#include "virtual_file_system.h"

#include <QtGlobal>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::tools {

// What one refresh run does: which host entries it may add, whether it removes rows
// whose host entry has gone, and what added rows look like.
struct RefreshOptions {
    bool includeSubdirectories = true;
    bool includeHidden = false; // names starting with "."
    bool includeSystem = false; // anything neither a regular file nor a directory
    bool purgeMissing = true;
    bool addNew = true;
    qint32 startDirectory = 0;
    qint32 newOwner = 0; // Users.ID of added rows; 0: each directory's own owner
    qint32 newGroup = 0; // Groups.ID of added rows; 0: each directory's own group
    qint32 domain = 0;   // Home.ID written into added rows
    // Owner, group, others; read, write, execute. A read-only host file never gets
    // the owner's write bit.
    data::PermissionBits bits{true, true, true, true, true, true, true, false, true};
};

// Who owns the rows a refresh adds.
enum class NewEntryOwnership {
    DirectoryOwner, // each directory's own owner and group
    System,         // the domain's "system" user and group
};

struct OwnerAndGroup {
    qint32 userId = 0;
    qint32 groupId = 0;
};

// The owner and group that stand for the ownership in a domain. "System" takes the
// domain's user with the login "system" and its group named "system"; a domain has no
// such user unless the administrator made one, and then 0 stands in, which gives
// each added row its directory's owner.
OwnerAndGroup ownerForNewEntries(data::CDatabase& db, qint32 domainId, NewEntryOwnership ownership);

} // namespace wharfside::tools
