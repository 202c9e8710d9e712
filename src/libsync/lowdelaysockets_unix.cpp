/*
 * Finds this process's TCP connections to one server port by listing its open descriptors in
 * /proc/self/fd, and turns TCP_NODELAY on for them. Each descriptor passes three filters in turn:
 * TCP socket, matching peer port, option still off. A repeated call therefore changes and counts
 * only connections that still lack the option.
 */
#include "lowdelaysockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

namespace VXS::LowDelaySockets {

namespace {
    bool isTcpSocket(int fd)
    {
        int protocol = 0;
        socklen_t length = sizeof(protocol);
        return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 && protocol == IPPROTO_TCP;
    }

    /** The peer's port of a connected socket; 0 while it is not connected. */
    quint16 peerPort(int fd)
    {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return 0;
        }
        switch (address.ss_family) {
        case AF_INET:
            // The address holds the port in network byte order; without the conversion 443 would
            // compare as 47873 on a little-endian machine.
            return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
        case AF_INET6:
            return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
        default:
            return 0;
        }
    }

    bool hasNoDelay(int fd)
    {
        int value = 0;
        socklen_t length = sizeof(value);
        return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
    }
}

int enableOnConnectionsTo(quint16 port)
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors) {
        return 0;
    }
    // The listing includes the descriptor that reads it, which is skipped below.
    const int own = dirfd(descriptors);
    int changed = 0;
    while (const dirent *entry = readdir(descriptors)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where strtol consumes no digits and leaves end at the start of the
        // name.
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        const int socket = static_cast<int>(fd);
        if (!isTcpSocket(socket) || peerPort(socket) != port || hasNoDelay(socket)) {
            continue;
        }
        const int on = 1;
        if (setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0) {
            ++changed;
        }
    }
    closedir(descriptors);
    return changed;
}

} // namespace VXS::LowDelaySockets
