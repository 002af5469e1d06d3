#pragma once
// What a TCP connection has brought in, as the kernel counts it.
#include <cstdint>

namespace ge {
namespace host {

// Every byte the socket has received, read or still waiting in the kernel;
// 0 where the system cannot tell (not a TCP socket, an older kernel).
std::uint64_t socketBytesReceived(int fd);

} // namespace host
} // namespace ge
