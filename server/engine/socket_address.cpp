/*
 * Converts socket addresses between sockaddr_storage and text plus port for IPv4 and IPv6, using
 * inet_ntop and inet_pton. socketAddress reads the local or the peer address of a descriptor and
 * formats it through addressText.
 */
#include "socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace wharfside::engine {

bool addressText(const sockaddr_storage& sa, QString* address, int* port, quint32* scopeId)
{
    // Zeroed first, so IPv4 results report scope 0.
    if (scopeId)
        *scopeId = 0;
    char text[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(sa);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        if (port)
            *port = ntohs(v4.sin_port);
    } else if (sa.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(sa);
        // An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is printed as plain dotted IPv4 from its
        // last four bytes.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        if (port)
            *port = ntohs(v6.sin6_port);
        if (scopeId)
            *scopeId = v6.sin6_scope_id;
    } else {
        // Any other family returns false, leaving address and port unwritten.
        return false;
    }
    *address = QString::fromLatin1(text);
    return true;
}

bool socketAddress(int fd, bool peer, QString* address, int* port, quint32* scopeId)
{
    sockaddr_storage sa{};
    socklen_t length = sizeof sa;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    return rc == 0 && addressText(sa, address, port, scopeId);
}

int addressFamily(const QString& address)
{
    // Any colon means IPv6. Everything else is tried as IPv4, and inet_pton decides whether it is
    // valid.
    return address.contains(u':') ? AF_INET6 : AF_INET;
}

bool toSockaddr(const QString& address, quint16 port, sockaddr_storage& sa, socklen_t& length,
                quint32 scopeId)
{
    // Cleared first, so every field not set below is zero.
    sa = {};
    const QByteArray text = address.toLatin1();
    if (addressFamily(address) == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(sa);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_scope_id = scopeId;
        length = sizeof v6;
        // inet_pton returns 1 only for well-formed text; any other result gives false.
        return ::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(sa);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    length = sizeof v4;
    return ::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1;
}

} // namespace wharfside::engine
