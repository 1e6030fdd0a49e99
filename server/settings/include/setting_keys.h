#pragma once

#include <QString>

#include <array>
#include <span>

namespace wharfside::settings {

// A setting holding a whole number, with its place in the store and its default.
struct IntKey {
    const char* section;
    const char* name;
    int defaultValue;
};

// A setting holding text.
struct TextKey {
    const char* section;
    const char* name;
    const char* defaultValue;
};

// The typed keys: every read and write names one of these, never a literal value name.
namespace key {
#define WHARFSIDE_INT_SETTING(id, section, name, value)                                            \
    inline constexpr IntKey id{section, name, value};
#define WHARFSIDE_TEXT_SETTING(id, section, name, value)                                           \
    inline constexpr TextKey id{section, name, value};
#include "setting_keys.def"
#undef WHARFSIDE_INT_SETTING
#undef WHARFSIDE_TEXT_SETTING
} // namespace key

// The permission bits of new entries made by FTP sessions, in listing order: owner,
// group, others; read, write, execute.
inline constexpr std::array<const IntKey*, 9> kNewEntryBitKeys{
    &key::NewUserRead,  &key::NewUserWrite,  &key::NewUserExecute,
    &key::NewGroupRead, &key::NewGroupWrite, &key::NewGroupExecute,
    &key::NewOtherRead, &key::NewOtherWrite, &key::NewOtherExecute,
};

// The whole table, for code that walks every setting (the settings dialog, tests).
std::span<const IntKey* const> intKeys();
std::span<const TextKey* const> textKeys();

// The key of a value name in a section, ignoring letter case; nullptr when the table
// has none (the activity log names its switches by action).
const IntKey* findIntKey(const char* section, const QString& name);

} // namespace wharfside::settings
