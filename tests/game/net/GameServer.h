#pragma once

#include <functional>
#include <string>

// A stand-in game server on 127.0.0.1 (a Python program the test starts):
// scripted HTTP answers and one WebSocket client at /ws, driven by commands.
class GameServer {
public:
    static GameServer& instance();
    ~GameServer();

    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/game"; }
    std::string wsAddress() const { return "127.0.0.1:" + std::to_string(_port) + "/ws"; }

    // One command line (see GameServer.py.inc); returns the server's answer line.
    std::string command(const std::string& line);

private:
    GameServer();
    int _pid = -1;
    int _in = -1;
    int _out = -1;
    int _port = 0;
};

// Runs the main thread's scheduler until done() or the time is up; false on time-out.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0);
void pumpFor(double seconds);
// A frame of the game server holding the given packets (id, body bytes).
std::string frameHex(const std::initializer_list<std::pair<int, std::string>>& packets);
