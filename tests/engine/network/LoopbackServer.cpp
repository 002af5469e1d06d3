/*
 * Runs the embedded Python script through PythonServer and gives tests the URLs, GETs and log
 * readings they need to talk to it. Both shared servers come from one private constructor, and the
 * certificate path it receives decides what differs later: the script's arguments, the URL schemes
 * and the certificate get() sets. Log checks run from logUntil through gatherLogUntil, which
 * polls, to sentBytes, which picks a count out of the gathered text.
 */
#include "tests/engine/network/LoopbackServer.h"

#include "engine/platform/host/net/HttpAsynConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace nettest {

namespace {
const char* const kScript =
#include "tests/engine/network/LoopbackServer.py.inc"
    ;
} // namespace

LoopbackServer& LoopbackServer::instance()
{
    static LoopbackServer server("", "");
    return server;
}

LoopbackServer* LoopbackServer::tls()
{
    // The lambda runs on the first call only, so a null result is kept too and later calls do not
    // try openssl again.
    static std::unique_ptr<LoopbackServer> server = []() -> std::unique_ptr<LoopbackServer> {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char folder[] = "/tmp/ge-tls-XXXXXX";
        if (!mkdtemp(folder))
            return nullptr;
        std::string cert = std::string(folder) + "/cert.pem";
        std::string key = std::string(folder) + "/key.pem";
        // The && makes the status nonzero when either openssl step fails. -nodes leaves the key
        // without a passphrase, so nothing has to prompt for one.
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              key + " -out " + cert + " >/dev/null 2>&1 && openssl x509 -in " + cert +
                              " -outform der -out " + folder + "/cert.der";
        if (std::system(command.c_str()) != 0)
            return nullptr;
        std::unique_ptr<LoopbackServer> started(new LoopbackServer(cert, key));
        // Set only here, so the plain server's _folder stays empty and its destructor removes
        // nothing.
        started->_folder = folder;
        return started;
    }();
    return server.get();
}

LoopbackServer::LoopbackServer(const std::string& certificate, const std::string& key) : _certificate(certificate)
{
    std::vector<std::string> args;
    if (!certificate.empty())
        args = {certificate, key};
    _process = std::make_unique<ge::test::PythonServer>(kScript, args);
    _port = _process->port();
}

LoopbackServer::~LoopbackServer()
{
    // The process object goes first, so the certificate files outlast it.
    _process.reset();
    if (!_folder.empty())
        std::filesystem::remove_all(_folder);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return (isTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_port) + path;
}

std::string LoopbackServer::secondAddressUrl(const std::string& path) const
{
    return "http://127.0.0.2:" + std::to_string(_port) + path;
}

std::string LoopbackServer::wsUrl(const std::string& path) const
{
    return (isTls() ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(_port) + path;
}

std::string LoopbackServer::get(const std::string& path) const
{
    ge::host::HttpAsynConnection connection;
    ge::host::UrlRequest request;
    request.method = "GET";
    request.url = url(path);
    if (isTls())
        connection.setSslFile(derCertificateFile());
    connection.startRequest(request);
    // Only the body is returned; a caller cannot tell an error status from it.
    return std::string(connection.responseData().begin(), connection.responseData().end());
}

std::string LoopbackServer::logUntil(const std::vector<std::string>& texts) const
{
    return gatherLogUntil([this] { return get("/log"); }, texts);
}

// With no texts it returns an empty log without reading. At the time limit it returns what it has,
// so callers must check the result.
std::string gatherLogUntil(const std::function<std::string()>& read, const std::vector<std::string>& texts)
{
    std::string log;
    const auto holdsAll = [&] {
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return log.find(text) != std::string::npos; });
    };
    const auto until = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (!holdsAll() && std::chrono::steady_clock::now() < until) {
        // Pieces are appended because a read does not repeat earlier ones; the newline keeps the
        // end of one from joining the start of the next.
        log += read() + "\n";
        if (!holdsAll())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return log;
}

std::int64_t LoopbackServer::sentBytes(const std::string& log, const std::string& what)
{
    // The closing space stops "/a" from matching "/ab". For "sent /a 4096" the prefix is 8
    // characters long, so parsing starts at the 4 and gives 4096.
    const std::string line = "sent " + what + " ";
    const std::size_t at = log.find(line);
    return at == std::string::npos ? -1 : std::strtoll(log.c_str() + at + line.size(), nullptr, 10);
}

std::int64_t LoopbackServer::kernelBuffers()
{
    return ge::test::kernelBuffers();
}

int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, which lets the kernel pick a free one; getsockname then reads it
    // back.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Without a listen call, connections to the port are refused, as long as no other program
    // takes it after this close.
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace nettest
