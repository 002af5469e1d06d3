#pragma once
// The HTTP and WebSocket server the network tests talk to: a small Python
// program on 127.0.0.1 started once per test program.
#include <functional>
#include <string>

namespace nettest {

class LoopbackServer {
public:
    static LoopbackServer& instance();
    ~LoopbackServer();

    int port() const { return _port; }
    std::string url(const std::string& path) const;
    std::string wsUrl() const;
    // A plain GET answered by the server's bookkeeping paths (/log, /maxactive).
    std::string get(const std::string& path) const;

private:
    LoopbackServer();
    int _pid = -1;
    int _stdin = -1;
    int _port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

// Runs the main thread's scheduler until done() or the time is up; false on time-out.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0);
// Runs the scheduler for a while.
void pumpFor(double seconds);

} // namespace nettest
