#pragma once

#include "tests/support/MainThreadPump.h"
#include "tests/support/PythonServer.h"

#include <cstdint>
#include <string>

// A stand-in game server on 127.0.0.1 (a Python program the test starts):
// scripted HTTP answers and one WebSocket client at /ws, driven by commands.
class GameServer {
public:
    static GameServer& instance();

    int port() const { return _process.port(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()) + "/game"; }
    std::string wsAddress() const { return "127.0.0.1:" + std::to_string(port()) + "/ws"; }

    // One command line (see GameServer.py.inc); returns the server's answer line.
    std::string command(const std::string& line) { return _process.command(line); }

private:
    GameServer();
    ge::test::PythonServer _process;
};

using ge::test::drainMainThread;
using ge::test::pumpFor;
using ge::test::pumpUntil;
// A frame of the game server holding the given packets (id, body bytes).
std::string frameHex(const std::initializer_list<std::pair<int, std::string>>& packets);
