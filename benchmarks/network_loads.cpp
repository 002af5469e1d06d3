// What a peer can make the network hand the scripts: WebSocket messages that
// a few kilobytes deflate into megabytes, frames left uncompressed once
// compression is agreed, and game-data answers whose JSON is many times their
// bytes; beside them, the largest honest messages and answers a game gets.
// Each row runs in a child process of its own against local servers, as a
// script would: a ge.WebSocket whose handlers count what they get, or a
// LuaNetWork game-data request. Counters: "peak_MB" is the child's peak
// resident memory above that of a child that starts the same way and receives
// nothing (the rows' bound: 450 MB in all), "messages" what the script's
// message (or success) handler got, "errors" its error (or failure) handler
// calls, "threads" the most threads the child ran, "ms" the run. The echo row
// adds the child's resident memory and its Lua heap after a full collection a
// tenth of the way through and at the end ("resident_before_MB",
// "resident_after_MB", "lua_before_MB", "lua_after_MB"): the heap stays level;
// resident memory rises by the few MB that LuaJIT's allocator keeps from its
// busiest moment between collections.
#include <benchmark/benchmark.h>

#include "benchmarks/ChildRun.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/network/HttpClient.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/LuaNetWork.h"
#include "tests/game/messages/MailFrames.h"
#include "tests/support/LuaEval.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/PythonServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SilentServer.h"
#include "tests/support/ThreadCount.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kLoopbackScript =
#include "tests/engine/network/LoopbackServer.py.inc"
    ;
const char* const kGameScript =
#include "tests/game/net/GameServer.py.inc"
    ;

struct Ports {
    int loopback = 0;
    int game = 0;
};

struct Outcome {
    long peakKb = -1;
    double ms = 0;
    long messages = 0;
    long errors = 0;
    // Resident memory and the Lua heap after a full collection, a tenth of
    // the way through a long run and at its end.
    long residentBeforeKb = -1;
    long residentAfterKb = -1;
    long luaBeforeKb = -1;
    long luaAfterKb = -1;
    long threads = 0;
};

// A row: what the child does, given the servers' ports, and the answer the
// game server gives (if any), set by the parent before the child starts.
struct Shape {
    const char* name;
    std::function<void(const Ports&, ge::LuaStack*, Outcome&)> run;
    std::vector<unsigned char> (*answer)() = nullptr;
};

long luaNumber(ge::LuaStack* stack, const char* name)
{
    return std::atol(ge::test::evalProtected(stack, std::string("return ") + name).c_str());
}

// A script's socket at the path that sends the commands once open, counting
// its messages (text or byte table) and errors, until it got that many
// messages, an error or a close.
Shape webSocketRow(const char* name, const char* path, std::vector<std::string> commands, long expected)
{
    return {name, [=](const Ports& ports, ge::LuaStack* stack, Outcome& outcome) {
                std::string sends;
                for (const std::string& command : commands)
                    sends += "ws:sendString('" + command + "') ";
                ge::test::evalProtected(
                    stack, "received, errors, closed = 0, 0, false "
                           "ws = ge.WebSocket:create('ws://127.0.0.1:" +
                               std::to_string(ports.loopback) + path +
                               "') "
                               "ws:registerScriptHandler(function() " +
                               sends +
                               "end, 0) "
                               "ws:registerScriptHandler(function(m) received = received + 1 end, 1) "
                               "ws:registerScriptHandler(function() closed = true end, 2) "
                               "ws:registerScriptHandler(function() errors = errors + 1 end, 3) return 'ok'");
                ge::test::pumpUntil(
                    [&] {
                        return luaNumber(stack, "received") >= expected || luaNumber(stack, "errors") > 0 ||
                               ge::test::evalProtected(stack, "return tostring(closed)") == "true";
                    },
                    300);
                outcome.messages = luaNumber(stack, "received");
                outcome.errors = luaNumber(stack, "errors");
                ge::test::evalProtected(stack, "ws:close() ws = nil collectgarbage() return 'ok'");
            }};
}

// A script's socket echoing that many text messages, a hundred in flight:
// resident memory after a full collection once a tenth have come back, and
// again at the end.
Shape echoRow(const char* name, long total)
{
    return {name, [=](const Ports& ports, ge::LuaStack* stack, Outcome& outcome) {
                ge::test::evalProtected(
                    stack, "received, errors, sent, total = 0, 0, 0, " + std::to_string(total) +
                               " ws = ge.WebSocket:create('ws://127.0.0.1:" + std::to_string(ports.loopback) +
                               "/ws') "
                               "local function sendOne() sent = sent + 1 ws:sendString('echo ' .. sent) end "
                               "ws:registerScriptHandler(function() for _ = 1, 100 do sendOne() end end, 0) "
                               "ws:registerScriptHandler(function(m) received = received + 1 "
                               "  if sent < total then sendOne() end end, 1) "
                               "ws:registerScriptHandler(function() errors = errors + 1 end, 3) return 'ok'");
                const auto measureAt = [&](long count, long& residentKb, long& luaKb) {
                    ge::test::pumpUntil(
                        [&] { return luaNumber(stack, "received") >= count || luaNumber(stack, "errors") > 0; }, 300);
                    luaKb = std::atol(
                        ge::test::evalProtected(stack, "collectgarbage() return collectgarbage('count')").c_str());
                    residentKb = ge::bench::residentKilobytes();
                };
                measureAt(total / 10, outcome.residentBeforeKb, outcome.luaBeforeKb);
                measureAt(total, outcome.residentAfterKb, outcome.luaAfterKb);
                outcome.messages = luaNumber(stack, "received");
                outcome.errors = luaNumber(stack, "errors");
                ge::test::evalProtected(stack, "ws:close() ws = nil collectgarbage() return 'ok'");
            }};
}

// A game-data request answered with the frame, through the game's HTTP queue.
Shape gameDataRow(const char* name, std::vector<unsigned char> (*frame)())
{
    return {name,
            [](const Ports& ports, ge::LuaStack* stack, Outcome& outcome) {
                const std::string url = "http://127.0.0.1:" + std::to_string(ports.game) + "/game";
                lua_State* L = stack->getLuaState();
                ge::test::evalProtected(stack, "received, errors = 0, 0 "
                                               "onAnswer = function(r) received = #r.data end "
                                               "onFailure = function() errors = errors + 1 end return 'ok'");
                lua_getglobal(L, "onAnswer");
                const int success = toluafix_ref_function(L, lua_gettop(L), 0);
                lua_getglobal(L, "onFailure");
                const int failure = toluafix_ref_function(L, lua_gettop(L), 0);
                lua_settop(L, 0);
                LuaNetWork::sendGameData(400, "{}", url.c_str(), success, failure);
                ge::test::pumpUntil([&] { return luaNumber(stack, "received") > 0 || luaNumber(stack, "errors") > 0; },
                                    300);
                outcome.messages = luaNumber(stack, "received");
                outcome.errors = luaNumber(stack, "errors");
            },
            frame};
}

// As many script requests sent at once to a server that never answers, each
// let go of by the script; its handler counts it as failed when it times out
// (after 50 ms here, 15 s in a game). They share a few transfers.
Shape silentServerRow(const char* name, int requests)
{
    return {name, [=](const Ports&, ge::LuaStack* stack, Outcome& outcome) {
                ge::test::SilentServer silent;
                ge::network::HttpClient::getInstance()->setTimeoutForConnectMs(50);
                ge::test::evalProtected(stack, "failed = 0 for i = 1, " + std::to_string(requests) +
                                                   " do local r = ge.XMLHttpRequest:new() "
                                                   "r:registerScriptHandler(function() failed = failed + 1 end) "
                                                   "r:open('GET', 'http://127.0.0.1:" +
                                                   std::to_string(silent.port()) + "/never') r:send() end return 'ok'");
                ge::test::pumpUntil(
                    [&] {
                        outcome.threads = std::max<long>(outcome.threads, long(ge::test::threadCount()));
                        return luaNumber(stack, "failed") >= requests;
                    },
                    300);
                outcome.errors = luaNumber(stack, "failed");
                ge::test::evalProtected(stack, "collectgarbage() collectgarbage() return 'ok'");
            }};
}

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list = {
        // Six binary messages of 16 MiB - 64 B, 16 KB each on the wire.
        webSocketRow("N1_deflated_16MiB_x6", "/ws-deflate", {"cmd:send 6 16777152 zeros"}, 6),
        // 201 compressed messages, then a 3-byte one left uncompressed, then one more.
        webSocketRow("N2_plain_frame_after_deflate", "/ws-deflate", {"cmd:send 201 100 text", "cmd:plain END", "last"},
                     203),
        gameDataRow("N3_game_data_664M_json", mailframes::hostileMailFrame),
        webSocketRow("honest_binary_12MB", "/ws", {"cmd:send 1 12000000 bytes"}, 1),
        webSocketRow("honest_binary_12MB_deflate", "/ws-deflate", {"cmd:send 1 12000000 bytes"}, 1),
        webSocketRow("honest_text_64KB_x200", "/ws", {"cmd:send 200 65536 text"}, 200),
        webSocketRow("honest_text_64KB_x200_deflate", "/ws-deflate", {"cmd:send 200 65536 text"}, 200),
        gameDataRow("honest_game_data_20MB", mailframes::honestMailFrame),
        echoRow("echo_text_x100000", 100000),
        silentServerRow("xhr_silent_server_x1000", 1000),
        silentServerRow("honest_xhr_silent_server_x10", 10),
    };
    return list;
}

Outcome runHere(const Shape* shape, const Ports& ports)
{
    Outcome outcome;
    ge::Director::getInstance();
    ge::LuaEngine* engine = ge::LuaEngine::getInstance();
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    lua_register_engine_modules(engine->getLuaStack()->getLuaState());
    HttpPacketCodec::getInstance()->setSessionValue(1);
    HttpPacketCodec::getInstance()->setKeyBytes({0x10, 0x20, 0x30, 0x40, 0x50});
    const auto start = std::chrono::steady_clock::now();
    if (shape)
        shape->run(ports, engine->getLuaStack(), outcome);
    outcome.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKb = ge::bench::peakKilobytes();
    return outcome;
}

// The run in a child process (its log dropped unless NETWORK_LOADS_LOG is
// set), at most five minutes; a failed child answers a negative peak.
Outcome runInAChild(const Shape* shape, const Ports& ports)
{
    return ge::bench::runInAChild<Outcome>("NETWORK_LOADS_LOG", 300, [&] { return runHere(shape, ports); });
}

void measure(benchmark::State& state, const Shape& shape)
{
    static ge::test::PythonServer loopback(kLoopbackScript);
    static ge::test::PythonServer game(kGameScript);
    const Ports ports{loopback.port(), game.port()};
    ge::test::ScratchFolder folder("network-loads");
    if (shape.answer) {
        // Written here and let go before the children start: they share none of it.
        const std::vector<unsigned char> bytes = shape.answer();
        folder.write("answer", std::string(bytes.begin(), bytes.end()));
    }
    for (auto _ : state) {
        if (shape.answer)
            game.command("answerfile 200 " + folder.file("answer"));
        const Outcome empty = runInAChild(nullptr, ports);
        const Outcome full = runInAChild(&shape, ports);
        if (empty.peakKb < 0 || full.peakKb < 0) {
            state.SkipWithError("a run did not finish (a crash or over five minutes)");
            return;
        }
        state.SetIterationTime(full.ms / 1000.0);
        state.counters["peak_MB"] = static_cast<double>(full.peakKb - empty.peakKb) / 1024.0;
        state.counters["messages"] = static_cast<double>(full.messages);
        state.counters["errors"] = static_cast<double>(full.errors);
        state.counters["threads"] = static_cast<double>(full.threads);
        state.counters["ms"] = full.ms;
        if (full.residentBeforeKb >= 0) {
            state.counters["resident_before_MB"] = static_cast<double>(full.residentBeforeKb) / 1024.0;
            state.counters["resident_after_MB"] = static_cast<double>(full.residentAfterKb) / 1024.0;
            state.counters["lua_before_MB"] = static_cast<double>(full.luaBeforeKb) / 1024.0;
            state.counters["lua_after_MB"] = static_cast<double>(full.luaAfterKb) / 1024.0;
        }
    }
}

const bool kRegistered = [] {
    for (const Shape& shape : shapes())
        benchmark::RegisterBenchmark((std::string("BM_NetworkLoad/") + shape.name).c_str(),
                                     [&shape](benchmark::State& state) { measure(state, shape); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
