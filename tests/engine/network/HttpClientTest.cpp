#include "engine/foundation/Director.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/host/net/ArrivalCount.h"
#include "engine/platform/host/net/ContentDecoder.h"
#include "engine/platform/host/net/HttpAsynConnection.h"
#include "engine/platform/host/net/HttpTransferQueue.h"

#include "tests/engine/network/H2Server.h"
#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentServer.h"
#include "tests/support/ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using ge::host::HttpTransferQueue;
using ge::network::HttpClient;
using ge::network::HttpRequest;
using ge::network::HttpResponse;
using nettest::LoopbackServer;
using nettest::pumpUntil;

namespace {

struct Answer {
    bool succeeded = false;
    int64_t code = 0;
    std::string body;
    std::string header;
    std::string error;
    std::string tag;
};

// Builds a request whose callback appends its answer to a list.
HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url, std::vector<Answer>& answers)
{
    auto* request = new HttpRequest;
    request->setRequestType(type);
    request->setUrl(url);
    request->setResponseCallback([&answers](HttpClient*, HttpResponse* response) {
        Answer a;
        a.succeeded = response->isSucceed();
        a.code = response->getResponseCode();
        a.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        a.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        a.error = response->getErrorBuffer();
        a.tag = response->getHttpRequest()->getTag();
        answers.push_back(a);
    });
    return request;
}

// Sends on the queued path, drops the caller's reference and waits for the answer.
Answer perform(HttpRequest::Type type, const std::string& url, const std::string& body = "",
               const std::vector<std::string>& headers = {})
{
    std::vector<Answer> answers;
    HttpRequest* request = makeRequest(type, url, answers);
    request->setRequestData(body.data(), body.size());
    request->setHeaders(headers);
    HttpClient::getInstance()->send(request);
    request->release();
    EXPECT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    return answers.empty() ? Answer{} : answers[0];
}

// The Cookie header the server saw, "" if none.
std::string cookieLine(const std::string& echoed)
{
    size_t start = echoed.find("\nCookie: ");
    if (start == std::string::npos)
        return "";
    return echoed.substr(start + 9, echoed.find('\n', start + 1) - start - 9);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes the loopback server's /file/<size> serves.
std::string fileContent(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

// The failure of an answer whose connections brought in more than the bound at the socket.
std::string arrivedPast(int64_t wire)
{
    return "more than " + std::to_string(wire) +
           " bytes arrived on the connection for the answer (its headers, framing and redirects counted)";
}

// The shared client's bound on an answer, for a test's time.
class ResponseBound {
public:
    explicit ResponseBound(int64_t bytes) : _before(HttpClient::getInstance()->getMaxResponseSize())
    {
        HttpClient::getInstance()->setMaxResponseSize(bytes);
    }
    ~ResponseBound() { HttpClient::getInstance()->setMaxResponseSize(_before); }

private:
    int64_t _before;
};

} // namespace

TEST(HttpClient, MethodsBodiesAndHeaders)
{
    const LoopbackServer& server = LoopbackServer::instance();
    struct Case {
        HttpRequest::Type type;
        const char* method;
        bool sendsBody;
    } cases[] = {
        {HttpRequest::Type::GET, "GET", false},   {HttpRequest::Type::POST, "POST", true},
        {HttpRequest::Type::PUT, "PUT", true},    {HttpRequest::Type::DELETE, "DELETE", false},
        {HttpRequest::Type::UNSET, "GET", false}, // no method set: the transport's default
    };
    std::vector<std::string> headers = {"Connection:close", "X-Spaced: kept", "X-Dup:1", "X-Dup:2",
                                        "Content-Type:text/plain"};
    for (const Case& c : cases) {
        Answer a = perform(c.type, server.url("/echo"), "body-bytes", headers);
        ASSERT_TRUE(a.succeeded) << c.method << " " << a.error;
        EXPECT_EQ(a.code, 200);
        EXPECT_EQ(a.body.compare(0, std::string(c.method).size() + 6, std::string(c.method) + " /echo"), 0) << a.body;
        EXPECT_EQ(a.body.find("body-bytes") != std::string::npos, c.sendsBody) << c.method;
        EXPECT_NE(a.body.find("Connection: close\n"), std::string::npos) << c.method;
        EXPECT_NE(a.body.find("X-Spaced: kept\n"), std::string::npos) << c.method;
        // A later value of a name replaces the earlier one.
        EXPECT_NE(a.body.find("X-Dup: 2\n"), std::string::npos) << c.method;
        EXPECT_EQ(a.body.find("X-Dup: 1\n"), std::string::npos) << c.method;
        EXPECT_EQ(a.body.find("Expect:"), std::string::npos) << c.method;
        // PUT always carries the form content type, replacing the caller's.
        bool formType = a.body.find("Content-Type: application/x-www-form-urlencoded\n") != std::string::npos;
        EXPECT_EQ(formType, c.type == HttpRequest::Type::PUT) << c.method;
    }
}

TEST(HttpClient, StatusCodesAreAnswersAndHeaderTextHasTheStatusLine)
{
    const LoopbackServer& server = LoopbackServer::instance();
    Answer ok = perform(HttpRequest::Type::GET, server.url("/status/200"));
    EXPECT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.header.compare(0, 16, "HTTP/1.1 200 OK\n"), 0) << ok.header;
    EXPECT_NE(ok.header.find("\nContent-Length: 10"), std::string::npos) << ok.header;
    EXPECT_NE(ok.header.back(), '\n');
    EXPECT_EQ(ok.body, "status 200");
    EXPECT_EQ(ok.error, "");

    for (int code : {204, 404, 500}) {
        Answer a = perform(HttpRequest::Type::GET, server.url("/status/" + std::to_string(code)));
        EXPECT_TRUE(a.succeeded) << code;
        EXPECT_EQ(a.code, code);
        std::string statusLine = "HTTP/1.1 " + std::to_string(code) + " ";
        EXPECT_EQ(a.header.compare(0, statusLine.size(), statusLine), 0) << a.header;
        EXPECT_EQ(a.body, code == 204 ? "" : "status " + std::to_string(code));
    }
    Answer notFound = perform(HttpRequest::Type::GET, server.url("/status/404"));
    EXPECT_EQ(notFound.header.compare(0, 23, "HTTP/1.1 404 Not Found\n"), 0) << notFound.header;
}

// An answer that comes after the director's end reaches the director made
// since, on either path; the request goes with its delivery.
TEST(HttpClient, AnAnswerAfterTheDirectorsEndReachesTheNextDirector)
{
    const LoopbackServer& server = LoopbackServer::instance();
    HttpClient* client = HttpClient::getInstance();
    for (bool ownThread : {false, true}) {
        const std::string name = ownThread ? "after-end-own" : "after-end-queued";
        SCOPED_TRACE(name);
        std::vector<Answer> answers;
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/gate/" + name), answers);
        const ge::WeakHandle<HttpRequest> sent(request);
        ownThread ? client->sendOnOwnThread(request) : client->send(request);
        request->release();

        ASSERT_TRUE(ge::test::endDirector());
        ge::Director::getInstance();
        // The server answers only now, into the new director's time.
        EXPECT_EQ(server.get("/open/" + name), "open");
        ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
        EXPECT_TRUE(answers[0].succeeded);
        EXPECT_EQ(answers[0].body, "through " + name);
        EXPECT_EQ(sent.get(), nullptr);
    }
}

TEST(HttpClient, FailuresAreReportedAsFailures)
{
    Answer refused =
        perform(HttpRequest::Type::GET, "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/x");
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.code, -1);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_LE(refused.error.size(), 255u);

    Answer dropped = perform(HttpRequest::Type::GET, LoopbackServer::instance().url("/drop"));
    EXPECT_FALSE(dropped.succeeded);
    EXPECT_EQ(dropped.code, -1);
}

TEST(HttpClient, AnswersAreBounded)
{
    HttpClient* client = HttpClient::getInstance();
    const int64_t before = client->getMaxResponseSize();
    EXPECT_GE(before, 16 * 1024 * 1024);
    client->setMaxResponseSize(10000);
    const LoopbackServer& server = LoopbackServer::instance();
    const Answer fits = perform(HttpRequest::Type::GET, server.url("/file/10000"));
    // Announced too long, and too long without an announced length.
    const Answer announced = perform(HttpRequest::Type::GET, server.url("/file/10001"));
    const Answer chunked = perform(HttpRequest::Type::GET, server.url("/chunked/30000"));
    client->setMaxResponseSize(before);

    EXPECT_TRUE(fits.succeeded);
    EXPECT_EQ(fits.body.size(), 10000u);
    for (const Answer& tooLong : {announced, chunked}) {
        EXPECT_FALSE(tooLong.succeeded);
        EXPECT_EQ(tooLong.code, -1);
        EXPECT_TRUE(tooLong.body.empty());
        EXPECT_NE(tooLong.error.find("larger than 10000 bytes"), std::string::npos) << tooLong.error;
    }
}

// Answers are asked for and handed over gzip or deflate decoded, and their
// bound counts the decoded bytes as they inflate: the largest answer under
// it comes whole, one byte more fails, and a bomb that never completes is
// cut while it inflates (else it would end through its idle time-out).
TEST(HttpClient, EncodedAnswersAreDecodedAndBoundedAsTheyInflate)
{
    HttpClient* client = HttpClient::getInstance();
    const LoopbackServer& server = LoopbackServer::instance();
    const Answer echoed = perform(HttpRequest::Type::GET, server.url("/echo"));
    EXPECT_NE(echoed.body.find("\nAccept-Encoding: gzip, deflate\n"), std::string::npos) << echoed.body;

    const int64_t before = client->getMaxResponseSize();
    client->setMaxResponseSize(10000);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { client->setMaxResponseSize(before); });
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        const Answer whole = perform(HttpRequest::Type::GET, server.url(std::string("/") + encoding + "/10000"));
        EXPECT_TRUE(whole.succeeded) << whole.error;
        EXPECT_TRUE(whole.body == fileContent(10000)) << whole.body.size() << " bytes";
        EXPECT_NE(whole.header.find(std::string("\nContent-Encoding: ") + encoding), std::string::npos);
        const Answer over = perform(HttpRequest::Type::GET, server.url(std::string("/") + encoding + "/10001"));
        EXPECT_FALSE(over.succeeded);
        EXPECT_EQ(over.error, "the answer is larger than 10000 bytes");
        EXPECT_TRUE(over.body.empty());
    }
    // Its 65 KB on the wire are within the bound: it is cut as it inflates.
    client->setMaxResponseSize(1 << 20);
    const Answer bomb = perform(HttpRequest::Type::GET, server.url("/gzip-bomb/64"));
    EXPECT_FALSE(bomb.succeeded);
    EXPECT_EQ(bomb.error, "the answer is larger than 1048576 bytes");
}

// What comes after a coded stream's end counts, and never makes an answer run
// on: a gzip body goes on with its next member, as browsers read it; other
// bytes fail the answer, its line saying how many followed (up to 64 KiB,
// past which it fails at once); bytes that decode to nothing (empty members)
// are bounded as the body is, under either layer of a coding list. Honest
// answers come whole beside the hostile ones, and whatever the server keeps
// sending, what it got out is what the bounds let the client read plus what
// the kernels held.
TEST(HttpClient, BytesAfterACodedStreamsEndCountAndEndTheAnswer)
{
    const LoopbackServer& server = LoopbackServer::instance();
    const int64_t bound = 1 << 20;
    const ResponseBound bounded(bound);
    const std::string followed = " does not decode: more than 65536 bytes follow its stream's end";
    const std::string notAMember = ", and no gzip member begins there";
    const struct {
        const char* path;
        std::string error; // "" for the whole content
    } cases[] = {
        {"/then/gzip/none", ""},
        {"/then/gzip/member", ""},
        {"/then/gzip,gzip/member", ""},
        {"/then/gzip/text", "the gzip-encoded answer does not decode: 9 bytes follow its stream's end" + notAMember},
        {"/then/deflate/text", "the deflate-encoded answer does not decode: 9 bytes follow its stream's end"},
        {"/then/gzip/zeros", "the gzip-encoded answer" + followed + notAMember},
        {"/then/gzip,gzip/zeros", "the gzip-encoded answer" + followed + notAMember},
        {"/then/gzip/members", "the answer is larger than 1048576 bytes before its gzip coding is decoded"},
        {"/then/gzip,gzip/members", "the answer is larger than 1048576 bytes before its gzip coding is decoded"},
    };
    // A transfer hands the body over in pieces of at most 16 KiB.
    const int64_t readAtMost = bound + ge::host::ContentDecoder::kMaxTrailingBytes + (16 << 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.get("/log");
        const Answer answer = perform(HttpRequest::Type::GET, server.url(c.path));
        if (c.error.empty()) {
            EXPECT_TRUE(answer.succeeded) << answer.error;
            EXPECT_TRUE(answer.body == fileContent(1050)) << answer.body.size() << " bytes";
        } else {
            EXPECT_FALSE(answer.succeeded);
            EXPECT_EQ(answer.code, -1);
            EXPECT_EQ(answer.error, c.error);
            EXPECT_TRUE(answer.body.empty()) << answer.body.size() << " bytes";
        }
        const int64_t sent = LoopbackServer::sentBytes(server.logUntil({std::string("sent ") + c.path}), c.path);
        EXPECT_GE(sent, 0);
        EXPECT_LE(sent, readAtMost + LoopbackServer::kernelBuffers());
    }
}

// Bytes libcurl reads and handles itself (a redirect's body, chunk framing,
// trailers, a next gzip member's header) count where they arrive: whatever
// the server keeps sending, the answer fails with the bound that tripped,
// and what the server got out is that bound, what libcurl reads between two
// counts and what the kernels held. The honest shapes beside them come whole.
TEST(HttpClient, BytesLibcurlKeepsToItselfCountAtTheSocket)
{
    HttpClient* client = HttpClient::getInstance();
    const LoopbackServer& server = LoopbackServer::instance();
    const int64_t bound = 1 << 20;
    const ResponseBound bounded(bound);
    const int64_t wire = ge::host::ArrivalCount::boundFor(bound);
    const std::string arrived = arrivedPast(wire);
    const std::string header = "the answer's header and trailer lines pass " +
                               std::to_string(ge::host::HttpAsynConnection::kMaxHeaderBytes) + " bytes";
    const struct {
        const char* path;
        std::string error; // "" for the honest answer
        std::string body;
        int64_t readAtMost; // by the client, past which the server is not heard; 0 for an honest one
    } cases[] = {
        {"/to/status/200", "", "status 200", 0},
        {"/unseen/redirect-chunked", arrived, "", wire},
        {"/unseen/redirect-length", arrived, "", wire},
        {"/unseen/extension", arrived, "", wire},
        {"/trailers", "", fileContent(1050), 0},
        {"/unseen/trailers", header, "", ge::host::HttpAsynConnection::kMaxHeaderBytes},
        {"/then/gzip/member", "", fileContent(1050), 0},
        {"/unseen/member-name",
         "the gzip-encoded answer does not decode: more than 65536 bytes follow its stream's end, and no gzip member "
         "begins there",
         "", ge::host::ContentDecoder::kMaxTrailingBytes},
    };
    // libcurl reads at most this much between two of its progress calls.
    const int64_t betweenCounts = 2 << 20;
    for (const auto& c : cases) {
        for (const bool ownThread : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (ownThread ? " on its own thread" : " queued"));
            server.get("/log");
            std::vector<Answer> answers;
            HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url(c.path), answers);
            if (ownThread)
                client->sendOnOwnThread(request);
            else
                client->send(request);
            request->release();
            ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
            const Answer& answer = answers[0];
            if (c.error.empty()) {
                EXPECT_TRUE(answer.succeeded) << answer.error;
                EXPECT_EQ(answer.code, 200);
                EXPECT_TRUE(answer.body == c.body) << answer.body.size() << " bytes";
                if (std::string(c.path) == "/trailers")
                    EXPECT_NE(answer.header.find("X-T: 3"), std::string::npos) << answer.header;
                continue;
            }
            EXPECT_FALSE(answer.succeeded);
            EXPECT_EQ(answer.code, -1);
            EXPECT_EQ(answer.error, c.error);
            const int64_t sent = LoopbackServer::sentBytes(server.logUntil({std::string("sent ") + c.path}), c.path);
            EXPECT_GE(sent, 0);
            EXPECT_LE(sent, c.readAtMost + betweenCounts + LoopbackServer::kernelBuffers());
            std::printf("%s: %lld bytes got out\n", c.path, static_cast<long long>(sent));
        }
    }
}

// Over HTTP/2 a connection carries one transfer at a time, so each is
// charged the bytes that came for it: an honest batch of mixed sizes sent at
// once to one host comes whole beside two endless answers, a redirect's body
// cut at the bound at the socket and a body cut at either bound. The answer
// sent first is held until both endless ones end, so it samples its
// connection all along. A connection whose transfer was cut is closed, not kept for the
// next transfer: the server hears of it.
TEST(HttpClient, OverHttp2EachTransferIsChargedItsOwnBytes)
{
    nettest::H2Server* server = nettest::H2Server::instance();
    if (!server)
        GTEST_SKIP() << "no certificate tool";
    HttpClient* client = HttpClient::getInstance();
    client->setSSLVerification(server->derCertificateFile());
    const int64_t bound = 1 << 20;
    const ResponseBound bounded(bound);
    const int64_t wire = ge::host::ArrivalCount::boundFor(bound);
    const std::string arrived = arrivedPast(wire);
    const std::string tooLarge = "the answer is larger than " + std::to_string(bound) + " bytes";
    server->clear();
    std::vector<Answer> answers;
    const std::vector<std::string> paths = {"/held/300000/2", "/endless/redirect", "/file/1",       "/file/1000",
                                            "/file/16384",    "/file/100000",      "/endless/body", "/file/0",
                                            "/file/500000",   "/file/1000000",     "/file/1048576", "/file/65536",
                                            "/file/2"};
    for (const std::string& path : paths) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server->url(path), answers);
        request->setTag(path);
        client->sendOnOwnThread(request);
        request->release();
    }
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == paths.size(); }));
    // libcurl reads at most this much between two of its progress calls.
    const int64_t betweenCounts = 2 << 20;
    const std::string log = server->logUntil({"sent /endless/body ", "sent /endless/redirect "});
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.tag);
        if (answer.tag.rfind("/endless/", 0) == 0) {
            EXPECT_FALSE(answer.succeeded);
            if (answer.tag == "/endless/redirect")
                EXPECT_EQ(answer.error, arrived);
            else
                EXPECT_TRUE(answer.error == arrived || answer.error == tooLarge) << answer.error;
            const int64_t sent = LoopbackServer::sentBytes(log, answer.tag);
            EXPECT_GE(sent, 0) << log;
            EXPECT_LE(sent, wire + betweenCounts + LoopbackServer::kernelBuffers());
            std::printf("%s over HTTP/2: %lld bytes got out, bound %lld at the socket\n", answer.tag.c_str(),
                        static_cast<long long>(sent), static_cast<long long>(wire));
            continue;
        }
        EXPECT_TRUE(answer.succeeded) << answer.error;
        EXPECT_EQ(answer.code, 200);
        const size_t size = std::stoul(answer.tag.substr(answer.tag.find('/', 1) + 1));
        EXPECT_TRUE(answer.body == fileContent(size)) << answer.body.size() << " bytes";
    }
    EXPECT_EQ(server->mostAtOnce(), 1);
    client->setSSLVerification("");
}

// A coded answer whose stream stops before its end fails, as a plain body cut
// short does, though what came matches the announced length; deflate sent
// without zlib's frame still decodes.
TEST(HttpClient, EncodedAnswersCutBeforeTheirStreamsEndFail)
{
    const LoopbackServer& server = LoopbackServer::instance();
    const struct {
        const char* path;
        const char* error; // "" for a whole answer
    } cases[] = {
        {"/gzip/1050/half", "the gzip-encoded answer is cut: its stream stops before its end ("},
        {"/gzip/1050/4", "the gzip-encoded answer is cut: its stream stops before its end (1050 bytes decoded)"},
        {"/deflate/1050/half", "the deflate-encoded answer is cut: its stream stops before its end ("},
        {"/raw-deflate/1050/half", "the deflate-encoded answer is cut: its stream stops before its end ("},
        {"/raw-deflate/1050", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer answer = perform(HttpRequest::Type::GET, server.url(c.path));
        if (!*c.error) {
            EXPECT_TRUE(answer.succeeded) << answer.error;
            EXPECT_TRUE(answer.body == fileContent(1050)) << answer.body.size() << " bytes";
            continue;
        }
        EXPECT_FALSE(answer.succeeded);
        EXPECT_EQ(answer.code, -1);
        EXPECT_EQ(answer.error.rfind(c.error, 0), 0u) << answer.error;
        EXPECT_TRUE(answer.body.empty()) << answer.body.size() << " bytes";
    }
}

TEST(HttpClient, StalledAnswerTimesOut)
{
    // The server would answer after 4 seconds; the 1-second time-out ends it first.
    HttpClient::getInstance()->setTimeoutForConnect(1);
    Answer a = perform(HttpRequest::Type::GET, LoopbackServer::instance().url("/slow/4000"));
    HttpClient::getInstance()->setTimeoutForConnect(15);
    EXPECT_FALSE(a.succeeded);
    EXPECT_EQ(a.code, -1);
    EXPECT_FALSE(a.error.empty());
}

TEST(HttpClient, QueuedRequestsRunOneAtATimeInOrder)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/maxactive");
    std::vector<Answer> answers;
    const int delays[] = {300, 10, 150, 0, 50};
    for (int i = 0; i < 5; ++i) {
        HttpRequest* request =
            makeRequest(HttpRequest::Type::GET,
                        server.url("/hold/" + std::to_string(delays[i]) + "/" + std::to_string(i)), answers);
        request->setTag(std::to_string(i));
        HttpClient::getInstance()->send(request);
        request->release();
    }
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(answers[i].tag, std::to_string(i));
    EXPECT_EQ(server.get("/maxactive"), "1");
}

TEST(HttpClient, OwnThreadRequestsRunSideBySide)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/maxactive");
    std::vector<Answer> answers;
    for (int i = 0; i < 3; ++i) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/hold/400"), answers);
        HttpClient::getInstance()->sendOnOwnThread(request);
        request->release();
    }
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
    for (const Answer& a : answers)
        EXPECT_EQ(a.body, "held");
    EXPECT_EQ(server.get("/maxactive"), "3");
}

TEST(HttpClient, NullRequestsAreIgnored)
{
    HttpClient::getInstance()->send(nullptr);
    HttpClient::getInstance()->sendOnOwnThread(nullptr);
    Answer a = perform(HttpRequest::Type::GET, LoopbackServer::instance().url("/status/200"));
    EXPECT_EQ(a.code, 200);
}

namespace {
class Receiver : public ge::Ref {
public:
    int calls = 0;
    int64_t code = 0;
    void onResponse(HttpClient*, HttpResponse* response)
    {
        ++calls;
        code = response->getResponseCode();
    }
};
} // namespace

TEST(HttpClient, TargetAndSelectorCallbackKeepsTheTargetAlive)
{
    auto* receiver = new Receiver;
    auto* request = new HttpRequest;
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(LoopbackServer::instance().url("/status/201"));
    request->setResponseCallback(receiver, GE_HTTP_RESPONSE_SELECTOR(Receiver::onResponse));
    EXPECT_EQ(receiver->getReferenceCount(), 2u);
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(pumpUntil([&] { return receiver->calls == 1; }));
    EXPECT_EQ(receiver->code, 201);
    // The client let go of the request, which let go of its target.
    EXPECT_EQ(receiver->getReferenceCount(), 1u);
    receiver->release();
}

TEST(HttpClient, DestroyInsideCallbackStopsDeliveryOfTheRest)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/log");
    std::vector<Answer> answers;
    HttpRequest* first = makeRequest(HttpRequest::Type::GET, server.url("/status/200"), answers);
    first->setResponseCallback([&answers](HttpClient*, HttpResponse* response) {
        Answer a;
        a.code = response->getResponseCode();
        answers.push_back(a);
        HttpClient::destroyInstance();
    });
    HttpRequest* second = makeRequest(HttpRequest::Type::GET, server.url("/slow/100"), answers);
    HttpClient* old = HttpClient::getInstance();
    old->send(first);
    old->send(second);
    first->release();
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    // The second is still performed, but never delivered; its request is let go.
    // Let go in the function that would have delivered it.
    ASSERT_TRUE(pumpUntil([&] { return second->getReferenceCount() == 1; }));
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_NE(server.get("/log").find("GET /slow/100"), std::string::npos);
    second->release();

    // A new client starts its own thread.
    Answer fresh = perform(HttpRequest::Type::GET, server.url("/status/200"));
    EXPECT_EQ(fresh.code, 200);
}

TEST(HttpClient, DestroyInsideCallbackAlsoStopsAnswersAlreadyWaitingForTheMainThread)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/log");
    std::vector<Answer> answers;
    HttpRequest* first = makeRequest(HttpRequest::Type::GET, server.url("/status/200"), answers);
    first->setResponseCallback([&answers](HttpClient*, HttpResponse*) {
        answers.push_back(Answer{});
        HttpClient::destroyInstance();
    });
    HttpRequest* second = makeRequest(HttpRequest::Type::GET, server.url("/status/203"), answers);
    HttpClient::getInstance()->send(first);
    HttpClient::getInstance()->send(second);
    first->release();
    // Both answered before the main thread turns: both deliveries wait in its queue.
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (log.find("GET /status/203") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        usleep(20000);
        log += server.get("/log");
    }
    // Time for the transfer thread to hand the answer over; had it not yet, the
    // delivery runs on a later turn and the count below is the same.
    usleep(300000);
    ASSERT_TRUE(pumpUntil([&] { return second->getReferenceCount() == 1; }));
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(answers.size(), 1u);
    second->release();
}

// The queued path's owner ends the client after each answer; a request of
// another caller on its own thread still gets its answer, and its request goes.
TEST(HttpClient, DestroyInsideCallbackLeavesOwnThreadRequestsTheirAnswers)
{
    const LoopbackServer& server = LoopbackServer::instance();
    std::vector<Answer> ownAnswers;
    HttpRequest* own = makeRequest(HttpRequest::Type::GET, server.url("/slow/600"), ownAnswers);
    HttpClient::getInstance()->sendOnOwnThread(own);
    std::vector<Answer> queuedAnswers;
    HttpRequest* queued = makeRequest(HttpRequest::Type::GET, server.url("/status/200"), queuedAnswers);
    queued->setResponseCallback([&queuedAnswers](HttpClient*, HttpResponse*) {
        queuedAnswers.push_back(Answer{});
        HttpClient::destroyInstance();
    });
    HttpClient::getInstance()->send(queued);
    queued->release();
    ASSERT_TRUE(pumpUntil([&] { return !queuedAnswers.empty(); }));
    EXPECT_TRUE(ownAnswers.empty()) << "the own-thread request was still in flight";
    ASSERT_TRUE(pumpUntil([&] { return !ownAnswers.empty(); }));
    EXPECT_EQ(ownAnswers[0].body, "slow 600");
    ASSERT_TRUE(pumpUntil([&] { return own->getReferenceCount() == 1; }));
    own->release();
}

// A request's own time-out is a deadline: an answer that trickles in a byte
// a second never stalls long enough for the idle time-out, yet it fails.
TEST(HttpClient, RequestTimeoutBoundsATrickle)
{
    std::vector<Answer> answers;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, LoopbackServer::instance().url("/drip/300"), answers);
    request->setTimeout(2);
    HttpClient::getInstance()->sendOnOwnThread(request);
    request->release();
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    EXPECT_FALSE(answers[0].succeeded);
    EXPECT_EQ(answers[0].code, -1);
}

TEST(HttpClient, ACallbackMayLetGoOfItselfOnItsRequest)
{
    const std::string url = LoopbackServer::instance().url("/status/200");
    // A function whose captures live in the callback it replaces.
    auto* request = new HttpRequest;
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    int calls = 0;
    std::string seen;
    const std::string note(64, 'n');
    request->setResponseCallback([&calls, &seen, note](HttpClient*, HttpResponse* response) {
        response->getHttpRequest()->setResponseCallback(nullptr);
        ++calls;
        seen = note;
    });
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    EXPECT_EQ(seen, note);

    // A target held only by its request.
    struct LettingGo : ge::Ref {
        int* calls = nullptr;
        bool* gone = nullptr;
        ~LettingGo() override { *gone = true; }
        void onResponse(HttpClient*, HttpResponse* response)
        {
            response->getHttpRequest()->setResponseCallback(nullptr, nullptr);
            ++*calls;
        }
    };
    bool gone = false;
    auto* target = new LettingGo;
    target->calls = &calls;
    target->gone = &gone;
    request = new HttpRequest;
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    request->setResponseCallback(target, GE_HTTP_RESPONSE_SELECTOR(LettingGo::onResponse));
    target->release();
    HttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
    EXPECT_TRUE(gone);
}

TEST(HttpClient, CookiesRoundTripThroughTheCookieFile)
{
    const LoopbackServer& server = LoopbackServer::instance();
    char dir[] = "/tmp/ge-cookies-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/cookies.txt";

    HttpClient::destroyInstance();
    HttpClient::getInstance()->enableCookies(file.c_str());
    EXPECT_EQ(perform(HttpRequest::Type::GET, server.url("/setcookie")).body, "ok");
    Answer echoed = perform(HttpRequest::Type::GET, server.url("/echo"));
    std::string cookies = cookieLine(echoed.body);
    EXPECT_NE(cookies.find("sid=abc"), std::string::npos) << echoed.body;
    EXPECT_NE(cookies.find("lang=en"), std::string::npos) << echoed.body;

    // The file is written when the last holder of the client lets go.
    HttpClient::destroyInstance();
    ASSERT_TRUE(pumpUntil([&] { return readFile(file).find("sid") != std::string::npos; }));
    std::string text = readFile(file);
    EXPECT_EQ(text.compare(0, 28, "# Netscape HTTP Cookie File\n"), 0);
    EXPECT_NE(text.find("127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1\tFALSE\t/\tFALSE\t0\tlang\ten\n"), std::string::npos) << text;

    // A new client bound to the file sends them again.
    HttpClient::getInstance()->enableCookies(file.c_str());
    echoed = perform(HttpRequest::Type::GET, server.url("/echo"));
    cookies = cookieLine(echoed.body);
    EXPECT_NE(cookies.find("sid=abc"), std::string::npos) << echoed.body;
    EXPECT_NE(cookies.find("lang=en"), std::string::npos) << echoed.body;
    HttpClient::destroyInstance();
    // No verdict: time for the last write of the file before it goes.
    nettest::pumpFor(0.2);
    std::remove(file.c_str());
    rmdir(dir);
}

// A thousand requests to a server that never answers take their host's few
// transfers at a time on one thread; each ends through its idle time-out with its failure
// at its callback, and every request goes afterwards.
TEST(HttpClient, ManyRequestsToASilentServerWaitForAFewTransfers)
{
    ge::test::SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/never";
    HttpClient* client = HttpClient::getInstance();
    client->setTimeoutForConnectMs(40);
    const size_t threadsBefore = ge::test::threadCount();
    const auto held = std::make_shared<int>(0); // one more holder per request alive
    int failures = 0;
    std::string error;
    const int kRequests = 1000;
    for (int i = 0; i < kRequests; ++i) {
        auto* request = new HttpRequest;
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(url);
        request->setResponseCallback([held, &failures, &error](HttpClient*, HttpResponse* response) {
            failures += !response->isSucceed() && response->getResponseCode() == -1;
            error = response->getErrorBuffer();
        });
        client->sendOnOwnThread(request);
        request->release();
    }
    size_t mostThreads = 0, mostTransfers = 0;
    const bool ended = pumpUntil([&] {
        mostThreads = std::max(mostThreads, ge::test::threadCount());
        mostTransfers = std::max(mostTransfers, HttpTransferQueue::instance().activeCount());
        return failures == kRequests;
    });
    client->setTimeoutForConnect(15);
    ASSERT_TRUE(ended) << failures << " of " << kRequests << " ended";
    // The transfer thread is the one more, when no request came before.
    EXPECT_LE(mostThreads, threadsBefore + 1);
    EXPECT_EQ(mostTransfers, HttpTransferQueue::kMaxPerHost);
    EXPECT_EQ(error, "timed out: nothing moved for 40 ms");
    EXPECT_EQ(held.use_count(), 1) << "requests still held";
}

// Requests past their host's transfers wait and start in the order they
// came, one as each transfer frees up; one past the waiting bound is not started and
// fails through its callback, with one line naming it and why.
TEST(HttpClient, WaitingRequestsStartInOrderAndOnePastTheBoundIsRefused)
{
    const LoopbackServer& server = LoopbackServer::instance();
    HttpTransferQueue& queue = HttpTransferQueue::instance();
    HttpClient* client = HttpClient::getInstance();
    queue.setMaxWaiting(3);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { queue.setMaxWaiting(0); });
    std::vector<Answer> answers, refused;
    auto sendHeld = [&](const std::string& gate) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/gate/" + gate), answers);
        client->sendOnOwnThread(request);
        request->release();
    };
    const size_t kTransfers = HttpTransferQueue::kMaxPerHost;
    for (size_t i = 0; i < kTransfers; ++i)
        sendHeld("busy-" + std::to_string(i));
    ASSERT_TRUE(pumpUntil([&] { return queue.activeCount() == kTransfers; }));
    const char* const waiting[] = {"waiting-first", "waiting-second", "waiting-third"};
    for (const char* gate : waiting)
        sendHeld(gate);
    EXPECT_EQ(queue.waitingCount(), 3u);

    LogCapture log;
    const std::string refusedUrl = server.url("/status/201");
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, refusedUrl, refused);
    client->sendOnOwnThread(request);
    request->release();
    ASSERT_TRUE(pumpUntil([&] { return !refused.empty(); }));
    EXPECT_FALSE(refused[0].succeeded);
    EXPECT_EQ(refused[0].code, -1);
    EXPECT_EQ(refused[0].error, "not started: 3 requests already wait for a transfer");
    EXPECT_TRUE(log.contains("HTTP: GET " + refusedUrl + " not started: 3 requests already wait for a transfer"));

    // Each transfer that frees takes the first waiting request, which then
    // holds it at the server.
    std::string arrived;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(server.get("/open/busy-" + std::to_string(i)), "open");
        ASSERT_TRUE(pumpUntil([&] {
            arrived += server.get("/log");
            return arrived.find(waiting[i]) != std::string::npos;
        })) << waiting[i];
        for (size_t later = i + 1; later < 3; ++later)
            EXPECT_EQ(arrived.find(waiting[later]), std::string::npos) << waiting[later] << " came before its turn";
        EXPECT_EQ(queue.waitingCount(), 2 - i);
    }
    for (size_t i = 3; i < kTransfers; ++i)
        server.get("/open/busy-" + std::to_string(i));
    for (const char* gate : waiting)
        server.get(std::string("/open/") + gate);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == kTransfers + 3; }));
    for (const Answer& a : answers)
        EXPECT_EQ(a.code, 200);
}
