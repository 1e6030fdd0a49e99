#pragma once

namespace wharfside::engine {

// Per-session state of data connections and transfers.
struct TransferState {
};

} // namespace wharfside::engine
