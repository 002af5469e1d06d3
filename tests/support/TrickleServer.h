#pragma once
// A server on 127.0.0.1 that answers every request with status 200 and a
// body of a million announced bytes, then sends that body one byte a second:
// a transfer to it is never idle and does not end while the test lasts. It
// notes the request line of every request it reads.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ge {
namespace test {

class TrickleServer {
public:
    TrickleServer();
    // Closes every connection, then stops listening.
    ~TrickleServer();
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    int port() const { return _port; }
    std::string url(const std::string& path) const;
    // The request lines read so far, in order ("GET /path HTTP/1.1").
    std::vector<std::string> requests();
    // Closes the connections it holds now (their transfers fail) and goes on
    // listening; returns once they are closed.
    void dropConnections();

private:
    void run();

    int _listener = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _dropped;
    std::vector<std::string> _requests;
    unsigned _dropsAsked = 0;
    unsigned _dropsDone = 0;
    bool _stop = false;
    std::thread _thread;
};

} // namespace test
} // namespace ge
