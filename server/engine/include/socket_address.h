#pragma once

#include <QString>

#include <sys/socket.h>

namespace wharfside::engine {

// Socket addresses as the server keeps them: text, IPv4 dotted or IPv6 in its shortest
// form, and an IPv4-mapped IPv6 address (::ffff:a.b.c.d) always as the IPv4 address it
// carries, so rules, logs, the domain choice and the connection table see one client
// one way whichever listener it reached.

// A link-local IPv6 address means something only together with its interface: the text
// leaves the interface out (rules, domains and logs compare addresses alone), so the scope
// id travels beside it, and sockets opened for the same client get it back.

// The text and port of a socket address; false for a family other than IPv4 and IPv6.
// port and scopeId may be null.
bool addressText(const sockaddr_storage& sa, QString* address, int* port,
                 quint32* scopeId = nullptr);
// The peer's (`peer`) or the socket's own address and port; port and scopeId may be null.
bool socketAddress(int fd, bool peer, QString* address, int* port, quint32* scopeId = nullptr);
// The socket address of the text and port (an IPv6 one in the interface scopeId), its
// length in `length`; false when the text is no IPv4 or IPv6 address.
bool toSockaddr(const QString& address, quint16 port, sockaddr_storage& sa, socklen_t& length,
                quint32 scopeId = 0);
// AF_INET6 for IPv6 text, AF_INET otherwise.
int addressFamily(const QString& address);

} // namespace wharfside::engine
