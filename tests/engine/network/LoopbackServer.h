#pragma once
// The HTTP and WebSocket server the network tests talk to: a small Python
// program on 127.0.0.1 started once per test program.
#include "tests/support/MainThreadPump.h"
#include "tests/support/PythonServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

class LoopbackServer {
public:
    static LoopbackServer& instance();
    // The same server over TLS, with a self-signed certificate for 127.0.0.1
    // (certificateFile()); null when no certificate could be made.
    static LoopbackServer* tls();
    ~LoopbackServer();

    const std::string& certificateFile() const { return _certificate; }
    std::string keyFile() const { return _folder + "/key.pem"; }
    // The same certificate in DER form, beside the PEM one.
    std::string derCertificateFile() const { return _folder + "/cert.der"; }

    int port() const { return _port; }
    std::string url(const std::string& path) const;
    // The plain server answers on 127.0.0.2 too, at the same port.
    std::string secondAddressUrl(const std::string& path) const;
    // /ws, or /ws-deflate where the server agrees permessage-deflate.
    std::string wsUrl(const std::string& path = "/ws") const;
    bool isTls() const { return !_certificate.empty(); }
    // A plain GET answered by the server's bookkeeping paths (/log, /maxactive).
    std::string get(const std::string& path) const;
    // The server's log from now on, gathered until it holds every one of the
    // texts (or the hang bound passed).
    std::string logUntil(const std::vector<std::string>& texts) const;
    // How many bytes an endless answer or message got out before the client
    // left ("sent <what> <bytes>" in the log gathered), -1 when not said.
    static std::int64_t sentBytes(const std::string& log, const std::string& what);
    // The most the kernels hold between the server's endless sends and what
    // the client read: the client's largest receive buffer and the server's
    // send buffer, both as the kernel sizes them.
    static std::int64_t kernelBuffers();

private:
    LoopbackServer(const std::string& certificate, const std::string& key);
    std::string _certificate;
    std::string _folder;
    std::unique_ptr<ge::test::PythonServer> _process;
    int _port = 0;
};

// A server's log read piece by piece (each call returns what came since the
// last), gathered until it holds every one of the texts (or the hang bound
// passed).
std::string gatherLogUntil(const std::function<std::string()>& read, const std::vector<std::string>& texts);

// A port on 127.0.0.1 where nothing listens.
int closedPort();

using ge::test::drainMainThread;
using ge::test::pumpFor;
using ge::test::pumpUntil;

} // namespace nettest
