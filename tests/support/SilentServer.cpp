/*
 * Binds a loopback socket and listens without ever calling accept; the port stays 0 when a step
 * fails.
 */
#include "tests/support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ge {
namespace test {

SilentServer::SilentServer()
{
    _socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in address lets the kernel choose one; getsockname then overwrites address with the
    // choice.
    if (_socket < 0 || bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(_socket, 4096) != 0)
        return;
    _port = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (_socket >= 0)
        close(_socket);
}

} // namespace test
} // namespace ge
