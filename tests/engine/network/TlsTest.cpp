// Certificates are checked: a server whose certificate nobody vouches for is
// refused by every client, and accepted once its certificate is the anchor.
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/network/WebSocket.h"

#include "tests/engine/network/LoopbackServer.h"

#include <gtest/gtest.h>

using nettest::LoopbackServer;
using nettest::pumpUntil;
using namespace ge::network;

namespace {

// Despite its name this only hands back the pointer. GTEST_SKIP returns from the function it
// stands in, so each test has to check for null and skip in its own body.
LoopbackServer* tlsServerOrSkip()
{
    return LoopbackServer::tls();
}

// Makes the asynchronous request look synchronous: it turns the main loop until the response
// callback has filled in the code, then returns it. A result of 0 means that no response came
// within the pump's bound, which also fails the running test.
int64_t httpGet(const std::string& url, std::string* error = nullptr)
{
    int64_t code = 0;
    bool done = false;
    auto* request = new HttpRequest;
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(url);
    request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
        code = response->getResponseCode();
        if (error)
            *error = response->getErrorBuffer();
        done = true;
    });
    HttpClient::getInstance()->send(request);
    request->release();
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return code;
}

} // namespace

TEST(Tls, HttpClientChecksTheCertificate)
{
    LoopbackServer* server = tlsServerOrSkip();
    if (!server)
        GTEST_SKIP() << "no certificate tool";
    std::string error;
    EXPECT_EQ(httpGet(server->url("/status/200"), &error), -1);
    EXPECT_FALSE(error.empty());

    // The certificate shipped as DER, named with or without its extension, is the anchor.
    HttpClient::getInstance()->setSSLVerification(server->derCertificateFile());
    EXPECT_EQ(httpGet(server->url("/status/200")), 200);
    const std::string der = server->derCertificateFile();
    // Cutting four characters takes off ".der", so the same certificate is named without its
    // extension.
    HttpClient::getInstance()->setSSLVerification(der.substr(0, der.size() - 4));
    EXPECT_EQ(httpGet(server->url("/status/200")), 200);

    // A named certificate that is not there fails the request: no other anchor stands in.
    HttpClient::getInstance()->setSSLVerification(der.substr(0, der.size() - 8) + "/missing.der");
    error.clear();
    EXPECT_EQ(httpGet(server->url("/status/200"), &error), -1);
    // An unknown certificate gives -1 as well, so the file's name in the error text is what tells
    // this failure from the first one.
    EXPECT_NE(error.find("missing.der"), std::string::npos) << error;
    // The client is shared by the whole process, so a setting left here would carry over into
    // later tests.
    HttpClient::getInstance()->setSSLVerification("");
}

namespace {
struct TlsDelegate : WebSocket::Delegate {
    int opens = 0, closes = 0;
    std::vector<WebSocket::ErrorCode> errors;
    std::string echoed;
    void onOpen(WebSocket*) override { ++opens; }
    // Each message replaces the one before, and the explicit length keeps any zero bytes.
    void onMessage(WebSocket*, const WebSocket::Data& data) override { echoed.assign(data.bytes, data.len); }
    void onClose(WebSocket*) override { ++closes; }
    void onError(WebSocket*, const WebSocket::ErrorCode& e) override { errors.push_back(e); }
};
} // namespace

TEST(Tls, SecureWebSocketChecksTheCertificate)
{
    LoopbackServer* server = tlsServerOrSkip();
    if (!server)
        GTEST_SKIP() << "no certificate tool";
    {
        // The delegate is declared before the socket so that it is destroyed after it and outlives
        // any use the socket makes of it.
        TlsDelegate delegate;
        WebSocket socket;
        ASSERT_TRUE(socket.init(delegate, server->wsUrl()));
        // The close is reported after the error, so once it is seen the list of errors is
        // complete.
        ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
        EXPECT_EQ(delegate.opens, 0);
        ASSERT_EQ(delegate.errors.size(), 1u);
        EXPECT_EQ(delegate.errors[0], WebSocket::ErrorCode::CONNECTION_FAILURE);
    }
    // Trusted through the TLS library's default certificate file, the same server is fine.
    setenv("SSL_CERT_FILE", server->certificateFile().c_str(), 1);
    TlsDelegate delegate;
    WebSocket socket;
    ASSERT_TRUE(socket.init(delegate, server->wsUrl()));
    // Waiting for either outcome lets a refused connection end the wait at once instead of running
    // into the time limit.
    bool opened = pumpUntil([&] { return delegate.opens == 1 || delegate.closes == 1; });
    // Removed before the assertions, since a failing ASSERT leaves the test and the variable would
    // stay set for the rest of the process.
    unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(opened);
    ASSERT_EQ(delegate.opens, 1);
    socket.send("over tls");
    ASSERT_TRUE(pumpUntil([&] { return !delegate.echoed.empty(); }));
    EXPECT_EQ(delegate.echoed, "over tls");
    socket.close();
}

TEST(Tls, DownloaderRefusesAnUnknownCertificate)
{
    LoopbackServer* server = tlsServerOrSkip();
    if (!server)
        GTEST_SKIP() << "no certificate tool";
    Downloader downloader;
    // 1 stands for "no result yet"; success writes 0 and a failure writes its own code, so the
    // wait ends on either and the last check tells them apart.
    int code = 1;
    downloader.taskErrorCallback = [&](const DownloadTask&, int c, int, const std::string&) { code = c; };
    downloader.dataTaskSuccessCallback = [&](const DownloadTask&, std::vector<unsigned char>&) { code = 0; };
    downloader.createDataDownloadTask(server->url("/status/200"));
    ASSERT_TRUE(pumpUntil([&] { return code != 1; }));
    EXPECT_EQ(code, DownloadTask::TRANSFER_FAILED);
}
