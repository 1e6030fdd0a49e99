#pragma once

#include <memory>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::console {

// A connection of the console's own to the database the settings name, for one use of
// a maintenance tool: the server in this process keeps its shared connection for its
// sessions, and a server in another process is not asked at all. Nothing when it
// cannot be opened; the operator has then been told why.
std::unique_ptr<data::CDatabase> openToolsConnection(const settings::CSettingsStore& settings,
                                                     data::IPrompter& prompter);

} // namespace wharfside::console
