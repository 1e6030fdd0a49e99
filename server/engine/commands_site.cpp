// SITE and its sub-commands. Until they exist SITE answers as an unimplemented command.
#include "control_socket.h"

namespace wharfside::engine {

void CControlSocket::cmdSite(const QString&) { cmdNotImplemented({}); }

} // namespace wharfside::engine
