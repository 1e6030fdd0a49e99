#pragma once

#include "refresh_options.h"

namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::tools {

// The auto-refresh values of the settings store, as the Auto-Refresh window edits
// them: how often, and the options of every automatic run.
struct AutoRefreshSettings {
    static constexpr int kMostMinutes = 1440;

    int everyMinutes = 0; // 0: auto-refresh is off
    bool addNew = true;
    bool purgeMissing = true;
    NewEntryOwnership ownership = NewEntryOwnership::DirectoryOwner;
    bool includeHidden = false;
    bool includeSystem = false;
    data::PermissionBits bits{true, true, true, true, true, true, true, false, true};

    // A stored rate outside 0 to 1440 minutes is taken as the nearest end.
    static AutoRefreshSettings read(const settings::CSettingsStore& store);
    // Writes all fifteen values.
    void write(settings::CSettingsStore& store) const;

    // The options of an automatic run: every directory below the start directory,
    // which the caller fills in with its domain and owner.
    RefreshOptions options() const;
};

} // namespace wharfside::tools
