/*
 * One thread owns the connections and does their socket work in a poll loop. Other threads reach
 * it through fields under the mutex and a byte written to a pipe, which ends the poll early. A
 * connection is answered once its request headers are complete, and then gets one more body byte
 * at each tick. Dropping connections is a request to that thread, and the caller waits on a
 * condition variable until it is done.
 */
#include "tests/support/TrickleServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace ge {
namespace test {

namespace {

struct Connection {
    int fd = -1;
    std::string received;
    // Once set, later bytes are stored but start no second answer; it also marks the connections
    // that get the tick's byte.
    bool answered = false;
};

void sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error; the SIGPIPE would otherwise
        // end the test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

TrickleServer::TrickleServer()
{
    // Close-on-exec: a server process the tests start must not keep these open.
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    if (_listener < 0 || bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(_listener, 256) != 0 ||
        pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    _wakeRead = pipeEnds[0];
    _wakeWrite = pipeEnds[1];
    _port = ntohs(address.sin_port);
    // Started last, since run reads the descriptors set above. After a failed step there is no
    // thread and the port stays 0.
    _thread = std::thread(&TrickleServer::run, this);
}

TrickleServer::~TrickleServer()
{
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        const char wake = 's';
        (void)!write(_wakeWrite, &wake, 1);
        _thread.join();
    }
    for (int fd : {_listener, _wakeRead, _wakeWrite})
        if (fd >= 0)
            close(fd);
}

std::string TrickleServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> TrickleServer::requests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void TrickleServer::dropConnections()
{
    std::unique_lock<std::mutex> lock(_mutex);
    const unsigned asked = ++_dropsAsked;
    const char wake = 'd';
    (void)!write(_wakeWrite, &wake, 1);
    // The wait releases the mutex, which run needs to do the work. Counters serve several callers:
    // if two raise _dropsAsked to 1 and 2 before the loop looks, _dropsDone becomes 2 and both
    // return.
    _dropped.wait(lock, [&] { return _dropsDone >= asked; });
}

void TrickleServer::run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<Connection> connections;
    Clock::time_point nextByte = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        std::vector<pollfd> fds = {{_wakeRead, POLLIN, 0}, {_listener, POLLIN, 0}};
        for (const Connection& c : connections)
            fds.push_back({c.fd, POLLIN, 0});
        const auto untilByte = std::chrono::duration_cast<std::chrono::milliseconds>(nextByte - Clock::now()).count();
        // A negative timeout would make poll wait without end, so an overdue byte gives 0.
        poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, untilByte)));
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stop)
                break;
            // The pipe blocks when empty, hence the check. Bytes beyond the 16 read here only wake
            // the next poll.
            if (fds[0].revents & POLLIN) {
                char drained[16];
                (void)!read(_wakeRead, drained, sizeof drained);
            }
            if (_dropsDone != _dropsAsked) {
                for (Connection& c : connections)
                    close(c.fd);
                connections.clear();
                _dropsDone = _dropsAsked;
                _dropped.notify_all();
                // fds still lists the closed connections, so indexing with it below would run past
                // the emptied vector.
                continue;
            }
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections.push_back({fd, "", false});
        }
        // fds[i] belongs to connections[i - 2]. The accept above only appends, and closed entries
        // are marked -1 and erased after this loop, so the indices hold.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Connection& c = connections[i - 2];
            char bytes[4096];
            const ssize_t n = recv(c.fd, bytes, sizeof bytes, 0);
            if (n <= 0) {
                close(c.fd);
                c.fd = -1;
                continue;
            }
            c.received.append(bytes, static_cast<size_t>(n));
            // The search covers all bytes so far because the blank line may arrive split over two
            // reads.
            if (!c.answered && c.received.find("\r\n\r\n") != std::string::npos) {
                c.answered = true;
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    _requests.push_back(c.received.substr(0, c.received.find("\r\n")));
                }
                sendAll(c.fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nt");
            }
        }
        connections.erase(
            std::remove_if(connections.begin(), connections.end(), [](const Connection& c) { return c.fd < 0; }),
            connections.end());
        if (Clock::now() >= nextByte) {
            for (const Connection& c : connections)
                if (c.answered)
                    sendAll(c.fd, "t");
            nextByte = Clock::now() + std::chrono::seconds(1);
        }
    }
    for (const Connection& c : connections)
        close(c.fd);
}

} // namespace test
} // namespace ge
