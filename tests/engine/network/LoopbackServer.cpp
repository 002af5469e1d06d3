#include "tests/engine/network/LoopbackServer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/HttpAsynConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace nettest {

namespace {
const char* const kScript =
#include "tests/engine/network/LoopbackServer.py.inc"
    ;
}

LoopbackServer& LoopbackServer::instance()
{
    static LoopbackServer server("", "");
    return server;
}

LoopbackServer* LoopbackServer::tls()
{
    static std::unique_ptr<LoopbackServer> server = []() -> std::unique_ptr<LoopbackServer> {
        char folder[] = "/tmp/ge-tls-XXXXXX";
        if (!mkdtemp(folder))
            return nullptr;
        std::string cert = std::string(folder) + "/cert.pem";
        std::string key = std::string(folder) + "/key.pem";
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                              " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return nullptr;
        std::unique_ptr<LoopbackServer> started(new LoopbackServer(cert, key));
        started->_folder = folder;
        return started;
    }();
    return server.get();
}

LoopbackServer::LoopbackServer(const std::string& certificate, const std::string& key) : _certificate(certificate)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        std::abort();
    _pid = fork();
    if (_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (certificate.empty())
            execlp("python3", "python3", "-c", kScript, static_cast<char*>(nullptr));
        else
            execlp("python3", "python3", "-c", kScript, certificate.c_str(), key.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    _stdin = in[1];
    char line[32] = {0};
    size_t used = 0;
    while (used + 1 < sizeof line) {
        ssize_t n = read(out[0], line + used, 1);
        if (n <= 0 || line[used] == '\n')
            break;
        used += static_cast<size_t>(n);
    }
    close(out[0]);
    _port = std::atoi(line);
    if (_port <= 0) {
        std::fprintf(stderr, "loopback server did not start\n");
        std::abort();
    }
}

LoopbackServer::~LoopbackServer()
{
    // Closing its input stops the server; the signal covers a stuck one.
    close(_stdin);
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
    if (!_folder.empty())
        std::filesystem::remove_all(_folder);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return (isTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_port) + path;
}

std::string LoopbackServer::wsUrl() const
{
    return (isTls() ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(_port) + "/ws";
}

std::string LoopbackServer::get(const std::string& path) const
{
    ge::host::HttpAsynConnection connection;
    ge::host::UrlRequest request;
    request.method = "GET";
    request.url = url(path);
    connection.setSslFile(_certificate);
    connection.startRequest(request);
    return std::string(connection.responseData().begin(), connection.responseData().end());
}

int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        scheduler->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpFor(double seconds)
{
    pumpUntil([] { return false; }, seconds);
}

} // namespace nettest
