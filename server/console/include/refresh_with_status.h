#pragma once

#include "refresh_run.h"

#include <optional>

class QWidget;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// Runs a refresh: the worker on a thread of its own, the Refresh Status window modal
// over `parent` until the worker closes it or the operator cancels, the worker's
// messages and questions as message boxes through `messageBoxes`. The connection must
// be the run's alone. Returns how the run ended (a database error that ended it has
// been shown); nothing when another refresh runs in the process (said so).
std::optional<tools::RefreshOutcome> runRefreshWithStatus(data::CDatabase& db,
                                                          data::IPrompter& messageBoxes,
                                                          const tools::RefreshOptions& options,
                                                          QWidget* parent);

} // namespace wharfside::console
