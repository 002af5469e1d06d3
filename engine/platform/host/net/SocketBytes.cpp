/*
 * Reads a TCP socket's receive counter from the kernel and subtracts the bytes still queued to get
 * those taken.
 */
#include "engine/platform/host/net/SocketBytes.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

#include <cstddef>

namespace ge {
namespace host {

std::uint64_t socketBytesReceived(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // The kernel writes back the length it filled in; a shorter one means it does not know this
    // field.
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

std::uint64_t socketBytesTaken(int fd)
{
    const std::uint64_t arrived = socketBytesReceived(fd);
    int waiting = 0;
    if (!arrived || ioctl(fd, SIOCINQ, &waiting) != 0 || waiting < 0)
        return 0;
    // Bytes may arrive between the two calls: 100 arrived and 120 waiting gives 0, not a wrapped
    // value.
    return arrived - std::min<std::uint64_t>(arrived, std::uint64_t(waiting));
}

} // namespace host
} // namespace ge
