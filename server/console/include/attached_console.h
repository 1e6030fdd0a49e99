#pragma once

#include <optional>

namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::console {

// A windowed start that finds the settings store held by a running server asks that
// server, through its admin channel, to show itself. A server with a window of its own
// brings it to the front and the start ends (status 0). A headless one cannot: the
// console then opens attached to it and runs until its window closes, leaving the
// server running. None when the server's channel cannot be reached (the caller falls
// back on the single-instance notice). Needs a QApplication.
std::optional<int> runAttachedConsole(settings::CSettingsStore& settings);

} // namespace wharfside::console
