// File and directory commands: DELE, MKD, RMD, RNFR and RNTO.
// Until they exist these answer as unimplemented commands.
#include "control_socket.h"

namespace wharfside::engine {

void CControlSocket::cmdDele(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdMkd(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdRmd(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdRnfr(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdRnto(const QString&) { cmdNotImplemented({}); }

} // namespace wharfside::engine
