/*
 * Converts the auto-refresh values between the settings store's integer keys and
 * AutoRefreshSettings, and turns them into the options of an automatic run. Every flag is written
 * as 1 or 0 and read back as true for any nonzero value. The nine permission bits go through
 * kBitKeys in PermissionBits order: owner, group, others, each read, write, execute.
 */
#include "refresh_settings.h"

#include "settings_store.h"

#include <algorithm>

namespace wharfside::tools {

namespace {
namespace key = settings::key;

// The permission values in the order of PermissionBits: owner, group, others.
const settings::IntKey* const kBitKeys[9] = {
    &key::RefUserRead,  &key::RefUserWrite,  &key::RefUserExecute,
    &key::RefGroupRead, &key::RefGroupWrite, &key::RefGroupExecute,
    &key::RefOtherRead, &key::RefOtherWrite, &key::RefOtherExecute,
};
} // namespace

AutoRefreshSettings AutoRefreshSettings::read(const settings::CSettingsStore& store)
{
    AutoRefreshSettings s;
    // A stored 2000 reads as 1440 and a stored -5 as 0, which turns auto-refresh off.
    s.everyMinutes = std::clamp(store.read(key::RefRate), 0, kMostMinutes);
    s.addNew = store.read(key::RefAddNew) != 0;
    s.purgeMissing = store.read(key::RefPurge) != 0;
    // A nonzero value means each directory's own owner; 0 means the domain's system user.
    s.ownership = store.read(key::RefNewOwner) != 0 ? NewEntryOwnership::DirectoryOwner
                                                    : NewEntryOwnership::System;
    s.includeHidden = store.read(key::RefHidden) != 0;
    s.includeSystem = store.read(key::RefSystem) != 0;
    for (size_t i = 0; i < 9; ++i)
        s.bits[i] = store.read(*kBitKeys[i]) != 0;
    return s;
}

void AutoRefreshSettings::write(settings::CSettingsStore& store) const
{
    // Clamped again on the way out, so a rate set out of range is never stored.
    store.write(key::RefRate, std::clamp(everyMinutes, 0, kMostMinutes));
    store.write(key::RefAddNew, addNew ? 1 : 0);
    store.write(key::RefPurge, purgeMissing ? 1 : 0);
    store.write(key::RefNewOwner, ownership == NewEntryOwnership::DirectoryOwner ? 1 : 0);
    store.write(key::RefHidden, includeHidden ? 1 : 0);
    store.write(key::RefSystem, includeSystem ? 1 : 0);
    for (size_t i = 0; i < 9; ++i)
        store.write(*kBitKeys[i], bits[i] ? 1 : 0);
}

RefreshOptions AutoRefreshSettings::options() const
{
    RefreshOptions o;
    // Start directory, domain, owner and group stay 0 here; the caller fills them in for each run.
    o.includeSubdirectories = true;
    o.includeHidden = includeHidden;
    o.includeSystem = includeSystem;
    o.purgeMissing = purgeMissing;
    o.addNew = addNew;
    o.bits = bits;
    return o;
}

} // namespace wharfside::tools
