/*
 * Drives the game's HTTP queue from the Lua-facing calls down to the bytes a local server
 * receives. A test scripts answers, sends commands with named Lua handlers, and pumps the main
 * thread until reports of the form "name:data" arrive; then it reads back the posted bodies.
 * Answers are taken in the order they were scripted, so the number in a report tells which answer
 * a request got. The queue, the codec, the server and the report list are shared by the tests, so
 * each one starts by discarding leftovers and ends by waiting for the queue to go idle.
 */
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/HttpUtil.h"
#include "game/net/LuaNetWork.h"
#include "engine/platform/host/net/HttpTransferQueue.h"
#include "tests/game/net/GameServer.h"
#include "tests/game/messages/MailFrames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TrickleServer.h"
#include "tests/game/net/LuaReports.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits per byte and ignores an odd last one, so the "-" that stands for an empty body
// gives no bytes.
Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs of spaces yield no empty words, and an empty line yields an empty list, so the size of the
// result is the number of posts.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// How many lines of the log hold the text.
size_t linesWith(const LogCapture& log, const std::string& text)
{
    // A line counts once however often it holds the text, as the comparison adds 0 or 1.
    size_t count = 0;
    for (const std::string& line : log.lines())
        count += line.find(text) != std::string::npos;
    return count;
}

// Two frames that differ only in the state byte, reported as {"state":1} and {"state":2}, so a
// test can tell which answer reached which handler.
const std::string kKick1 = frameHex({{4996, "\x01"}});
const std::string kKick2 = frameHex({{4996, "\x02"}});
// The session value set in SetUp as packets carry it: eight bytes, high byte first.
const std::string kSession1 = "0000000000000001";

class HttpUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed session, key and drawn number make each scrambled body predictable: with five
        // key bytes the start index is 7 mod 3 + 1 = 2.
        HttpPacketCodec::getInstance()->setSessionValue(1);
        HttpPacketCodec::getInstance()->setKeyBytes({0x10, 0x20, 0x30, 0x40, 0x50});
        HttpPacketCodec::getInstance()->setNumberSource([] { return 7u; });
        // Reading the posts also empties the server's list, so bodies left by an earlier test are
        // not counted in this one. Taking the reports does the same for the handlers.
        server().command("posts");
        luareports::take();
    }
    void TearDown() override
    {
        // Clearing drops the waiting requests but not the one in flight. Its answer has to come in
        // before the next test, which would otherwise find the queue busy. The number source goes
        // last, when nothing is left to send.
        queue()->clearQueue();
        pumpUntil([] { return !queue()->isBusy(); });
        HttpPacketCodec::getInstance()->setNumberSource(nullptr);
    }

    static NormalRequest* queue() { return NormalRequest::getInstance(); }
    static GameServer& server() { return GameServer::instance(); }
    // Scripts the next answer. The command line is split at spaces, so an empty body has to be
    // written as "-" to keep the delay in its place.
    void answer(int status, const std::string& hex, double delay = 0)
    {
        EXPECT_EQ(server().command("answer " + std::to_string(status) + " " + (hex.empty() ? "-" : hex) + " " +
                                   std::to_string(delay)),
                  "ok");
    }
    // Pumps until count reports arrived; returns all of them.
    std::vector<std::string> reports(size_t count)
    {
        // Each take empties the shared list, so the reports are gathered here across pumps. The
        // result can hold more than count when several arrive together, or fewer when pumping ends
        // first; comparing the whole list catches both.
        std::vector<std::string> seen;
        pumpUntil([&] {
            for (const std::string& r : luareports::take())
                seen.push_back(r);
            return seen.size() >= count;
        });
        return seen;
    }
    std::vector<std::string> posts() { return split(server().command("posts")); }
};

} // namespace

TEST_F(HttpUtilTest, PostsOneAtATimeAndScramblesCommands)
{
    // The delay keeps the first request in flight while the second is queued and the counts are
    // checked.
    answer(200, kKick1, 0.2);
    answer(200, kKick2);
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s1"), luareports::handler("f1"));
    LuaNetWork::sendGameData(500, "{\"platform\":\"p\",\"user\":\"u\",\"pwd\":\"w\",\"time\":\"t\"}",
                             server().url().c_str(), luareports::handler("s2"), luareports::handler("f2"));
    EXPECT_TRUE(queue()->isBusy());
    // The posted request stays counted until its answer is handled, so one in flight and one
    // waiting make 2.
    EXPECT_EQ(queue()->queued(), 2u);

    // The second is posted as the first answer is handled, before its handler runs.
    ASSERT_EQ(reports(1), std::vector<std::string>({"s1:4996={\"state\":1}\\n"}));
    EXPECT_TRUE(queue()->isBusy());
    EXPECT_EQ(reports(1), std::vector<std::string>({"s2:4996={\"state\":2}\\n"}));
    EXPECT_FALSE(queue()->isBusy());

    const std::vector<std::string> bodies = posts();
    ASSERT_EQ(bodies.size(), 2u);
    // CHB: scrambled from start index 7 mod 3 + 1 = 2 of the five-byte key.
    const Bytes packet = fromHex("0000000e" + kSession1 + "0190");
    const Bytes key = {0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes chb = fromHex(bodies[0]);
    ASSERT_EQ(chb.size(), 16u);
    EXPECT_EQ(Bytes(chb.begin(), chb.begin() + 4), Bytes({0, 0, 0, 0x0E}));
    EXPECT_EQ(chb[5], 2);
    unsigned char checksum = chb[5];
    // Ten bytes are scrambled, eight of session and two of command id (400 is 0x0190). From k = 3
    // on the key wraps: (2 + 3) mod 5 is 0.
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(chb[6 + k] ^ key[(2 + k) % 5], packet[4 + k]) << k;
        checksum ^= chb[6 + k];
    }
    EXPECT_EQ(chb[4], checksum);
    // CLogin goes plain: index 0, payload as built.
    const Bytes login = fromHex(bodies[1]);
    EXPECT_EQ(login[5], 0);
    // Only the session and the command id (500 is 0x01f4) are compared; the login fields after
    // them are not.
    EXPECT_EQ(Bytes(login.begin() + 6, login.begin() + 16), fromHex(kSession1 + "01f4"));
}

// 59.6 MB of empty mail records would be 664 M characters of JSON: the
// answer is refused before any is written, and the failure handler told.
TEST_F(HttpUtilTest, AnAnswerWhoseJsonPassesTheLimitFailsWithALine)
{
    ge::test::ScratchFolder folder("game-answer");
    const std::vector<unsigned char> frame = mailframes::hostileMailFrame();
    // The frame reaches the server as a file path, since as hex on a command line it would take
    // two digits for each of its bytes.
    const std::string path = folder.write("answer", std::string(frame.begin(), frame.end()));
    EXPECT_EQ(server().command("answerfile 200 " + path), "ok");
    LogCapture log;
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s"), luareports::handler("f"));
    // The failure handler gets the HTTP status, 200, because the transfer itself succeeded.
    EXPECT_EQ(reports(1), std::vector<std::string>({"f:200"}));
    EXPECT_TRUE(log.contains("NetData: the answer to command 400 would be 664517620 bytes of JSON, above the limit"));
}

TEST_F(HttpUtilTest, PostsVoiceAndRawJsonAsBuilt)
{
    answer(200, kKick1);
    answer(200, "7b226f6b223a747275657d"); // {"ok":true}
    // The explicit length 5 is needed: the data holds a zero byte, at which a plain C string would
    // end. The last argument, 0, means no failure handler.
    LuaNetWork::sendGameData(638, std::string("\x01\x00\x02\x03\x04", 5), server().url().c_str(),
                             luareports::handler("voice"), 0);
    LogCapture log;
    LuaNetWork::sendJsonData("{\"a\":1}", server().url().c_str(), luareports::handler("json"), 0);
    EXPECT_EQ(reports(2), std::vector<std::string>({"voice:4996={\"state\":1}\\n", "json:{\"ok\":true}"}));
    const std::vector<std::string> bodies = posts();
    ASSERT_EQ(bodies.size(), 2u);
    // No checksum or index byte is added here. The leading 0x12 is 18 = 4 + 8 + 2 + 4, which
    // covers the length, session, command id (638 is 0x027e) and voice size, but not the five
    // voice bytes.
    EXPECT_EQ(bodies[0], "00000012" + kSession1 +
                             "027e"
                             "00000005"
                             "0100020304");
    EXPECT_EQ(bodies[1], "7b2261223a317d");
    // A JSON body may carry a password or token: the log has its size only.
    EXPECT_FALSE(log.contains("\"a\":1"));
    EXPECT_TRUE(log.contains("Send JsonData size:7"));
}

// An empty JSON text goes out as an empty body, and its answer comes back.
TEST_F(HttpUtilTest, AnEmptyJsonTextIsPostedEmpty)
{
    answer(200, "7b7d"); // {}
    LogCapture log;
    LuaNetWork::sendJsonData("", server().url().c_str(), luareports::handler("json"), 0);
    EXPECT_EQ(reports(1), std::vector<std::string>({"json:{}"}));
    // The server lists an empty body as "-", so an empty post can be told from no post at all.
    EXPECT_EQ(posts(), std::vector<std::string>({"-"}));
    EXPECT_TRUE(log.contains("Send JsonData size:0"));
}

// A compressed answer is decoded before the game reads it.
TEST_F(HttpUtilTest, GzipAnswersAreDecoded)
{
    // Both answers are scripted ahead and taken in order, the frame by the command and the JSON by
    // the text. The failure handlers have names of their own, so a failed decode would show in the
    // report.
    EXPECT_EQ(server().command("answergzip 200 " + kKick1), "ok");
    EXPECT_EQ(server().command("answergzip 200 7b226f6b223a747275657d"), "ok"); // {"ok":true}
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("game"),
                             luareports::handler("game failed"));
    EXPECT_EQ(reports(1), std::vector<std::string>({"game:4996={\"state\":1}\\n"}));
    LuaNetWork::sendJsonData("{}", server().url().c_str(), luareports::handler("json"),
                             luareports::handler("json failed"));
    EXPECT_EQ(reports(1), std::vector<std::string>({"json:{\"ok\":true}"}));
}

// A compressed answer whose stream stops halfway fails as no answer does,
// though its bytes match the announced length.
TEST_F(HttpUtilTest, GzipAnswerCutHalfwayFails)
{
    EXPECT_EQ(server().command("answergzipcut 200 " + kKick1), "ok");
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s"), luareports::handler("f"));
    // The status 200 is not reported: a stream that cannot be decoded to its end counts as a
    // failed transfer, which gives -1.
    EXPECT_EQ(reports(1), std::vector<std::string>({"f:-1"}));
    EXPECT_EQ(queue()->queued(), 0u);
}

TEST_F(HttpUtilTest, FailuresEmptyTheQueueAndReportTheStatus)
{
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string expected;
        std::string line; // says why, once
    };
    // The reported number depends on how far the answer got. An empty or undecodable one gives its
    // HTTP status; 0102 is two bytes, less than the six that open a frame. A frame that decodes
    // but yields no packet, as with these two empty bodies, gives -100.
    const Case cases[] = {
        {"empty 200 answer", 200, "", "f:200", "failed (200): an empty answer, status 200"},
        {"frame that does not decode", 200, "0102", "f:200", "failed (200): the answer (status 200) does not decode"},
        {"frame with no packet", 200, frameHex({{5003, ""}, {5004, ""}}), "f:-100",
         "failed (-100): the answer holds no packet"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        answer(c.status, c.body);
        // The references are kept so that the test can check later that both handlers were
        // released, including the success handler that never ran.
        const int s = luareports::handler("s");
        const int f = luareports::handler("f");
        LuaNetWork::sendGameData(400, "{}", server().url().c_str(), s, f);
        // Waits behind the failing request and must vanish with it. If either handler ran,
        // "dropped:" would turn up among the reports.
        LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("dropped"),
                                 luareports::handler("dropped"));
        EXPECT_EQ(reports(1), std::vector<std::string>({c.expected})) << c.what;
        EXPECT_EQ(linesWith(log, "@@HTTP@@ request of type 400 to " + server().url()), 1u) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        EXPECT_EQ(queue()->queued(), 0u) << c.what;
        EXPECT_FALSE(queue()->isBusy()) << c.what;
        EXPECT_FALSE(luareports::isRegistered(s)) << c.what;
        EXPECT_FALSE(luareports::isRegistered(f)) << c.what;
        // The queue posts one at a time in order: a request sent now is the
        // next posted and answered, after anything the dropped one would do.
        const int next = luareports::handler("next");
        LuaNetWork::sendGameData(400, "{}", server().url().c_str(), next, next);
        const std::vector<std::string> after = reports(1);
        ASSERT_EQ(after.size(), 1u) << c.what;
        EXPECT_EQ(after[0].rfind("next:", 0), 0u) << c.what << ": " << after[0];
        // The two are the failing request and the one sent after it; a third would be the dropped
        // one. Reading them empties the list for the next case.
        EXPECT_EQ(posts().size(), 2u) << c.what << ": nothing posted after the failure";
    }
}

TEST_F(HttpUtilTest, AnswerWithAnErrorStatusIsStillDecoded)
{
    answer(404, kKick1);
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s"), luareports::handler("f"));
    // The status alone does not make a failure: a body that decodes goes to the success handler,
    // even with 404.
    EXPECT_EQ(reports(1), std::vector<std::string>({"s:4996={\"state\":1}\\n"}));
}

TEST_F(HttpUtilTest, NoServerGivesMinusOne)
{
    LogCapture log;
    // Relies on nothing listening on port 1 of this machine, so the connection is refused at once
    // and there is no status to report.
    LuaNetWork::sendGameData(400, "{}", "http://127.0.0.1:1/game", 0, luareports::handler("f"));
    EXPECT_EQ(reports(1), std::vector<std::string>({"f:-1"}));
    LuaNetWork::sendJsonData("{}", "http://127.0.0.1:1/game", 0, luareports::handler("jf"));
    EXPECT_EQ(reports(1), std::vector<std::string>({"jf:-1"}));
    // A refused connection says so, for a command and for a JSON text alike.
    for (const char* type : {"400", "-1"}) {
        const std::string head =
            std::string("@@HTTP@@ request of type ") + type + " to http://127.0.0.1:1/game failed (-1): ";
        EXPECT_EQ(linesWith(log, head), 1u) << type;
        bool refused = false;
        // The reason has to stand on the same line that starts with this request's text; finding
        // the two on different lines would not do.
        for (const std::string& line : log.lines())
            refused = refused || (line.rfind(head, 0) == 0 && line.find("(Connection refused)") != std::string::npos);
        EXPECT_TRUE(refused) << type;
    }
}

TEST_F(HttpUtilTest, DecodeFailureWithoutFailureHandlerDoesNotWedgeTheQueue)
{
    answer(200, "0102");
    answer(200, kKick2);
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("first"), 0);
    // No handler will report this failure, so the test waits for the queue to go idle instead of
    // for a report.
    EXPECT_TRUE(pumpUntil([] { return !queue()->isBusy(); }));
    EXPECT_EQ(queue()->queued(), 0u) << "the failed request is not posted again";
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("second"), 0);
    EXPECT_EQ(reports(1), std::vector<std::string>({"second:4996={\"state\":2}\\n"}));
    // One post for each request. Posting the failed one again would make three and use up the
    // answer meant for the second.
    EXPECT_EQ(posts().size(), 2u);
}

TEST_F(HttpUtilTest, RequestsThatMakeNoPacketFailAloneAndTheQueueGoesOn)
{
    answer(200, kKick1);
    // Neither 402 with an empty object nor 502 with only a copyId can be built into a packet, so
    // both report -100 without a post. Unlike a failed answer, this leaves the requests behind
    // them in the queue.
    LuaNetWork::sendGameData(402, "{}", server().url().c_str(), luareports::handler("s1"), luareports::handler("f1"));
    LuaNetWork::sendGameData(502, "{\"copyId\":\"7\"}", server().url().c_str(), luareports::handler("s2"),
                             luareports::handler("f2"));
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s3"), luareports::handler("f3"));
    EXPECT_EQ(reports(3), std::vector<std::string>({"f1:-100", "f2:-100", "s3:4996={\"state\":1}\\n"}));
    // Only the third request reached the server, which is why the single scripted answer was still
    // there for it.
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(HttpUtilTest, ClearedRequestsAreNeitherCalledNorAnsweredByStaleReplies)
{
    answer(200, kKick1, 0.3); // the answer to the request that gets cleared
    answer(200, kKick2);
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("a"), luareports::handler("af"));
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("b"), luareports::handler("bf"));
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("c"), luareports::handler("cf"));
    // The first request is already posted and cannot be taken back, so the queue is empty yet
    // still busy.
    LuaNetWork::clearPacketList();
    EXPECT_EQ(queue()->queued(), 0u);
    EXPECT_TRUE(queue()->isBusy());

    // Added while the cleared one is in flight: it waits, then gets its own answer.
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("d"), 0);
    EXPECT_EQ(queue()->queued(), 1u);
    // State 2 shows that the late answer, state 1, was thrown away and not handed to the new
    // request.
    EXPECT_EQ(reports(1), std::vector<std::string>({"d:4996={\"state\":2}\\n"}));
    // The first request and the one added after clearing; the second and third were dropped before
    // being posted.
    EXPECT_EQ(posts().size(), 2u);
}

TEST_F(HttpUtilTest, RequestAddedByAFailureHandlerGoesOut)
{
    answer(500, "");
    answer(200, kKick1);
    // Static because the lambda below becomes a plain C function pointer for Lua and so cannot
    // capture a local. It is assigned separately so that each run takes the current address.
    static std::string url;
    url = server().url();
    lua_State* L = ge::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    lua_register(L, "sendNextCommand", [](lua_State*) -> int {
        LuaNetWork::sendGameData(400, "{}", url.c_str(), luareports::handler("next"), 0);
        return 0;
    });
    // The Lua function adds its own report to the list the tests read, then sends the next command
    // from inside the failure handler.
    ge::LuaEngine::getInstance()->getLuaStack()->executeString(
        "function failAndRetry(t) reports[#reports + 1] = 'f:' .. t.data sendNextCommand() end");
    lua_getglobal(L, "failAndRetry");
    // The reference keeps the function alive for the queue, so the stack copy can be popped right
    // after.
    const int failure = toluafix_ref_function(L, lua_gettop(L), 0);
    lua_pop(L, 1);

    LuaNetWork::sendGameData(400, "{}", url.c_str(), 0, failure);
    // The failure must empty the queue before it calls the handler; done the other way round, it
    // would drop the request just added.
    EXPECT_EQ(reports(2), std::vector<std::string>({"f:500", "next:4996={\"state\":1}\\n"}));
}

// A script's XMLHttpRequest runs on its own thread of the same engine client
// that the queue ends after each answer: that request still gets its answer.
TEST_F(HttpUtilTest, AnAnswerLeavesOtherRequestsInFlightTheirAnswers)
{
    answer(200, "6f776e", 0.6); // "own", slow
    answer(200, kKick1);
    std::string ownAnswer;
    auto* own = new ge::network::HttpRequest;
    own->setRequestType(ge::network::HttpRequest::Type::POST);
    own->setUrl(server().url());
    own->setRequestData("x", 1);
    // The callback writes to a local of this test, so the test has to see the answer arrive before
    // it returns.
    own->setResponseCallback([&ownAnswer](ge::network::HttpClient*, ge::network::HttpResponse* response) {
        ownAnswer.assign(response->getResponseData()->begin(), response->getResponseData()->end());
    });
    ge::network::HttpClient::getInstance()->sendOnOwnThread(own);
    // The slow answer is the first one taken.
    ASSERT_TRUE(pumpUntil([&] { return posts().size() == 1; }));
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s1"), luareports::handler("f1"));
    ASSERT_EQ(reports(1), std::vector<std::string>({"s1:4996={\"state\":1}\\n"}));
    EXPECT_TRUE(ownAnswer.empty()) << "still in flight when the game's answer came";
    EXPECT_TRUE(pumpUntil([&] { return !ownAnswer.empty(); }));
    EXPECT_EQ(ownAnswer, "own");
    // The client holds a reference of its own until it is done with the request. At a count of 1
    // only the test's is left, and releasing it frees the request.
    ASSERT_TRUE(pumpUntil([&] { return own->getReferenceCount() == 1; }));
    own->release();
}

// An answer that trickles in holds the queue until its deadline, no longer:
// its failure handler runs then (and the requests queued behind it go with
// it, as after any failure), and the next request is posted and answered.
TEST_F(HttpUtilTest, ATricklingAnswerFailsAtItsDeadlineAndTheNextGoes)
{
    using std::chrono::milliseconds;
    ge::host::HttpTransferQueue& transfers = ge::host::HttpTransferQueue::instance();
    // With the clock held, time moves only by advanceClock, so the deadline is tested to the
    // millisecond without waiting for it.
    transfers.holdClock(true);
    // Under the idle time-out, which the held clock keeps from firing.
    ge::network::HttpClient::setQueuedDeadline(2000);
    // A shared pointer runs its deleter even when it holds null, so the clock and the deadline are
    // reset on every way out, including a failed ASSERT.
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        transfers.holdClock(false);
        ge::network::HttpClient::setQueuedDeadline(0);
    });
    ge::test::TrickleServer trickle;
    ASSERT_NE(trickle.port(), 0);
    LogCapture log;
    // Meant for the last request: the first goes to the trickling server, and the one behind it is
    // never posted.
    answer(200, kKick1);
    LuaNetWork::sendGameData(400, "{}", trickle.url("/game").c_str(), luareports::handler("s1"),
                             luareports::handler("f1"));
    const int behind = luareports::handler("behind");
    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), behind, behind);
    // The clock must not move before the request has reached the server, so that the 2000 ms are
    // spent waiting for its answer.
    ASSERT_TRUE(pumpUntil([&] { return trickle.requests().size() == 1; }));

    transfers.advanceClock(milliseconds(1999));
    // One millisecond before the deadline. Draining lets a failure that came too early deliver its
    // report, so that the empty list below means something.
    ASSERT_TRUE(drainMainThread());
    EXPECT_TRUE(luareports::take().empty());
    EXPECT_EQ(queue()->queued(), 2u);
    // 1999 + 1 reaches the 2000 ms exactly.
    transfers.advanceClock(milliseconds(1));
    EXPECT_EQ(reports(1), std::vector<std::string>({"f1:-1"}));
    EXPECT_TRUE(log.contains("@@HTTP@@ request of type 400 to " + trickle.url("/game") +
                             " failed (-1): timed out: no whole answer within 2000 ms"));
    EXPECT_EQ(queue()->queued(), 0u);
    // Being dropped releases the handler too, though it was never called.
    EXPECT_FALSE(luareports::isRegistered(behind));

    LuaNetWork::sendGameData(400, "{}", server().url().c_str(), luareports::handler("s2"), luareports::handler("f2"));
    EXPECT_EQ(reports(1), std::vector<std::string>({"s2:4996={\"state\":1}\\n"}));
    EXPECT_EQ(posts().size(), 1u) << "the request behind the trickle was never posted";
    EXPECT_EQ(trickle.requests().size(), 1u);
}
