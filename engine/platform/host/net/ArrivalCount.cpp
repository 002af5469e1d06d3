#include "engine/platform/host/net/ArrivalCount.h"

#include "engine/platform/host/net/SocketBytes.h"

#include <curl/curl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace ge {
namespace host {

namespace {

// A socket of the host's transfers: how far its count was charged, and its
// ports once connected.
struct CountedSocket {
    std::uint64_t charged = 0;
    long localPort = 0;
    long peerPort = 0;
};

// Sockets outlive their transfers (a kept-alive connection waits in its
// pool), and libcurl may close them from any transfer's thread.
struct CountedSockets {
    std::mutex mutex;
    std::map<int, CountedSocket> byFd;
};

CountedSockets& countedSockets()
{
    static CountedSockets* sockets = new CountedSockets; // sockets may close as the process ends
    return *sockets;
}

long portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// Reads a socket's ports (0 for those not known before it is connected).
void learnPorts(int fd, CountedSocket& socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        socket.localPort = portOf(address);
    length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        socket.peerPort = portOf(address);
}

curl_socket_t openCountedSocket(void*, curlsocktype, curl_sockaddr* address)
{
    const int fd = socket(address->family, address->socktype, address->protocol);
    if (fd >= 0) {
        CountedSockets& sockets = countedSockets();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        sockets.byFd[fd] = CountedSocket();
    }
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int closeCountedSocket(void*, curl_socket_t fd)
{
    {
        CountedSockets& sockets = countedSockets();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        sockets.byFd.erase(fd);
    }
    return close(fd);
}

int onArrivalProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<ArrivalCount*>(user)->sample() ? 0 : 1;
}

} // namespace

std::int64_t ArrivalCount::boundFor(std::int64_t bodyBytes)
{
    return bodyBytes + bodyBytes / 8 + kWireAllowance;
}

void ArrivalCount::attach(void* curl, std::int64_t bound)
{
    _curl = curl;
    _bound = bound;
    _count = 0;
    _passed = false;
    _fd = -1;
    CURL* easy = static_cast<CURL*>(curl);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openCountedSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeCountedSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onArrivalProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

bool ArrivalCount::sample()
{
    if (_passed)
        return false;
    // The transfer's connection, known by its ports: libcurl names them as
    // soon as it is made or taken from the pool.
    long localPort = 0, peerPort = 0;
    CURL* easy = static_cast<CURL*>(_curl);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &peerPort);
    if (localPort <= 0)
        return true;
    CountedSockets& sockets = countedSockets();
    std::lock_guard<std::mutex> lock(sockets.mutex);
    auto it = sockets.byFd.find(_fd);
    if (it == sockets.byFd.end() || it->second.localPort != localPort || it->second.peerPort != peerPort) {
        it = sockets.byFd.begin();
        for (; it != sockets.byFd.end(); ++it) {
            if (it->second.localPort == 0 || it->second.peerPort == 0)
                learnPorts(it->first, it->second);
            if (it->second.localPort == localPort && it->second.peerPort == peerPort)
                break;
        }
        if (it == sockets.byFd.end())
            return true;
        _fd = it->first;
    }
    const std::uint64_t received = socketBytesReceived(it->first);
    if (received > it->second.charged) {
        _count += static_cast<std::int64_t>(received - it->second.charged);
        it->second.charged = received;
    }
    _passed = _bound > 0 && _count > _bound;
    return !_passed;
}

std::string ArrivalCount::reason() const
{
    return "more than " + std::to_string(_bound) +
           " bytes arrived on the connection for the answer (its headers, framing and redirects counted)";
}

} // namespace host
} // namespace ge
