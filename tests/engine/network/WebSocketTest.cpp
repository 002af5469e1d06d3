#include "engine/network/WebSocket.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"
#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ge::network::WebSocket;
using nettest::pumpUntil;

namespace {

struct Received {
    std::string bytes;
    bool binary;
    bool nulTerminated;
};

struct TooLarge {
    std::size_t length;
    bool binary;
};

// Records what the socket reports, in order, as the main thread sees it.
class RecordingDelegate : public WebSocket::Delegate {
public:
    int opens = 0;
    int closes = 0;
    std::vector<WebSocket::ErrorCode> errors;
    std::vector<Received> messages;
    std::vector<TooLarge> tooLarge;
    std::vector<std::string> events;

    void onOpen(WebSocket*) override
    {
        ++opens;
        events.push_back("open");
    }
    void onMessage(WebSocket*, const WebSocket::Data& data) override
    {
        // Copied as any delegate would: the bytes are always there.
        messages.push_back(Received{std::string(data.bytes, static_cast<size_t>(data.len)), data.isBinary,
                                    !data.isBinary && data.bytes[data.len] == '\0'});
        events.push_back("message");
    }
    // What the network thread had turned when a message was too large and
    // when the close came; a text sent from the too-large report when set.
    unsigned turnsAtTooLarge = 0;
    unsigned turnsAtClose = 0;
    unsigned requestsAtTooLarge = 0;
    unsigned requestsAtClose = 0;
    std::string sendOnTooLarge;

    void onMessageTooLarge(WebSocket* ws, std::size_t length, bool isBinary) override
    {
        tooLarge.push_back(TooLarge{length, isBinary});
        events.push_back("too large");
        turnsAtTooLarge = ws->getServiceTurns();
        requestsAtTooLarge = ws->getWritableRequests();
        if (!sendOnTooLarge.empty())
            ws->send(sendOnTooLarge);
    }
    void onClose(WebSocket* ws) override
    {
        ++closes;
        events.push_back("close");
        turnsAtClose = ws->getServiceTurns();
        requestsAtClose = ws->getWritableRequests();
    }
    void onError(WebSocket*, const WebSocket::ErrorCode& error) override
    {
        errors.push_back(error);
        events.push_back("error");
    }
};

// Waits, without turning the main thread (so that nothing is taken from the
// socket), for the socket's own thread to bring the condition about.
bool awaitNetworkThread(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs, in one turn of the main thread, all that a socket's thread handed
// over before it ended: after a close or a destruction (which wait for the
// thread) nothing can come later.
void runWhatWasHandedOver()
{
    ge::Director::getInstance()->getScheduler()->update(0.01f);
}

// The server's text of that many bytes: the alphabet over and over.
std::string letters(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += static_cast<char>('a' + text.size() % 26);
    return text;
}

// Varied letters: their compressed size grows with their count.
std::string scrambled(size_t size, unsigned seed)
{
    std::string text(size, 'a');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

// Messages' payloads as a permessage-deflate sender makes them: raw deflate
// on one stream, each message flushed, without the 00 00 ff ff that ends the
// flush.
std::vector<std::string> deflatePayloads(const std::vector<std::string>& messages, int windowBits = 15)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::string> payloads;
    for (const std::string& data : messages) {
        std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_SYNC_FLUSH);
        out.resize(out.size() - stream.avail_out - 4);
        payloads.push_back(out);
    }
    deflateEnd(&stream);
    return payloads;
}

// A message's payload from a sender that closed its stream: raw deflate
// ending in a final block.
std::string finishedPayload(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// The server's binary content of that many bytes.
std::string content(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes)
        text += std::string{digits[byte >> 4], digits[byte & 15]};
    return text;
}

class WebSocketTest : public ::testing::Test {
protected:
    RecordingDelegate delegate;
    std::unique_ptr<WebSocket> socket;

    void open(const std::vector<std::string>* protocols = nullptr, std::size_t maxMessageSize = 0,
              const std::string& path = "/ws")
    {
        socket.reset(new WebSocket);
        if (maxMessageSize)
            socket->setMaxMessageSize(maxMessageSize);
        ASSERT_TRUE(socket->init(delegate, nettest::LoopbackServer::instance().wsUrl(path), protocols));
        ASSERT_TRUE(pumpUntil([&] { return delegate.opens == 1; }));
        ASSERT_EQ(socket->getReadyState(), WebSocket::State::OPEN);
    }

    // Sends a text command and waits for the next message.
    Received ask(const std::string& command)
    {
        size_t before = delegate.messages.size();
        socket->send(command);
        EXPECT_TRUE(pumpUntil([&] { return delegate.messages.size() > before; }));
        return delegate.messages.size() > before ? delegate.messages.back() : Received{};
    }

    // A failed connection said why in one line, and its close frame reached
    // the server with the code expected (as hex, "03ea").
    static void expectOneLineAndCloseCode(const LogCapture& log, const char* reason, const std::string& closeFrame)
    {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.find("WebSocket: closing") != std::string::npos)
                lines.push_back(line);
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty())
            EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
        const std::string serverLog = nettest::LoopbackServer::instance().get("/log");
        const std::size_t at = serverLog.find("ws close ");
        EXPECT_EQ(at == std::string::npos ? "" : serverLog.substr(at + 9, 4), closeFrame) << serverLog;
    }

    void TearDown() override
    {
        if (socket)
            socket->close();
    }
};

} // namespace

TEST(WebSocketUrl, PartsOfTheUrl)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        bool secure;
    } cases[] = {
        {"ws://h:8080/chat", "h", 8080, "/chat", false},
        {"ws://h", "h", 80, "/", false},
        {"wss://h/a/b", "h", 443, "/a/b", true},
        {"wss://h:9443", "h", 9443, "/", true},
        // A ':' inside the path is not a port separator.
        {"ws://h/a:b", "h", 80, "/a:b", false},
        {"ws://[::1]:9000/x?y=1", "::1", 9000, "/x?y=1", false},
        {"ws://h:/p", "h", 0, "/p", false},
    };
    for (const Case& c : cases) {
        WebSocket::Url url = WebSocket::parseUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.secure, c.secure) << c.url;
    }
}

TEST_F(WebSocketTest, TextAndBinaryMessagesRoundTrip)
{
    open();
    Received text = ask("hello");
    EXPECT_EQ(text.bytes, "hello");
    EXPECT_FALSE(text.binary);
    EXPECT_TRUE(text.nulTerminated);

    const unsigned char bytes[] = {0, 1, 2, 0xff, 0, 7};
    socket->send(bytes, sizeof bytes);
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 2; }));
    EXPECT_TRUE(delegate.messages[1].binary);
    EXPECT_EQ(delegate.messages[1].bytes, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

    // An empty binary message is one binary frame with no payload.
    socket->send(bytes, 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 3; }));
    EXPECT_TRUE(delegate.messages[2].binary);
    EXPECT_EQ(delegate.messages[2].bytes, "");
    EXPECT_TRUE(delegate.errors.empty());
}

TEST_F(WebSocketTest, LongMessageGoesOutInFragmentsAndArrivesWhole)
{
    open();
    std::vector<unsigned char> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 31);
    socket->send(big.data(), static_cast<unsigned>(big.size()));
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 1; }));
    EXPECT_EQ(delegate.messages[0].bytes, std::string(big.begin(), big.end()));

    // opcode, final flag, length of every frame the server saw.
    EXPECT_EQ(ask("cmd:frames").bytes, "2,0,65536;0,1,4464");

    // 3 x 65536 + 1: binary, two continuations and a final continuation.
    std::vector<unsigned char> bigger(3 * 65536 + 1, 'x');
    socket->send(bigger.data(), static_cast<unsigned>(bigger.size()));
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 3; }));
    EXPECT_EQ(delegate.messages[2].bytes.size(), bigger.size());
    EXPECT_EQ(ask("cmd:frames").bytes, "2,0,65536;0,0,65536;0,0,65536;0,1,1");
}

TEST_F(WebSocketTest, MessagesKeepTheirOrder)
{
    open();
    for (int i = 0; i < 20; ++i)
        socket->send("m" + std::to_string(i));
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(delegate.messages[i].bytes, "m" + std::to_string(i));
}

TEST_F(WebSocketTest, OversizeMessageIsRefusedAndTheConnectionStays)
{
    open(nullptr, 409600);
    EXPECT_EQ(socket->getMaxMessageSize(), 409600u);
    // Above the limit the delegate learns of the message by its length only,
    // through its own report: no message without bytes reaches onMessage.
    socket->send("cmd:big 409601");
    ASSERT_TRUE(pumpUntil([&] { return delegate.tooLarge.size() == 1; }));
    EXPECT_EQ(delegate.tooLarge[0].length, 409601u);
    EXPECT_TRUE(delegate.tooLarge[0].binary);

    // Gathered from fragments the limit holds the same way: told as it
    // passes the limit, with the bytes that had come by then.
    socket->send("cmd:bigfrag 500000");
    ASSERT_TRUE(pumpUntil([&] { return delegate.tooLarge.size() == 2; }));
    EXPECT_GT(delegate.tooLarge[1].length, 409600u);
    EXPECT_LE(delegate.tooLarge[1].length, 500000u);
    // Twice the limit, the most a message may go on to, is dropped too.
    socket->send("cmd:big 819200");
    ASSERT_TRUE(pumpUntil([&] { return delegate.tooLarge.size() == 3; }));
    EXPECT_TRUE(delegate.errors.empty());
    EXPECT_TRUE(delegate.messages.empty());

    Received atLimit = ask("cmd:big 409600");
    EXPECT_EQ(atLimit.bytes.size(), 409600u);
    EXPECT_TRUE(atLimit.binary);
    EXPECT_EQ(ask("still there").bytes, "still there");
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::OPEN);
}

TEST_F(WebSocketTest, TheLimitIsTheSocketsOwn)
{
    // The game's frame limit is not every socket's: by default a larger message arrives whole.
    open();
    EXPECT_EQ(socket->getMaxMessageSize(), WebSocket::kDefaultMaxMessageSize);
    Received big = ask("cmd:bigfrag 500000");
    EXPECT_EQ(big.bytes.size(), 500000u);
    EXPECT_TRUE(delegate.tooLarge.empty());
}

// A server that compresses only its larger messages sends the others as
// plain frames once permessage-deflate is agreed: each is a whole message.
TEST_F(WebSocketTest, UncompressedFrameAfterDeflateIsOneMessage)
{
    open(nullptr, 0, "/ws-deflate");
    EXPECT_EQ(ask("compressed both ways").bytes, "compressed both ways");
    socket->send("cmd:send 201 100 text");
    socket->send("cmd:plain END");
    socket->send("cmd:send 1 5 text");
    socket->send("last");
    ASSERT_TRUE(pumpUntil([&] { return !delegate.messages.empty() && delegate.messages.back().bytes == "last"; }));
    ASSERT_EQ(delegate.messages.size(), 1u + 201 + 1 + 1 + 1);
    for (size_t i = 1; i <= 201; ++i)
        EXPECT_EQ(delegate.messages[i].bytes, letters(100)) << i;
    EXPECT_EQ(delegate.messages[202].bytes, "END");
    EXPECT_TRUE(delegate.messages[202].nulTerminated);
    EXPECT_EQ(delegate.messages[203].bytes, letters(5));
    // Uncompressed fragments make one message too.
    EXPECT_EQ(ask("cmd:bigfrag 500000").bytes.size(), 500000u);
    EXPECT_EQ(ask("still compressed").bytes, "still compressed");
    EXPECT_TRUE(delegate.errors.empty());
}

// A server faster than the main thread: the socket stops reading once the
// messages waiting for the main thread pass its bound, and loses none.
TEST_F(WebSocketTest, WaitingMessagesAreBoundedAndNoneIsLost)
{
    constexpr std::size_t kBound = 64 * 1024, kSize = 16 * 1024;
    for (const char* path : {"/ws", "/ws-deflate"}) {
        SCOPED_TRACE(path);
        delegate = RecordingDelegate();
        open(nullptr, 0, path);
        socket->setMaxQueuedBytes(kBound);
        socket->send("cmd:send 200 16384 bytes");
        // No frame runs: nothing is taken from the socket's queue.
        ASSERT_TRUE(awaitNetworkThread([&] { return socket->getQueuedBytes() >= kBound; }));
        EXPECT_LE(socket->getQueuedBytes(), kBound + kSize);
        // The thread takes more turns, at least one for each message it
        // writes, with the server's bytes still coming: a reader that does not
        // stop reads on in them.
        const unsigned turns = socket->getServiceTurns();
        for (int i = 0; i < 3; ++i)
            socket->send("wake");
        ASSERT_TRUE(awaitNetworkThread([&] { return socket->getServiceTurns() >= turns + 3; }));
        EXPECT_LE(socket->getQueuedBytes(), kBound + kSize);

        ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 203; }));
        for (size_t i = 0; i < 200; ++i)
            EXPECT_EQ(delegate.messages[i].bytes.size(), kSize);
        EXPECT_EQ(delegate.messages[0].bytes, delegate.messages[199].bytes);
        EXPECT_EQ(delegate.messages[202].bytes, "wake");
        EXPECT_EQ(ask("after").bytes, "after");
        EXPECT_EQ(socket->getQueuedBytes(), 0u);
        EXPECT_TRUE(delegate.errors.empty());
        socket->close();
    }
}

// Empty messages cost their place in the queue: a flood of them stops the
// reading at the bound as larger ones do, and all of them arrive.
TEST_F(WebSocketTest, EmptyMessagesCountAgainstTheBound)
{
    constexpr std::size_t kBound = 64 * WebSocket::kQueuedMessageOverhead;
    open();
    socket->setMaxQueuedBytes(kBound);
    socket->send("cmd:send 2000 0 bytes");
    ASSERT_TRUE(awaitNetworkThread([&] { return socket->getQueuedBytes() >= kBound; }));
    const unsigned turns = socket->getServiceTurns();
    for (int i = 0; i < 3; ++i)
        socket->send("wake");
    ASSERT_TRUE(awaitNetworkThread([&] { return socket->getServiceTurns() >= turns + 3; }));
    EXPECT_LE(socket->getQueuedBytes(), kBound + WebSocket::kQueuedMessageOverhead);
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 2003; }));
    EXPECT_EQ(delegate.messages[1999].bytes, "");
    EXPECT_EQ(delegate.messages[2002].bytes, "wake");
    EXPECT_EQ(socket->getQueuedBytes(), 0u);
}

// The largest messages a game receives arrive whole under the defaults,
// compressed or not: a 12 MB binary message and a burst of 200 texts of 64 KB.
TEST_F(WebSocketTest, LargeMessagesAndBurstsArriveWholeUnderTheDefaults)
{
    for (const char* path : {"/ws", "/ws-deflate"}) {
        SCOPED_TRACE(path);
        delegate = RecordingDelegate();
        open(nullptr, 0, path);
        Received big = ask("cmd:send 1 12000000 bytes");
        EXPECT_EQ(big.bytes.size(), 12000000u);
        EXPECT_TRUE(big.binary);
        socket->send("cmd:send 200 65536 text");
        ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 201; }, 300));
        for (size_t i = 1; i < delegate.messages.size(); ++i)
            EXPECT_EQ(delegate.messages[i].bytes, letters(65536)) << i;
        EXPECT_TRUE(delegate.errors.empty());
        EXPECT_TRUE(delegate.tooLarge.empty());
        socket->close();
    }
}

TEST(WebSocketLifetime, CloseOrResetWithoutInitAndASecondInit)
{
    // Never initialised: no delegate to call, nothing to stop.
    {
        WebSocket idle;
        idle.close();
        EXPECT_EQ(idle.getReadyState(), WebSocket::State::CLOSED);
    }
    {
        WebSocket idle;
        ge::EventDispatcher* dispatcher = ge::Director::getInstance()->getEventDispatcher();
        const bool wasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
        dispatcher->dispatchCustomEvent("director_reset");
        dispatcher->setEnabled(wasEnabled);
        EXPECT_EQ(idle.getReadyState(), WebSocket::State::CLOSED);
    }

    // One socket, one connection: a second init is refused and the first goes on.
    RecordingDelegate delegate;
    WebSocket socket;
    ASSERT_TRUE(socket.init(delegate, nettest::LoopbackServer::instance().wsUrl()));
    EXPECT_FALSE(socket.init(delegate, nettest::LoopbackServer::instance().wsUrl()));
    ASSERT_TRUE(pumpUntil([&] { return delegate.opens == 1; }));
    socket.close();
    EXPECT_EQ(delegate.closes, 1);
}

TEST_F(WebSocketTest, ProtocolsAreOffered)
{
    open();
    EXPECT_EQ(ask("cmd:protocol").bytes, "default-protocol");
    socket->close();

    delegate = RecordingDelegate();
    std::vector<std::string> protocols = {"a", "b"};
    open(&protocols);
    EXPECT_EQ(ask("cmd:protocol").bytes, "a, b");
}

TEST_F(WebSocketTest, CloseReturnsAndIsReportedOnce)
{
    open();
    auto start = std::chrono::steady_clock::now();
    socket->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, ge::test::kHangBound);
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);

    socket->close();
    socket->send("after close");
    runWhatWasHandedOver();
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_TRUE(delegate.messages.empty());
}

TEST_F(WebSocketTest, CloseWhileSending)
{
    open();
    std::vector<unsigned char> chunk(300000, 'z');
    for (int i = 0; i < 10; ++i)
        socket->send(chunk.data(), static_cast<unsigned>(chunk.size()));
    auto start = std::chrono::steady_clock::now();
    socket->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, ge::test::kHangBound);
    runWhatWasHandedOver();
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_TRUE(delegate.errors.empty());
}

TEST_F(WebSocketTest, CloseWhileConnectingReportsOneClose)
{
    for (int i = 0; i < 5; ++i) {
        delegate = RecordingDelegate();
        socket.reset(new WebSocket);
        ASSERT_TRUE(socket->init(delegate, nettest::LoopbackServer::instance().wsUrl()));
        socket->close();
        runWhatWasHandedOver();
        EXPECT_EQ(delegate.closes, 1);
        EXPECT_EQ(delegate.opens, 0);
        EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
    }
}

TEST_F(WebSocketTest, SendBeforeOpenIsDropped)
{
    socket.reset(new WebSocket);
    ASSERT_TRUE(socket->init(delegate, nettest::LoopbackServer::instance().wsUrl()));
    socket->send("too early");
    ASSERT_TRUE(pumpUntil([&] { return delegate.opens == 1; }));
    EXPECT_EQ(ask("now").bytes, "now");
    ASSERT_EQ(delegate.messages.size(), 1u);
}

TEST_F(WebSocketTest, ServerCloseIsReportedAsClose)
{
    open();
    socket->send("cmd:close");
    ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "close"}));
    socket->close();
    EXPECT_EQ(delegate.closes, 1);
}

// A server that breaks the protocol, or a connection that ends with no close
// frame, ends the socket with one error, then the close, and one line that
// says why. Where the socket can answer, its close frame carries the code the
// breach calls for (1002 a protocol error, 1007 bytes that are not UTF-8),
// never a code or a reason that an endpoint must not send.
TEST_F(WebSocketTest, BreachesEndTheConnectionWithAnErrorAndTheirCode)
{
    const std::string notUtf8 = "\xab\xff\xfe\xcd";
    struct Case {
        const char* name;
        const char* path;
        std::string command;
        const char* reason; // in the log line
        const char* closeFrame; // our close frame's payload as the server got it; "" for none
    } cases[] = {
        {"RSV1 without deflate agreed", "/ws", "cmd:raw c10568656c6c6f", "does not allow", ""},
        {"a text that is not UTF-8", "/ws", "cmd:raw 8104" + hex(notUtf8), "not UTF-8", "03ef"},
        {"a character cut across fragments", "/ws", "cmd:raw 0101ce800141", "not UTF-8", "03ef"},
        {"a compressed text not UTF-8 once inflated", "/ws-deflate",
         "cmd:deflated " + hex(deflatePayloads({notUtf8})[0]), "not UTF-8", "03ef"},
        {"a continuation marked compressed", "/ws-deflate", "cmd:raw 0103616263c003646566", "continuation", "03ea"},
        {"RSV2 with deflate agreed", "/ws-deflate", "cmd:raw a1026869", "reserved bit", "03ea"},
        {"RSV3 with deflate agreed", "/ws-deflate", "cmd:raw 91026869", "reserved bit", "03ea"},
        {"a close with RSV2", "/ws-deflate", "cmd:raw a80203e8", "control frame has a reserved bit", "03ea"},
        {"a close with RSV3", "/ws-deflate", "cmd:raw 980203e8", "control frame has a reserved bit", "03ea"},
        {"a close with RSV1", "/ws-deflate", "cmd:raw c80203e8", "control frame has a reserved bit", "03ea"},
        {"a pong with RSV2", "/ws-deflate", "cmd:raw aa0161", "control frame has a reserved bit", "03ea"},
        {"close code 5000", "/ws", "cmd:raw 88021388", "no valid close code", "03ea"},
        {"a close payload of one byte", "/ws", "cmd:raw 880103", "no valid close code", "03ea"},
        {"a close reason not UTF-8", "/ws", "cmd:raw 880403e8fffe", "reason in the server's close frame", "03ef"},
        {"the server hangs up", "/ws", "cmd:drop", "hung up without a close frame", ""},
        // Codes the library refuses itself: it reads them as 1002 and echoes that.
        {"close code 1002", "/ws", "cmd:raw 880203ea", "carries code 1002", "03ea"},
        {"close code 999", "/ws", "cmd:raw 880203e7", "carries code 1002", "03ea"},
        {"close code 1004", "/ws", "cmd:raw 880203ec", "carries code 1002", "03ea"},
        {"close code 1005 with 125 bytes", "/ws", "cmd:raw 887d03ed" + hex(std::string(123, 'r')), "carries code 1002",
         "03ea"},
        {"close code 1015", "/ws", "cmd:raw 880203f7", "carries code 1002", "03ea"},
        {"close code 1016", "/ws", "cmd:raw 880203f8", "carries code 1002", "03ea"},
        {"close code 2000", "/ws", "cmd:raw 880207d0", "carries code 1002", "03ea"},
    };
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = RecordingDelegate();
        open(nullptr, 0, c.path);
        server.get("/log");
        LogCapture log;
        socket->send(c.command);
        ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "error", "close"}));
        EXPECT_TRUE(delegate.messages.empty());
        expectOneLineAndCloseCode(log, c.reason, c.closeFrame);
        socket->close();
    }
}

// A message past the limit is told as it passes it (the error, a line); one
// that goes on for the limit's worth again, or whose frame announces that it
// will, ends the connection with 1009, and what the server goes on sending is
// read only up to kMaxBytesAfterClose. Each shape is bounded in the bytes the
// server got out; one message more than twice the limit, which ends, closes
// too. (A message that ends within twice the limit is dropped and the
// connection stays: OversizeMessageIsRefusedAndTheConnectionStays.)
TEST_F(WebSocketTest, AMessageThatGoesOnPastTheLimitClosesWith1009)
{
    const std::size_t limit = 256 * 1024;
    const struct {
        const char* name;
        const char* path;
        std::string command;
        bool endless;
        bool hearsTheClose; // the server reads our close (a deaf one goes on sending)
    } cases[] = {
        {"one frame announced as 2^40 bytes", "/ws", "cmd:endless 82 0", true, true},
        {"frames of 64 KiB, none final", "/ws", "cmd:endless 02 65536", true, true},
        {"text frames of 4 KiB, none final", "/ws", "cmd:endless 01 4096", true, true},
        {"compressed, on a window forgotten after each message", "/ws-deflate-reset", "cmd:endless 42 65536", true,
         true},
        {"one frame announced as 2^40 bytes, to a server deaf to the close", "/ws", "cmd:endless 82 0 deaf", true,
         false},
        {"frames of 64 KiB, to a server deaf to the close", "/ws", "cmd:endless 02 65536 deaf", true, false},
        {"one frame of twice the limit and a byte", "/ws", "cmd:big " + std::to_string(2 * limit + 1), false, true},
    };
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = RecordingDelegate();
        open(nullptr, limit, c.path);
        server.get("/log");
        LogCapture log;
        socket->send(c.command);
        ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "too large", "close"}));
        ASSERT_EQ(delegate.tooLarge.size(), 1u);
        EXPECT_GT(delegate.tooLarge[0].length, limit);
        EXPECT_TRUE(log.contains("passed the limit of 262144 bytes"));
        const std::string what = "ws " + c.command.substr(4);
        const std::string serverLog =
            server.logUntil({c.hearsTheClose ? "ws close " : "", c.endless ? "sent " + what : ""});
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.find("WebSocket: closing") != std::string::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("passes its limit of 262144 bytes by more than as much again"), std::string::npos)
            << lines[0];
        if (c.hearsTheClose)
            EXPECT_NE(serverLog.find("ws close 03f1"), std::string::npos) << serverLog;
        if (c.endless) {
            // The library spills at most 64 KiB at a time.
            const std::int64_t readAtMost = 2 * limit + 65536 + WebSocket::kMaxBytesAfterClose;
            const std::int64_t sent = nettest::LoopbackServer::sentBytes(serverLog, what);
            EXPECT_GE(sent, 0);
            EXPECT_LE(sent, readAtMost + nettest::LoopbackServer::kernelBuffers());
        }
        socket->close();
    }
}

// Every byte the server sends counts toward the message it belongs to, where
// it arrives: a message is bounded by what it brought in at the socket as well
// as by what it holds. Shapes that hold little or nothing (empty compressed
// blocks, bytes after a compressed stream's end, empty fragments, pings
// between fragments) end as a message past the limit does: the report (the
// error scripts hear), then the close with 1009, once each, the server having
// got out no more than twice the limit, its allowance at the socket and what
// may come after the close. A server that takes nothing passes the limit and
// falls silent: the close cannot be written, and the close deadline ends the
// connection. While a close waits, a text sent from the report does not keep
// the network thread turning. Beside each shape, honest content of its kind at
// the limit comes back whole first.
TEST_F(WebSocketTest, EveryByteTheServerSendsCountsWhereItArrives)
{
    const std::size_t limit = 256 * 1024;
    const std::string letters256k = letters(limit);
    const struct {
        const char* name;
        const char* path;
        std::string honest; // a command whose answer is one message of the limit's size
        std::string expected; // that message ("" : its size alone is checked)
        std::string hostile;
        const char* closing; // the line that closes the connection
        bool counted; // passed the limit at the socket, not by what it holds
        bool endless; // the server sends until the client leaves
        bool hearsTheClose;
        int clientMegabytes; // sent by the client after the hostile command
        bool textOnTooLarge;
    } cases[] = {
        {"compressed, empty stored blocks in a frame announced as 2^40 bytes", "/ws-deflate-reset",
         "cmd:send 1 " + std::to_string(limit) + " random", "", "cmd:endless c2 0 emptyblocks", "as much again", true,
         true, true, 0, false},
        {"compressed, zeros after the final block", "/ws-deflate", "cmd:deflated " + hex(finishedPayload(letters256k)),
         letters256k, "cmd:endless c2 0 afterfinal", "would build on its bytes", true, true, true, 0, false},
        {"empty continuation frames", "/ws", "cmd:raw 0200000000008003616263", "abc", "cmd:endless 02 0 emptyframes",
         "as much again", true, true, true, 0, false},
        {"pings between fragments", "/ws", "cmd:pinged " + std::to_string(limit) + " 1024", content(limit),
         "cmd:endless 02 0 pings", "as much again", true, true, false, 0, false},
        {"a server that takes nothing passes the limit and falls silent", "/ws", "cmd:big " + std::to_string(limit),
         content(limit), "cmd:stuck " + std::to_string(limit + 65536), "as much again", false, false, false, 16, false},
        {"a text sent from the report while the close waits", "/ws", "cmd:big " + std::to_string(limit), content(limit),
         "cmd:silent " + std::to_string(limit + 65536), "as much again", false, false, true, 0, true},
    };
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = RecordingDelegate();
        open(nullptr, limit, c.path);
        socket->setCloseTimeoutMs(500);
        const Received honest = ask(c.honest);
        EXPECT_EQ(honest.bytes.size(),
                  c.expected.empty() ? (c.honest.rfind("cmd:raw", 0) == 0 ? 0 : limit) : c.expected.size());
        if (!c.expected.empty())
            EXPECT_TRUE(honest.bytes == c.expected);
        ASSERT_TRUE(delegate.tooLarge.empty());

        server.get("/log");
        LogCapture log;
        delegate.sendOnTooLarge = c.textOnTooLarge ? "sent while closing" : "";
        socket->send(c.hostile);
        const std::vector<unsigned char> megabyte(1 << 20, 'm');
        for (int i = 0; i < c.clientMegabytes; ++i)
            socket->send(megabyte.data(), static_cast<unsigned>(megabyte.size()));
        ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "message", "too large", "close"}));
        EXPECT_EQ(delegate.messages.size(), 1u);
        EXPECT_TRUE(log.contains(c.counted ? "passed the limit of 262144 bytes at the socket"
                                           : "passed the limit of 262144 bytes ("));
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.find("WebSocket: closing") != std::string::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.closing), std::string::npos) << lines[0];
        // Where no byte can end the connection, the deadline does.
        if (!c.endless)
            EXPECT_TRUE(log.contains("its close did not complete within 500 ms"));
        // While the close waits, the text sent from the report asks for no
        // write, and the network thread turns for what happens, a few times,
        // not over and over.
        if (c.textOnTooLarge) {
            EXPECT_EQ(delegate.requestsAtClose - delegate.requestsAtTooLarge, 0u);
            EXPECT_LT(delegate.turnsAtClose - delegate.turnsAtTooLarge, 1000u);
        }
        const std::string what = "ws " + c.hostile.substr(4);
        const std::string serverLog =
            server.logUntil({c.hearsTheClose ? "ws close " : "", c.endless ? "sent " + what : ""});
        if (c.hearsTheClose)
            EXPECT_NE(serverLog.find("ws close 03f1"), std::string::npos) << serverLog;
        if (c.endless) {
            const std::int64_t readAtMost =
                WebSocket::socketAllowance(limit) + limit + 65536 + WebSocket::kMaxBytesAfterClose;
            const std::int64_t sent = nettest::LoopbackServer::sentBytes(serverLog, what);
            EXPECT_GE(sent, 0);
            EXPECT_LE(sent, readAtMost + nettest::LoopbackServer::kernelBuffers());
        }
        socket->close();
    }
}

// A breach found in a frame longer than the library's receive buffer of
// 64 KiB, or in one that ends on its edge, with more of the server's bytes
// behind it: the library stores nothing past its buffer, and the connection
// still ends with the breach's code, its line and its events. Each road in
// frames of 64 KiB - 1, 64 KiB, 64 KiB + 1 and 1 MiB, the breach in the
// frame's last 100 bytes (found at the first 64 KiB or after them).
TEST_F(WebSocketTest, BreachesInLongFramesEndTheConnectionWithTheirCode)
{
    struct Road {
        const char* name;
        const char* path;
        const char* frame; // the server's "long" command: first byte and payload
        bool cutAtTheLimit; // the socket's limit falls 100 bytes before the frame's end
        const char* reason;
        const char* closeFrame;
    } roads[] = {
        {"a compressed message past the limit", "/ws-deflate", "c1 %zu stored", true, "would build on its bytes",
         "03f1"},
        {"a compressed message that does not inflate", "/ws-deflate", "c1 %zu broken %zu", false, "does not inflate",
         "03ef"},
        {"RSV2 with deflate agreed", "/ws-deflate", "a1 %zu letters", false, "reserved bit", "03ea"},
        {"a text that is not UTF-8", "/ws", "81 %zu notutf8", false, "not UTF-8", "03ef"},
    };
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    for (const Road& road : roads) {
        for (const std::size_t size :
             {std::size_t(65535), std::size_t(65536), std::size_t(65537), std::size_t(1) << 20}) {
            SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(size) + " bytes");
            delegate = RecordingDelegate();
            open(nullptr, road.cutAtTheLimit ? size - 100 : 0, road.path);
            server.get("/log");
            LogCapture log;
            char command[64];
            std::snprintf(command, sizeof command, road.frame, size, size - 100);
            socket->send(std::string("cmd:long ") + command);
            ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
            EXPECT_EQ(delegate.events,
                      (std::vector<std::string>{"open", road.cutAtTheLimit ? "too large" : "error", "close"}));
            EXPECT_TRUE(delegate.messages.empty());
            expectOneLineAndCloseCode(log, road.reason, road.closeFrame);
            socket->close();
        }
    }
}

// What the protocol allows goes through: a character split across
// fragments, and a close with a registered code and a UTF-8 reason, echoed.
TEST_F(WebSocketTest, WhatTheProtocolAllowsIsNoBreach)
{
    open();
    socket->send("cmd:raw 0101ce8001bb");
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 1; }));
    EXPECT_EQ(delegate.messages[0].bytes, "\xce\xbb");
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    server.get("/log");
    socket->send("cmd:raw 88050fa0627965");
    ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "message", "close"}));
    EXPECT_NE(server.get("/log").find("ws close 0fa0"), std::string::npos);
}

TEST_F(WebSocketTest, RefusedConnectionGivesErrorThenClose)
{
    socket.reset(new WebSocket);
    ASSERT_TRUE(socket->init(delegate, "ws://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/ws"));
    ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0], WebSocket::ErrorCode::CONNECTION_FAILURE);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"error", "close"}));
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
}

// The library gives up on a handshake that does not complete (a server that
// never answers it, or answers a byte a second); the delegate hears of it as
// a refused connection does, and the state follows.
TEST(WebSocketHandshake, HandshakeThatNeverCompletesGivesErrorThenClose)
{
    const std::string base = "ws://127.0.0.1:" + std::to_string(nettest::LoopbackServer::instance().port());
    const char* paths[] = {"/ws-silent", "/ws-drip"};
    RecordingDelegate delegates[2];
    std::unique_ptr<WebSocket> sockets[2];
    for (int i = 0; i < 2; ++i) {
        sockets[i].reset(new WebSocket);
        ASSERT_TRUE(sockets[i]->init(delegates[i], base + paths[i]));
    }
    // Nothing marks "not yet given up"; a correct socket passes however short
    // this turns out under load, as long as it is shorter than the library's limit.
    nettest::pumpFor(0.3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sockets[i]->getReadyState(), WebSocket::State::CONNECTING) << paths[i];
        EXPECT_TRUE(delegates[i].events.empty()) << paths[i];
    }
    ASSERT_TRUE(pumpUntil([&] { return delegates[0].closes + delegates[1].closes == 2; }));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(delegates[i].events, (std::vector<std::string>{"error", "close"})) << paths[i];
        EXPECT_EQ(sockets[i]->getReadyState(), WebSocket::State::CLOSED) << paths[i];
        sockets[i]->close();
        EXPECT_EQ(delegates[i].closes, 1) << paths[i];
    }
}

// A URL the library cannot carry in its handshake is refused before any
// thread starts; an ordinary one still connects.
TEST(WebSocketUrl, OverlongHostOrPathIsRefused)
{
    const std::string base = "ws://127.0.0.1:" + std::to_string(nettest::LoopbackServer::instance().port());
    for (const std::string& url : {"ws://" + std::string(254, 'h') + "/ws", base + "/" + std::string(80000, 'p'),
                                   "ws://" + std::string(80000, 'h')}) {
        RecordingDelegate delegate;
        WebSocket socket;
        EXPECT_FALSE(socket.init(delegate, url)) << url.size();
        EXPECT_EQ(socket.getReadyState(), WebSocket::State::CLOSED);
        runWhatWasHandedOver();
        EXPECT_TRUE(delegate.events.empty());
    }
    RecordingDelegate delegate;
    WebSocket socket;
    ASSERT_TRUE(socket.init(delegate, nettest::LoopbackServer::instance().wsUrl()));
    EXPECT_TRUE(pumpUntil([&] { return delegate.opens == 1; }));
    socket.close();
}

TEST_F(WebSocketTest, DirectorResetClosesTheSocket)
{
    open();
    ge::EventDispatcher* dispatcher = ge::Director::getInstance()->getEventDispatcher();
    bool wasEnabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    dispatcher->dispatchCustomEvent("director_reset");
    dispatcher->setEnabled(wasEnabled);
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
}

TEST_F(WebSocketTest, DestroyingAnOpenSocketNeitherHangsNorReports)
{
    open();
    socket->send("pending");
    auto start = std::chrono::steady_clock::now();
    socket.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, ge::test::kHangBound);
    runWhatWasHandedOver();
    EXPECT_EQ(delegate.closes, 0);
}

TEST_F(WebSocketTest, DelegateMayDeleteTheSocketInOnClose)
{
    struct Deleting : RecordingDelegate {
        void onClose(WebSocket* ws) override
        {
            RecordingDelegate::onClose(ws);
            delete ws;
        }
    } deleting;
    auto* ws = new WebSocket;
    ws->init(deleting, nettest::LoopbackServer::instance().wsUrl());
    ASSERT_TRUE(pumpUntil([&] { return deleting.opens == 1; }));
    ws->send("cmd:close");
    ASSERT_TRUE(pumpUntil([&] { return deleting.closes == 1; }));
    runWhatWasHandedOver();
    EXPECT_EQ(deleting.closes, 1);
}

TEST_F(WebSocketTest, NothingIsReportedAfterTheCloseADelegateAskedFor)
{
    struct ClosingOnFirstMessage : RecordingDelegate {
        void onMessage(WebSocket* ws, const WebSocket::Data& data) override
        {
            RecordingDelegate::onMessage(ws, data);
            ws->close();
        }
    } closing;
    socket.reset(new WebSocket);
    ASSERT_TRUE(socket->init(closing, nettest::LoopbackServer::instance().wsUrl()));
    ASSERT_TRUE(pumpUntil([&] { return closing.opens == 1; }));
    for (const char* message : {"a", "b", "c"})
        socket->send(message);
    // All three echoes wait for the main thread before it turns (each holds
    // its byte and a closing zero).
    ASSERT_TRUE(
        awaitNetworkThread([&] { return socket->getQueuedBytes() == 3 * (2 + WebSocket::kQueuedMessageOverhead); }));
    ASSERT_TRUE(pumpUntil([&] { return closing.closes == 1; }));
    runWhatWasHandedOver();
    EXPECT_EQ(closing.events, (std::vector<std::string>{"open", "message", "close"}));
}

// With permessage-deflate agreed, what the server compresses arrives whole:
// a message whose inflated bytes end on the edge of an inflater's buffer, an
// empty one, messages that reach back into the ones before them, messages in
// several frames (only the first marked compressed), and the largest message
// a game receives.
TEST_F(WebSocketTest, CompressedMessagesArriveWhole)
{
    open(nullptr, 0, "/ws-deflate");
    // The first message on the server's stream.
    const std::string marked = "#3078#" + std::string(3078, 'a');
    EXPECT_EQ(ask(marked).bytes, marked);

    socket->send("cmd:send 1 0 text");
    socket->send("cmd:send 4 3000 text");
    socket->send("cmd:send 3 100000 bytes 4");
    socket->send("cmd:send 1 12582912 bytes 3");
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 1 + 1 + 4 + 3 + 1; }, 300));
    EXPECT_EQ(delegate.messages[1].bytes, "");
    EXPECT_TRUE(delegate.messages[1].nulTerminated);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(delegate.messages[i].bytes, letters(3000)) << i;
    for (size_t i = 6; i < 9; ++i) {
        EXPECT_EQ(delegate.messages[i].bytes.size(), 100000u) << i;
        EXPECT_TRUE(delegate.messages[i].binary) << i;
        EXPECT_EQ(delegate.messages[i].bytes, delegate.messages[6].bytes) << i;
    }
    EXPECT_EQ(delegate.messages[9].bytes.size(), 12582912u);
    EXPECT_EQ(delegate.messages[9].bytes.substr(0, 100000), delegate.messages[6].bytes);
    EXPECT_EQ(ask("after").bytes, "after");
    EXPECT_TRUE(delegate.errors.empty());
    EXPECT_TRUE(delegate.tooLarge.empty());
}

// The socket sends through the library's compressor: messages of every size
// reach the server and come back, empty ones too.
TEST_F(WebSocketTest, CompressedSendsOfEverySizeRoundTrip)
{
    open(nullptr, 0, "/ws-deflate");
    std::vector<std::string> sent;
    for (size_t size = 0; size <= 6000; size += 3)
        sent.push_back(scrambled(size, static_cast<unsigned>(size)));
    for (const std::string& text : sent)
        socket->send(text);
    const unsigned char none = 0;
    socket->send(&none, 0);
    std::vector<unsigned char> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * i >> 7);
    socket->send(big.data(), static_cast<unsigned>(big.size()));
    ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == sent.size() + 2; }, 300));
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(delegate.messages[i].bytes, sent[i]) << i;
    EXPECT_TRUE(delegate.messages[sent.size()].binary);
    EXPECT_EQ(delegate.messages[sent.size()].bytes, "");
    EXPECT_EQ(delegate.messages[sent.size() + 1].bytes, std::string(big.begin(), big.end()));
    EXPECT_TRUE(delegate.errors.empty());
}

// A compressed payload that does not inflate ends the connection: an error,
// then the close, and one line that says why; never the process.
TEST_F(WebSocketTest, CompressedMessageThatDoesNotInflateClosesWithAnError)
{
    const std::string whole = deflatePayloads({scrambled(5000, 7)})[0];
    // The second message of a stream, alone: it reaches back into the first.
    const std::string second = deflatePayloads({scrambled(500, 3), scrambled(500, 3)})[1];
    struct Case {
        const char* name;
        std::string payload;
        const char* reason;
    } cases[] = {
        {"cut mid-block", whole.substr(0, whole.size() / 2), "ends inside a deflate block"},
        {"a reserved block type", std::string("\x07\x00", 2), "invalid block type"},
        {"a distance before the start", second, "invalid distance too far back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = RecordingDelegate();
        open(nullptr, 0, "/ws-deflate");
        LogCapture log;
        socket->send("cmd:deflated " + hex(c.payload));
        ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "error", "close"}));
        ASSERT_EQ(delegate.errors.size(), 1u);
        EXPECT_EQ(delegate.errors[0], WebSocket::ErrorCode::UNKNOWN);
        EXPECT_TRUE(log.contains(c.reason));
        int lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("WebSocket: closing") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
        socket->close();
    }
}

// A small payload that would inflate far past the message limit is cut at
// the limit, reported as a message too large. Where the server keeps its
// window the messages after it could not be read, and the connection ends;
// where it forgets it after every message the connection goes on.
TEST_F(WebSocketTest, CompressedBombIsCutAtTheLimit)
{
    const std::string bomb = deflatePayloads({std::string(64u << 20, '\0')}, 10)[0];
    ASSERT_LT(bomb.size(), 70000u);
    const std::size_t limit = WebSocket::kDefaultMaxMessageSize;
    for (const char* path : {"/ws-deflate", "/ws-deflate-reset"}) {
        SCOPED_TRACE(path);
        const bool keepsWindow = std::string(path) == "/ws-deflate";
        delegate = RecordingDelegate();
        open(nullptr, 0, path);
        socket->send("cmd:deflated " + hex(bomb));
        ASSERT_TRUE(pumpUntil([&] { return delegate.tooLarge.size() == 1; }));
        EXPECT_EQ(delegate.tooLarge[0].length, limit + 1);
        EXPECT_FALSE(delegate.tooLarge[0].binary);
        EXPECT_TRUE(delegate.messages.empty());
        if (keepsWindow) {
            ASSERT_TRUE(pumpUntil([&] { return delegate.closes == 1; }));
            EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "too large", "close"}));
        } else {
            socket->send("cmd:send 2 3000 text 2");
            ASSERT_TRUE(pumpUntil([&] { return delegate.messages.size() == 2; }));
            EXPECT_EQ(delegate.messages[1].bytes, letters(3000));
            EXPECT_EQ(ask("still open").bytes, "still open");
            EXPECT_TRUE(delegate.errors.empty());
        }
        socket->close();
    }
}
