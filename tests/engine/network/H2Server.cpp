/*
 * Wraps a Python HTTP/2 server that callers share through instance(): the constructor starts it
 * with the loopback server's certificate and key, url() reads its port, and the log and counters
 * are fetched by text commands.
 */
#include "tests/engine/network/H2Server.h"

#include "tests/engine/network/LoopbackServer.h"

#include <cstdlib>

namespace nettest {

namespace {
// The included file has to expand to a string literal, since it is the initializer.
const char* const kH2Script =
#include "tests/engine/network/H2Server.py.inc"
    ;
} // namespace

H2Server* H2Server::instance()
{
    // The lambda runs once, so a null result is kept too: later calls do not try again.
    static std::unique_ptr<H2Server> server = []() -> std::unique_ptr<H2Server> {
        const LoopbackServer* tls = LoopbackServer::tls();
        if (!tls)
            return nullptr;
        return std::unique_ptr<H2Server>(
            new H2Server(tls->certificateFile(), tls->keyFile(), tls->derCertificateFile()));
    }();
    return server.get();
}

H2Server::H2Server(const std::string& certificate, const std::string& key, const std::string& derCertificate)
    : _derCertificate(derCertificate),
      // Debian's interpreter: the HTTP/2 module is its package.
      _process(new ge::test::PythonServer(kH2Script, {certificate, key}, "/usr/bin/python3"))
{}

std::string H2Server::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(_process->port()) + path;
}

std::string H2Server::logUntil(const std::vector<std::string>& texts)
{
    return gatherLogUntil([this] { return _process->command("log"); }, texts);
}

void H2Server::clear()
{
    _process->command("clear");
}

int H2Server::mostAtOnce()
{
    // A reply that does not begin with a number reads as 0.
    return std::atoi(_process->command("most").c_str());
}

} // namespace nettest
