#include "tests/game/net/GameServer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
const char* const kScript =
#include "tests/game/net/GameServer.py.inc"
    ;

std::string readLine(int fd)
{
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::string hexOf(uint64_t value, int bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        text += digits[(value >> (shift + 4)) & 0xF];
        text += digits[(value >> shift) & 0xF];
    }
    return text;
}
} // namespace

GameServer& GameServer::instance()
{
    static GameServer server;
    return server;
}

GameServer::GameServer()
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        std::abort();
    _pid = fork();
    if (_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execlp("python3", "python3", "-c", kScript, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    _in = in[1];
    _out = out[0];
    _port = std::atoi(readLine(_out).c_str());
    if (_port <= 0) {
        std::fprintf(stderr, "game server did not start\n");
        std::abort();
    }
}

GameServer::~GameServer()
{
    close(_in); // ends the server's command loop
    close(_out);
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
}

std::string GameServer::command(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::string();
    return readLine(_out);
}

bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        scheduler->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpFor(double seconds)
{
    pumpUntil([] { return false; }, seconds);
}

std::string frameHex(const std::initializer_list<std::pair<int, std::string>>& packets)
{
    std::string hex = "00000000" + hexOf(packets.size(), 2);
    for (const auto& packet : packets) {
        hex += hexOf(static_cast<uint16_t>(packet.first), 2);
        hex += hexOf(packet.second.size(), 4);
        for (unsigned char c : packet.second)
            hex += hexOf(c, 1);
    }
    return hex;
}
