#pragma once

#include <QtGlobal>

namespace wharfside::engine {

// Per-session state of the file and directory commands.
struct FileCommandState {
    qint32 renameFromId = 0; // set by RNFR, used by the next RNTO
};

} // namespace wharfside::engine
