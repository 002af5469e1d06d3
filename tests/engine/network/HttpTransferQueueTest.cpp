// How the transfer queue shares its transfers: by host, with a total, and
// with deadlines that count from the send. Its clock is stepped by the tests.
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/host/net/HttpTransferQueue.h"

#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TrickleServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using ge::host::HttpTransferQueue;
using ge::network::HttpClient;
using ge::network::HttpRequest;
using ge::network::HttpResponse;
using nettest::LoopbackServer;
using nettest::pumpUntil;
using std::chrono::milliseconds;

namespace {

struct QueueReply {
    std::string url;
    int64_t code = 0;
    std::string body;
    std::string error;
};

enum class SendPath {
    OWN_THREAD,
    QUEUED
};

// Sends a GET on the path; its answer is appended to the list.
void sendGetOn(SendPath path, const std::string& url, std::vector<QueueReply>& answers, int timeoutSeconds = 0)
{
    auto* request = new HttpRequest;
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(url);
    request->setTimeout(timeoutSeconds);
    request->setResponseCallback([&answers, url](HttpClient*, HttpResponse* response) {
        const std::vector<char>& body = *response->getResponseData();
        answers.push_back(
            {url, response->getResponseCode(), std::string(body.begin(), body.end()), response->getErrorBuffer()});
    });
    if (path == SendPath::OWN_THREAD)
        HttpClient::getInstance()->sendOnOwnThread(request);
    else
        HttpClient::getInstance()->send(request);
    request->release();
}

bool heard(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

// Eight requests to a server that trickles take its host's transfers; others
// of its requests wait, but requests to another host, on either path, are
// answered while the trickle goes on.
TEST(HttpTransferQueue, ATrickleDelaysOnlyItsOwnHost)
{
    HttpTransferQueue& queue = HttpTransferQueue::instance();
    std::vector<QueueReply> trickled, others;
    {
        ge::test::TrickleServer trickle;
        ASSERT_NE(trickle.port(), 0);
        for (int i = 0; i < 8; ++i)
            sendGetOn(SendPath::OWN_THREAD, trickle.url("/trickle-" + std::to_string(i)), trickled);
        ASSERT_TRUE(pumpUntil([&] { return trickle.requests().size() == HttpTransferQueue::kMaxPerHost; }));
        EXPECT_EQ(queue.waitingCount(), 8 - HttpTransferQueue::kMaxPerHost);

        const LoopbackServer& server = LoopbackServer::instance();
        sendGetOn(SendPath::OWN_THREAD, server.url("/status/200"), others);
        sendGetOn(SendPath::QUEUED, server.url("/status/201"), others);
        ASSERT_TRUE(pumpUntil([&] { return others.size() == 2; }));
        std::sort(others.begin(), others.end(),
                  [](const QueueReply& a, const QueueReply& b) { return a.code < b.code; });
        EXPECT_EQ(others[0].code, 200);
        EXPECT_EQ(others[1].code, 201);
        EXPECT_TRUE(trickled.empty());
        EXPECT_EQ(trickle.requests().size(), HttpTransferQueue::kMaxPerHost);
        // The trickle requests start in the order they were sent.
        const std::vector<std::string> seen = trickle.requests();
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], "GET /trickle-" + std::to_string(i) + " HTTP/1.1");
    }
    // The server went: every trickle fails, the waiting ones too.
    ASSERT_TRUE(pumpUntil([&] { return trickled.size() == 8; }));
    for (const QueueReply& a : trickled)
        EXPECT_EQ(a.code, -1) << a.url;
}

// Hosts that never answer fill the total but not more; the rest waits.
TEST(HttpTransferQueue, TheTransfersOfAllHostsAreBounded)
{
    HttpTransferQueue& queue = HttpTransferQueue::instance();
    const size_t kHosts = HttpTransferQueue::kMaxTransfers / HttpTransferQueue::kMaxPerHost + 1;
    std::vector<std::unique_ptr<ge::test::SilentServer>> silent;
    std::vector<QueueReply> answers;
    for (size_t host = 0; host < kHosts; ++host) {
        silent.push_back(std::make_unique<ge::test::SilentServer>());
        ASSERT_NE(silent.back()->port(), 0);
        for (size_t i = 0; i < HttpTransferQueue::kMaxPerHost; ++i)
            sendGetOn(SendPath::OWN_THREAD, "http://127.0.0.1:" + std::to_string(silent.back()->port()) + "/", answers);
    }
    const size_t sent = kHosts * HttpTransferQueue::kMaxPerHost;
    ASSERT_TRUE(pumpUntil([&] { return queue.activeCount() == HttpTransferQueue::kMaxTransfers; }));
    EXPECT_EQ(queue.waitingCount(), sent - HttpTransferQueue::kMaxTransfers);
    // Their idle time-out ends them, then the ones that waited.
    ASSERT_TRUE(pumpUntil([&] {
        queue.advanceClock(std::chrono::seconds(15));
        return answers.size() == sent;
    }));
    for (const QueueReply& a : answers)
        EXPECT_EQ(a.error, "timed out: nothing moved for 15000 ms");
}

// A request's own time-out counts from its send: one that waits for its
// host, or behind its client's earlier queued request, fails when it runs
// out and is never sent.
TEST(HttpTransferQueue, ADeadlineCountsTheWaitAndEndsARequestNeverSent)
{
    HttpTransferQueue& queue = HttpTransferQueue::instance();
    const LoopbackServer& server = LoopbackServer::instance();
    queue.holdClock(true);
    const std::shared_ptr<void> release(nullptr, [&](void*) { queue.holdClock(false); });
    for (SendPath path : {SendPath::OWN_THREAD, SendPath::QUEUED}) {
        SCOPED_TRACE(path == SendPath::OWN_THREAD ? "own thread" : "queued");
        std::vector<QueueReply> fillers, timed;
        auto trickleServer = std::make_unique<ge::test::TrickleServer>();
        ge::test::TrickleServer& trickle = *trickleServer;
        ASSERT_NE(trickle.port(), 0);
        // Own thread: the trickle's host is full and one more waits for it.
        // Queued: the client's first queued request trickles.
        const size_t held = path == SendPath::OWN_THREAD ? HttpTransferQueue::kMaxPerHost + 1 : 1;
        for (size_t i = 0; i < held; ++i)
            sendGetOn(path, trickle.url("/fill-" + std::to_string(i)), fillers);
        ASSERT_TRUE(
            pumpUntil([&] { return trickle.requests().size() == std::min(held, HttpTransferQueue::kMaxPerHost); }));
        server.get("/log");
        const std::string timedUrl =
            path == SendPath::OWN_THREAD ? trickle.url("/deadline") : server.url("/status/202?deadline");
        sendGetOn(path, timedUrl, timed, 2);
        // Behind it, in its host's or its client's line.
        const std::string lastUrl = path == SendPath::OWN_THREAD ? trickle.url("/last") : server.url("/status/203");
        sendGetOn(path, lastUrl, fillers);

        queue.advanceClock(milliseconds(1999));
        ASSERT_TRUE(nettest::drainMainThread());
        EXPECT_TRUE(timed.empty());
        queue.advanceClock(milliseconds(1));
        ASSERT_TRUE(pumpUntil([&] { return !timed.empty(); }));
        EXPECT_EQ(timed[0].code, -1);
        EXPECT_EQ(timed[0].error, "timed out: no whole answer within 2000 ms");

        // The requests it waited behind end; the one behind it goes, and it never did.
        trickle.dropConnections();
        if (path == SendPath::OWN_THREAD) {
            ASSERT_TRUE(pumpUntil([&] { return heard(trickle.requests(), "GET /last "); }));
            EXPECT_FALSE(heard(trickle.requests(), "/deadline"));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return fillers.size() == 2; }));
            EXPECT_EQ(fillers[1].code, 203);
            const std::string log = server.get("/log");
            EXPECT_NE(log.find("GET /status/203"), std::string::npos) << log;
            EXPECT_EQ(log.find("deadline"), std::string::npos) << log;
        }
        EXPECT_EQ(timed.size(), 1u);
        // The server goes: what still trickles from it fails.
        trickleServer.reset();
        ASSERT_TRUE(pumpUntil([&] { return fillers.size() == held + 1; }));
    }
}
