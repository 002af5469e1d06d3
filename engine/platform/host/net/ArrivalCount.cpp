/*
 * Counts the bytes that arrive on the sockets of libcurl transfers and aborts a transfer whose
 * count passes its bound. Socket callbacks keep a process-wide table of open descriptors under a
 * mutex, and attach ties one easy handle to that table and to the progress callback. Each progress
 * call runs sample, which finds the transfer's socket by its two ends and charges the bytes not
 * charged before. The charge is stored with the socket, not the transfer, so it carries over when
 * a connection is reused.
 */
#include "engine/platform/host/net/ArrivalCount.h"

#include "engine/platform/host/net/SocketBytes.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace ge {
namespace host {

namespace {

// One end of a connection: its address and port.
struct Endpoint {
    int family = AF_UNSPEC;
    unsigned char address[16] = {};
    long port = 0;

    bool operator==(const Endpoint& other) const
    {
        // All 16 bytes can be compared for IPv4 too, since the 12 it leaves unused stay zero.
        return family == other.family && port == other.port && std::memcmp(address, other.address, 16) == 0;
    }
    bool operator!=(const Endpoint& other) const { return !(*this == other); }
};

// A socket of the host's transfers: how far its count was charged, and its
// two ends once connected.
struct CountedSocket {
    // The socket's received total at the last charge, whichever transfer that went to.
    std::uint64_t charged = 0;
    Endpoint local;
    Endpoint peer;
};

// Sockets outlive their transfers (a kept-alive connection waits in its
// pool), and libcurl may close them from any transfer's thread.
struct CountedSockets {
    std::mutex mutex;
    std::map<int, CountedSocket> byFd;
};

CountedSockets& countedSockets()
{
    // Never deleted, so a socket closed during static destruction still finds the table and its
    // mutex.
    static CountedSockets* sockets = new CountedSockets; // sockets may close as the process ends
    return *sockets;
}

Endpoint endpointOf(const sockaddr_storage& address)
{
    // An address of another family leaves the end unknown.
    Endpoint end;
    if (address.ss_family == AF_INET) {
        const auto& ip = reinterpret_cast<const sockaddr_in&>(address);
        end.family = AF_INET;
        std::memcpy(end.address, &ip.sin_addr, sizeof ip.sin_addr);
        end.port = ntohs(ip.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& ip = reinterpret_cast<const sockaddr_in6&>(address);
        end.family = AF_INET6;
        std::memcpy(end.address, &ip.sin6_addr, sizeof ip.sin6_addr);
        end.port = ntohs(ip.sin6_port);
    }
    return end;
}

// An end as libcurl names it: the address's text and the port.
Endpoint endpointOf(const char* text, long port)
{
    Endpoint end;
    if (!text || port <= 0)
        return end;
    if (inet_pton(AF_INET, text, end.address) == 1)
        end.family = AF_INET;
    else if (inet_pton(AF_INET6, text, end.address) == 1)
        end.family = AF_INET6;
    else
        return Endpoint();
    end.port = port;
    return end;
}

// Reads a socket's two ends (unknown until it is connected).
void learnEnds(int fd, CountedSocket& socket)
{
    // Called with the table's mutex held. An end that cannot be read yet stays unknown, and sample
    // tries again on its next pass.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        socket.local = endpointOf(address);
    address = sockaddr_storage{};
    length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        socket.peer = endpointOf(address);
}

bool known(const Endpoint& end)
{
    return end.family != AF_UNSPEC && end.port > 0;
}

curl_socket_t openCountedSocket(void*, curlsocktype, curl_sockaddr* address)
{
    const int fd = socket(address->family, address->socktype, address->protocol);
    if (fd >= 0) {
        CountedSockets& sockets = countedSockets();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        // The system reuses descriptor numbers, so each new socket starts with a fresh entry and
        // no charge.
        sockets.byFd[fd] = CountedSocket();
    }
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int closeCountedSocket(void*, curl_socket_t fd)
{
    {
        CountedSockets& sockets = countedSockets();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        // Erased before the close: once closed, the number may go to a socket opened on another
        // thread, whose new entry a later erase would remove.
        sockets.byFd.erase(fd);
    }
    return close(fd);
}

int onArrivalProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero result makes libcurl abort the transfer.
    return static_cast<ArrivalCount*>(user)->sample() ? 0 : 1;
}

} // namespace

std::int64_t ArrivalCount::boundFor(std::int64_t bodyBytes)
{
    // A body of 8,000,000 bytes gives 8,000,000 + 1,000,000 + 1,048,576 = 10,048,576.
    return bodyBytes + bodyBytes / 8 + kWireAllowance;
}

void ArrivalCount::keepTransfersApart(void* multi)
{
    curl_multi_setopt(static_cast<CURLM*>(multi), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
}

void ArrivalCount::attach(void* curl, std::int64_t bound)
{
    _curl = curl;
    _bound = bound;
    _count = 0;
    _passed = false;
    // No open socket has this number, so the first sample searches the table.
    _fd = -1;
    CURL* easy = static_cast<CURL*>(curl);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openCountedSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeCountedSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onArrivalProgress);
    // libcurl keeps this pointer, so the object must live as long as the handle can still report
    // progress.
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Progress reports are off by default, and without them the callback would not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

bool ArrivalCount::sample()
{
    if (_passed)
        return false;
    // The transfer's connection, known by its two ends: libcurl names them
    // as soon as it is made or taken from the pool.
    char* localText = nullptr;
    char* peerText = nullptr;
    long localPort = 0, peerPort = 0;
    CURL* easy = static_cast<CURL*>(_curl);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_IP, &localText);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &peerText);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &peerPort);
    const Endpoint local = endpointOf(localText, localPort);
    const Endpoint peer = endpointOf(peerText, peerPort);
    // Before the connection is made there is nothing to count, and the transfer goes on.
    if (!known(local) || !known(peer))
        return true;
    CountedSockets& sockets = countedSockets();
    // Held through the read below: closeCountedSocket needs the same lock before it closes, so the
    // descriptor cannot pass to another connection in between.
    std::lock_guard<std::mutex> lock(sockets.mutex);
    auto it = sockets.byFd.find(_fd);
    // The socket last used is tried first, but its ends are compared again, since a redirect may
    // move the transfer to another connection.
    if (it == sockets.byFd.end() || it->second.local != local || it->second.peer != peer) {
        it = sockets.byFd.begin();
        for (; it != sockets.byFd.end(); ++it) {
            // Sockets enter the table before they connect, so their ends are looked up here when
            // first needed.
            if (!known(it->second.local) || !known(it->second.peer))
                learnEnds(it->first, it->second);
            if (it->second.local == local && it->second.peer == peer)
                break;
        }
        // With no match the transfer goes on uncounted for now; bytes left uncharged are picked up
        // by a later sample that finds the socket.
        if (it == sockets.byFd.end())
            return true;
        _fd = it->first;
    }
    const std::uint64_t received = socketBytesReceived(it->first);
    // Only the growth is charged: with 5,000 charged and 5,600 received, the count rises by 600.
    // The test also keeps the unsigned difference from wrapping when the reading is lower.
    if (received > it->second.charged) {
        _count += static_cast<std::int64_t>(received - it->second.charged);
        it->second.charged = received;
    }
    // Reaching the bound exactly is still allowed, and a bound of 0 never stops the transfer.
    _passed = _bound > 0 && _count > _bound;
    if (_passed)
        dropConnection();
    return !_passed;
}

void ArrivalCount::dropConnection()
{
    if (_curl)
        curl_easy_setopt(static_cast<CURL*>(_curl), CURLOPT_FORBID_REUSE, 1L);
}

std::string ArrivalCount::reason() const
{
    return "more than " + std::to_string(_bound) +
           " bytes arrived on the connection for the answer (its headers, framing and redirects counted)";
}

} // namespace host
} // namespace ge
