#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/network/WebSocket.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/WebSocketClient.h"
#include "tests/game/net/GameServer.h"
#include "tests/support/LogCapture.h"
#include "tests/game/net/LuaReports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool hasReport(const std::vector<std::string>& reports, const std::string& report)
{
    for (const std::string& r : reports)
        if (r == report)
            return true;
    return false;
}

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpPacketCodec::getInstance()->setSessionValue(1);
        luareports::take();
        client()->setNetEnv(server().wsAddress(), luareports::handler("ws"));
        ASSERT_TRUE(waitFor("ws:8000"));
        ASSERT_TRUE(pumpUntil([] { return server().command("connected") == "yes"; }));
        server().command("frames");
    }
    void TearDown() override
    {
        client()->close();
        luareports::take();
    }

    static WebSocketClient* client() { return WebSocketClient::getInstance(); }
    static GameServer& server() { return GameServer::instance(); }

    // Pumps until the report arrives; keeps every report seen in _seen.
    bool waitFor(const std::string& report, double seconds = 10.0)
    {
        return pumpUntil(
            [&] {
                for (const std::string& r : luareports::take())
                    _seen.push_back(r);
                return hasReport(_seen, report);
            },
            seconds);
    }
    // Pumps until the server got count binary frames; returns them as hex.
    std::vector<std::string> framesReceived(size_t count)
    {
        std::vector<std::string> frames;
        pumpUntil([&] {
            for (const std::string& f : split(server().command("frames")))
                frames.push_back(f);
            return frames.size() >= count;
        });
        return frames;
    }

    std::vector<std::string> _seen;
};

const std::string kSession1 = "0000000000000001";

} // namespace

TEST_F(WebSocketClientTest, SendsCommandsAsBinaryFrames)
{
    LogCapture log;
    client()->send(400, "{}");
    client()->send(700, "{}"); // not on the WebSocket path
    client()->send(502, "{"); // does not parse
    client()->send(502, "{\"copyId\":\"7\"}"); // wrong type: conversion error
    client()->send(502, "{\"copyId\":7,\"team\":[1,2],\"hero\":3}");
    EXPECT_EQ(client()->queuedCommands(), 0u);
    // Commands that make no packet send nothing, and the queue goes on.
    const std::vector<std::string> frames = framesReceived(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "0000000e" + kSession1 + "0190");
    EXPECT_EQ(frames[1], "00000020" + kSession1 +
                             "01f6"
                             "00000007"
                             "0002"
                             "00000001"
                             "00000002"
                             "00000003");
    // A command sent now comes next on the ordered socket: nothing came between.
    client()->send(400, "{}");
    EXPECT_EQ(framesReceived(1), std::vector<std::string>{"0000000e" + kSession1 + "0190"});
    EXPECT_TRUE(log.contains("command 700 made no packet"));
}

TEST_F(WebSocketClientTest, SplitsVoiceIntoChunks)
{
    const unsigned char five[] = {1, 2, 3, 4, 5};
    LogCapture log;
    client()->sendVoice(five, 5);
    std::vector<std::string> frames = framesReceived(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "00000012" + kSession1 +
                             "027e"
                             "00000005");
    EXPECT_EQ(frames[1], "00000010" + kSession1 +
                             "027e"
                             "0005"
                             "0102030405");
    EXPECT_FALSE(log.contains("Voice Buffer Size"));

    const std::vector<unsigned char> recording(4000, 0xAB);
    client()->sendVoice(recording.data(), 4000);
    frames = framesReceived(4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "00000012" + kSession1 +
                             "027e"
                             "00000fa0");
    const size_t chunkSizes[] = {1984, 1984, 32};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i + 1].size(), (16 + chunkSizes[i]) * 2) << i;
        EXPECT_EQ(frames[i + 1].substr(0, 8), "00000010") << i;
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>({"Send 0 Voice Buffer Size:1984", "Send 1 Voice Buffer Size:1984",
                                                     "Send 2 Voice Buffer Size:32"}));

    client()->sendVoice(nullptr, 0);
    frames = framesReceived(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], "00000010" + kSession1 +
                             "027e"
                             "0000");
}

TEST_F(WebSocketClientTest, HandsDecodedFramesToTheHandler)
{
    EXPECT_EQ(server().command("push " + frameHex({{4996, "\x01"}, {4999, std::string("\x00\x00\x00\x00\x05", 5)}})),
              "ok");
    EXPECT_TRUE(waitFor("ws:4996={\"state\":1}\\n;4999={\"serverTime\":5,\"state\":0}\\n"));

    EXPECT_EQ(server().command("push 0102"), "ok");
    EXPECT_TRUE(waitFor("ws:8003"));
    EXPECT_EQ(server().command("pushtext hello"), "ok");
    EXPECT_TRUE(waitFor("ws:8005"));

    // The largest frame allowed is decoded (and fails: it is no frame);
    // one byte more is refused.
    EXPECT_EQ(server().command("push " + std::string(409600 * 2, '0')), "ok");
    _seen.clear();
    EXPECT_TRUE(waitFor("ws:8003"));
    EXPECT_EQ(server().command("push " + std::string(409601 * 2, '0')), "ok");
    EXPECT_TRUE(pumpUntil([&] {
        for (const std::string& r : luareports::take())
            _seen.push_back(r);
        return hasReport(_seen, "ws:8005");
    }));
    EXPECT_FALSE(hasReport(_seen, "ws:8004"));
}

TEST_F(WebSocketClientTest, DecodesOneFramePerTick)
{
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    // With the client's tick paused both frames wait in the receive queue.
    scheduler->pauseTarget(client());
    EXPECT_EQ(server().command("push " + frameHex({{4996, "\x01"}})), "ok");
    EXPECT_EQ(server().command("push " + frameHex({{4996, "\x02"}})), "ok");
    ASSERT_TRUE(pumpUntil([] { return client()->queuedFrames() == 2; }));
    EXPECT_TRUE(luareports::take().empty());
    scheduler->resumeTarget(client());
    scheduler->update(0.01f);
    EXPECT_EQ(luareports::take(), std::vector<std::string>({"ws:4996={\"state\":1}\\n"}));
    scheduler->update(0.01f);
    EXPECT_EQ(luareports::take(), std::vector<std::string>({"ws:4996={\"state\":2}\\n"}));
}

TEST_F(WebSocketClientTest, ServerCloseEndsTheConnection)
{
    EXPECT_EQ(server().command("close"), "ok");
    EXPECT_TRUE(waitFor("ws:8006"));
    EXPECT_FALSE(client()->hasSocket());
}

// A server that breaks the protocol at the end of a frame that fills the
// socket library's receive buffer, with more behind it: the game hears an
// error and the close, and the server gets the breach's code (1007).
TEST_F(WebSocketClientTest, ServerBreachInALongFrameEndsWithItsCode)
{
    server().command("closes");
    EXPECT_EQ(server().command("breach"), "ok");
    EXPECT_TRUE(waitFor("ws:8006"));
    EXPECT_TRUE(hasReport(_seen, "ws:8004"));
    EXPECT_FALSE(client()->hasSocket());
    std::string closes;
    EXPECT_TRUE(pumpUntil([&] { return !(closes = server().command("closes")).empty(); }));
    EXPECT_EQ(closes, "03ef");
}

// A frame that holds nothing, empty fragments for ever, passes the frame
// limit as counted at the socket: the game hears 8005, then the close (8006),
// and the server gets 1009, having got out no more than twice the limit, its
// allowance at the socket and what may come after the close.
TEST_F(WebSocketClientTest, EmptyFragmentsPassTheFrameLimitAtTheSocket)
{
    server().command("closes");
    EXPECT_EQ(server().command("emptyfragments"), "ok");
    EXPECT_TRUE(waitFor("ws:8006"));
    EXPECT_TRUE(hasReport(_seen, "ws:8005"));
    EXPECT_FALSE(hasReport(_seen, "ws:8004"));
    EXPECT_FALSE(client()->hasSocket());
    std::string closes;
    EXPECT_TRUE(pumpUntil([&] { return !(closes = server().command("closes")).empty(); }));
    EXPECT_EQ(closes, "03f1");
    std::string sent;
    EXPECT_TRUE(pumpUntil([&] { return (sent = server().command("sent")) != "-1"; }));
    // What the kernels hold between: the client's largest receive buffer
    // and the server's send buffer of 64 KiB, doubled by the kernel.
    std::ifstream sizes("/proc/sys/net/ipv4/tcp_rmem");
    std::int64_t least = 0, initial = 0, largest = 0;
    sizes >> least >> initial >> largest;
    const std::size_t limit = 409600;
    EXPECT_LE(std::stoll(sent), std::int64_t(ge::network::WebSocket::socketAllowance(limit) + limit + 65536 +
                                             ge::network::WebSocket::kMaxBytesAfterClose) +
                                    largest + 2 * (64 << 10));
}

TEST_F(WebSocketClientTest, CloseReportsAtOnceAndKeepsLaterCommandsForTheNextSocket)
{
    client()->close();
    EXPECT_EQ(luareports::take(), std::vector<std::string>({"ws:8006"}));
    EXPECT_FALSE(client()->hasSocket());
    client()->close();
    EXPECT_TRUE(luareports::take().empty());

    // Without a socket the command waits (and the send reports 8006).
    client()->send(400, "{}");
    EXPECT_EQ(luareports::take(), std::vector<std::string>({"ws:8006"}));
    EXPECT_EQ(client()->queuedCommands(), 1u);

    // Sent while connecting, it goes out once the socket is open.
    client()->connectAgain();
    EXPECT_EQ(client()->queuedCommands(), 1u);
    EXPECT_TRUE(waitFor("ws:8000"));
    const std::vector<std::string> frames = framesReceived(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "0000000e" + kSession1 + "0190");
}

TEST_F(WebSocketClientTest, CommandSentFromTheCloseReportGoesOutOnTheNextSocket)
{
    // The scripts reconnect and log in again when told the socket closed.
    // Shared: the hook outlives this test (the tear-down's close reports to it too).
    auto reconnected = std::make_shared<bool>(false);
    const int relogin = luareports::hookedHandler("relogin", [reconnected](const std::string& report) {
        if (report != "relogin:8006" || *reconnected)
            return;
        *reconnected = true;
        client()->connectAgain();
        client()->send(400, "{}");
    });
    client()->setNetEnv(server().wsAddress(), relogin);
    ASSERT_TRUE(waitFor("relogin:8000"));
    ASSERT_TRUE(pumpUntil([] { return server().command("connected") == "yes"; }));
    server().command("frames");
    _seen.clear();

    EXPECT_EQ(server().command("close"), "ok");
    ASSERT_TRUE(waitFor("relogin:8006"));
    EXPECT_TRUE(*reconnected);
    // Waiting for the new socket, or already on its way: the socket's thread
    // may open it before its open report reaches this thread.
    EXPECT_LE(client()->queuedCommands(), 1u);
    _seen.clear();
    ASSERT_TRUE(waitFor("relogin:8000"));
    const std::vector<std::string> frames = framesReceived(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "0000000e" + kSession1 + "0190");
}

TEST_F(WebSocketClientTest, VoiceBytesSentWithAnotherIdAreReadAsText)
{
    // Not terminated by the caller: the item's own zero byte ends the text.
    const std::string text = "{}                      ";
    std::vector<unsigned char> bytes(text.begin(), text.end());
    client()->sendVoice(bytes.data(), static_cast<int>(bytes.size()), 400);
    const std::vector<std::string> frames = framesReceived(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "0000000e" + kSession1 + "0190");
}

TEST_F(WebSocketClientTest, ReplacingTheAddressClosesTheOldSocketOnly)
{
    const int second = luareports::handler("second");
    client()->setNetEnv(server().wsAddress(), second);
    // The old socket's close is reported before the new handler takes over.
    EXPECT_TRUE(hasReport(luareports::take(), "ws:8006"));
    _seen.clear();
    EXPECT_TRUE(waitFor("second:8000"));
    EXPECT_TRUE(client()->hasSocket());
    // Nothing marks the end of what could close it; a correct client passes
    // however short this turns out under load.
    pumpFor(0.2);
    EXPECT_FALSE(hasReport(luareports::take(), "second:8006"));
}

TEST(WebSocketClientRefused, ReportsFailureThenClose)
{
    luareports::take();
    // Nothing listens on port 1.
    WebSocketClient* client = WebSocketClient::getInstance();
    client->setNetEnv("127.0.0.1:1/ws", luareports::handler("refused"));
    std::vector<std::string> seen;
    EXPECT_TRUE(pumpUntil([&] {
        for (const std::string& r : luareports::take())
            seen.push_back(r);
        return hasReport(seen, "refused:8006");
    }));
    EXPECT_TRUE(hasReport(seen, "refused:8002"));
    EXPECT_FALSE(client->hasSocket());
}

TEST(WebSocketClientRefused, AddressTooLongForTheHandshakeReportsFailureThenClose)
{
    luareports::take();
    WebSocketClient* client = WebSocketClient::getInstance();
    client->setNetEnv(std::string(300, 'h') + "/ws", luareports::handler("long"));
    std::vector<std::string> seen;
    EXPECT_TRUE(pumpUntil([&] {
        for (const std::string& r : luareports::take())
            seen.push_back(r);
        return hasReport(seen, "long:8006");
    }));
    EXPECT_EQ(seen, std::vector<std::string>({"long:8002", "long:8006"}));
    EXPECT_FALSE(client->hasSocket());
}

// A server that takes the handshake and never answers it: the library gives
// up after a few seconds, and the scripts hear of a failed connection.
TEST(WebSocketClientSilentServer, HandshakeNeverAnsweredReportsFailureThenClose)
{
    luareports::take();
    WebSocketClient* client = WebSocketClient::getInstance();
    const std::string address = "127.0.0.1:" + std::to_string(GameServer::instance().port()) + "/silent";
    client->setNetEnv(address, luareports::handler("silent"));
    std::vector<std::string> seen;
    EXPECT_TRUE(pumpUntil(
        [&] {
            for (const std::string& r : luareports::take())
                seen.push_back(r);
            return hasReport(seen, "silent:8006");
        },
        60.0));
    EXPECT_EQ(seen, std::vector<std::string>({"silent:8002", "silent:8006"}));
    EXPECT_FALSE(client->hasSocket());
}

// The re-login pattern: the handler connects again when told of a close,
// also of a close that connectAgain itself made.
TEST(WebSocketClientReconnect, ReconnectInsideTheCloseReportKeepsOneConnection)
{
    luareports::take();
    WebSocketClient* client = WebSocketClient::getInstance();
    GameServer& server = GameServer::instance();
    client->close();
    ASSERT_TRUE(pumpUntil([&] { return split(server.command("counts"))[1] == "0"; }));
    const int acceptedBefore = std::stoi(split(server.command("counts"))[0]);
    struct Tally {
        int opens = 0;
        int closes = 0;
        bool active = true;
    };
    // Shared: the hook outlives this test (later closes report to it too).
    auto tally = std::make_shared<Tally>();
    const int handler = luareports::hookedHandler("relogin", [tally](const std::string& report) {
        if (!tally->active)
            return;
        if (report == "relogin:8000" && ++tally->opens <= 20)
            WebSocketClient::getInstance()->connectAgain();
        else if (report == "relogin:8006") {
            ++tally->closes;
            WebSocketClient::getInstance()->connectAgain();
        }
    });
    client->setNetEnv(server.wsAddress(), handler);
    // Every socket made reached the server and was closed; one stays. An
    // open more would be a connection more.
    ASSERT_TRUE(pumpUntil([&] { return tally->opens == 21 && tally->closes == 20; }));
    EXPECT_TRUE(pumpUntil([&] { return split(server.command("counts"))[1] == "1"; }));
    EXPECT_EQ(std::stoi(split(server.command("counts"))[0]) - acceptedBefore, 21) << "connections the server took";
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(tally->opens, 21);
    EXPECT_EQ(tally->closes, 20);
    EXPECT_TRUE(client->hasSocket());

    // setNetEnv has the same shape: the handler's reconnect is the one connection.
    client->setNetEnv(server.wsAddress(), handler);
    ASSERT_TRUE(pumpUntil([&] { return tally->opens == 22 && tally->closes == 21; }));
    EXPECT_TRUE(pumpUntil([&] { return split(server.command("counts"))[1] == "1"; }));
    EXPECT_EQ(std::stoi(split(server.command("counts"))[0]) - acceptedBefore, 22);
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(tally->opens, 22);
    EXPECT_EQ(tally->closes, 21);
    tally->active = false;
    client->close();
    luareports::take();
}

TEST_F(WebSocketClientTest, ReceiveQueueIsBoundedInBytes)
{
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    scheduler->pauseTarget(client());
    // Ten of the largest frames fit under the bound, and each is decoded in turn.
    EXPECT_EQ(server().command("flood 10 409600"), "ok");
    ASSERT_TRUE(pumpUntil([] { return client()->queuedFrames() == 10; }));
    EXPECT_TRUE(luareports::take().empty());
    scheduler->resumeTarget(client());
    std::vector<std::string> seen;
    ASSERT_TRUE(pumpUntil([&] {
        for (const std::string& r : luareports::take())
            seen.push_back(r);
        return seen.size() >= 10;
    }));
    EXPECT_EQ(seen, std::vector<std::string>(10, "ws:8003")) << "zero frames hold no packet";
}

// A burst far above the bound while the frames are not decoded: the socket
// stops reading at the bound, and once decoding goes on every frame arrives,
// in order, on the same connection. Decoding goes on when its tick resumes,
// and also when a script removed every timer meanwhile: paused at the bound,
// the socket brings no new frame that would schedule the tick again.
TEST_F(WebSocketClientTest, BurstAboveTheBoundWaitsAndArrivesWhole)
{
    for (const std::string way : {"resume", "unscheduleAll"}) {
        SCOPED_TRACE(way);
        constexpr size_t kBound = 32 * 1024;
        constexpr int kFrames = 2000; // 17 bytes each, 81 with the queue's overhead: five times the bound
        constexpr size_t kCost = 17 + WebSocketClient::kQueuedFrameOverhead;
        ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
        client()->setMaxQueuedBytes(kBound);
        scheduler->pauseTarget(client());
        ASSERT_EQ(server().command("floodseq " + std::to_string(kFrames)), "ok");
        // The main thread takes what the socket hands over, and decodes nothing.
        ASSERT_TRUE(pumpUntil([] { return client()->queuedBytes() >= kBound || !client()->hasSocket(); }));
        ASSERT_TRUE(client()->hasSocket());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(drainMainThread());
            EXPECT_LE(client()->queuedBytes(), kBound + 2 * kCost);
        }
        EXPECT_LT(client()->queuedFrames(), static_cast<size_t>(kFrames));

        if (way == "resume")
            scheduler->resumeTarget(client());
        else
            scheduler->unscheduleAll();
        std::vector<std::string> seen;
        ASSERT_TRUE(pumpUntil([&] {
            for (int i = 0; i < 100; ++i)
                scheduler->update(0.01f);
            for (const std::string& r : luareports::take())
                seen.push_back(r);
            return seen.size() >= static_cast<size_t>(kFrames) || !client()->hasSocket();
        }));
        client()->setMaxQueuedBytes(WebSocketClient::kMaxQueuedBytes);
        ASSERT_EQ(seen.size(), static_cast<size_t>(kFrames));
        for (int n = 0; n < kFrames; ++n)
            ASSERT_EQ(seen[n], "ws:4999={\"serverTime\":" + std::to_string(n) + ",\"state\":0}\\n") << n;
        EXPECT_TRUE(client()->hasSocket());
    }
}
