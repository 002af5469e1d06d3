#include "tests/engine/network/H2Server.h"

#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/HangBound.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace nettest {

namespace {
const char* const kH2Script =
#include "tests/engine/network/H2Server.py.inc"
    ;
} // namespace

H2Server* H2Server::instance()
{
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
    std::string log;
    const auto holdsAll = [&] {
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return log.find(text) != std::string::npos; });
    };
    const auto until = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (!holdsAll() && std::chrono::steady_clock::now() < until) {
        log += _process->command("log") + " | ";
        if (!holdsAll())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return log;
}

int H2Server::mostAtOnce()
{
    return std::atoi(_process->command("most").c_str());
}

} // namespace nettest
