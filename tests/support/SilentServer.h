#pragma once
// A port on 127.0.0.1 that takes connections and never answers them: the
// kernel completes each connection and keeps it waiting to be accepted, so a
// request to it waits until its own time-out.
namespace ge {
namespace test {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return _port; }

private:
    int _socket = -1;
    int _port = 0;
};

} // namespace test
} // namespace ge
