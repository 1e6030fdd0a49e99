#pragma once

#include "file_descriptor.h"

namespace wharfside::engine {

// Host files and sockets share one descriptor owner, which the data layer defines.
using data::UniqueFd;

} // namespace wharfside::engine
