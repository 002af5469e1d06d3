#pragma once
// An HTTP/2 server over TLS that speaks nothing else (H2Server.py.inc), with
// the loopback server's certificate: answers of a given size, answers held
// until the endless ones end, and endless answers whose bytes out it logs.
#include "tests/support/PythonServer.h"

#include <memory>
#include <string>
#include <vector>

namespace nettest {

class H2Server {
public:
    // Started on first use; null when no certificate could be made.
    static H2Server* instance();

    std::string url(const std::string& path) const;
    // The anchor a client trusts it with.
    std::string derCertificateFile() const { return _derCertificate; }
    // The server's log from now on, gathered until it holds every one of
    // the texts (or the hang bound passed).
    std::string logUntil(const std::vector<std::string>& texts);
    // Forgets what it counted: the most answers at once and the endless ones ended.
    void clear();
    // The most answers under way at once on one connection since the last clear().
    int mostAtOnce();

private:
    H2Server(const std::string& certificate, const std::string& key, const std::string& derCertificate);
    std::string _derCertificate;
    std::unique_ptr<ge::test::PythonServer> _process;
};

} // namespace nettest
