// Data connections and transfers: PORT, PASV, ABOR, LIST, NLST, RETR, REST and STOR.
// Until the data connections exist these answer as unimplemented commands.
#include "control_socket.h"

namespace wharfside::engine {

void CControlSocket::cmdAbor(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdList(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdListPath(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdNlst(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdNlstPath(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdPasv(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdPort(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdRetr(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdRest(const QString&) { cmdNotImplemented({}); }
void CControlSocket::cmdStor(const QString&) { cmdNotImplemented({}); }

} // namespace wharfside::engine
