#pragma once
// What a TCP connection has brought in, as the kernel counts it.
#include <cstdint>

namespace ge {
namespace host {

// Every byte the socket has received, read or still waiting in the kernel;
// 0 where the system cannot tell (not a TCP socket, an older kernel).
std::uint64_t socketBytesReceived(int fd);

// The bytes the reader has taken of those: what arrived less what still
// waits in the kernel. Asked in that order, a byte that comes in between
// counts as waiting, never as taken. 0 where the system cannot tell.
std::uint64_t socketBytesTaken(int fd);

} // namespace host
} // namespace ge
