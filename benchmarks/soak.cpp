// Memory over many games: the client plays the soak game (benchmarks/soak:
// each game a lobby fetched over HTTP as JSON and shown in a chat list, eight
// moves on a WebSocket that the server drops at the third and the game resumes
// on a new socket, discs falling with actions, a sound as each lands, chat
// rows) against its server on 127.0.0.1, headless on the stepped frame clock,
// for SOAK_GAMES games (default 200). After each game the script collects its
// heap fully and reports the client's resident memory and its Lua heap; in the
// "never_collected" row it calls no collection, and only the collector's own
// pace frees what the games let go.
// Counters: "rss_warm_MB" after game 10, "rss_game50_MB" after game 50,
// "rss_last_MB" after the last, "growth_pct" from game 50 to the last,
// "kb_per_game" the least-squares slope from game 50 on, "lua_last_KB" the Lua
// heap after the last game, "games" the games played, "client_cpu_s" the
// client's processor time (the wall time depends on the machine's load). The
// "game_client_reconnects" row plays through the game's own socket, which
// reconnects when dropped; the "never_dropped" row plays against a server
// that keeps every socket. SOAK_WRAP
// runs the client under a tool (SOAK_WRAP="heaptrack -o /tmp/soak"), SOAK_SET
// gives it more options ("--set soak.pace=1.5": seconds between moves), and
// SOAK_LOG=1 shows the client's own lines. benchmarks/soak_profile.sh diffs
// the heaps of a short and a long run; benchmarks/love_soak.sh plays the same
// games in love.
//
// The "soak_as_written" row plays a game as developers write it, never
// collecting (benchmarks/soak-as-written: an online Connect Four game with a
// lobby of room buttons, a leaderboard and a chat list, whose server drops
// the connection at each game's third move; the game reconnects and
// resumes), at the player's pace (in real time: a game every 10 s) for
// SOAK_MINUTES game minutes (default 10). Its meter gives resident memory and
// the Lua heap each minute. Counters: "rss_min3_MB" and "rss_last_MB",
// "growth_pct" between them, "mb_per_min" the least-squares slope from
// minute 3 on, "lua_last_KB", "minutes" and "client_cpu_s".
#include <benchmark/benchmark.h>

#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/PythonServer.h"
#include "tests/support/ScratchFolder.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Sample {
    int game;
    long rssKb;
    long luaKb;
};

// The game folder: the soak game's script, a disc image and a click (the
// empty file makes the folder the images are saved into).
void writeGame(ge::test::ScratchFolder& folder)
{
    folder.write("game/src/main.lua", fileText(GE_SOAK_GAME "/src/main.lua"));
    folder.write("game/res/.keep", "");
    ge::test::writeSolidPng(folder.file("game/res/disc.png"), 48, 48, {255, 255, 255, 255});
    ge::test::writeToneWav(folder.file("game/res/drop.wav"), 44100, 1, 0.08);
}

// Runs the client's command, handing each line to `sample`, which keeps what
// it reads (true) or not; SOAK_LOG=1 shows the rest. Sets the run's wall
// seconds and the client's processor seconds (user and system).
template <typename Sample>
void runClient(const std::string& command, Sample sample, double& seconds, double& cpuSeconds)
{
    const bool log = std::getenv("SOAK_LOG") != nullptr;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    std::FILE* client = popen(command.c_str(), "r");
    char line[512];
    while (client && std::fgets(line, sizeof line, client))
        if (!sample(line) && log)
            std::fputs(line, stderr);
    if (client)
        pclose(client);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto cpu = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    cpuSeconds = cpu(after) - cpu(before);
}

// Runs the client for that many games against the server at the port; the
// samples in order, empty when the client did not start.
std::vector<Sample> play(ge::test::ScratchFolder& folder, int port, int games, const std::string& socket, bool collects,
                         double& seconds, double& cpuSeconds)
{
    const char* wrap = std::getenv("SOAK_WRAP");
    const std::string command = "XDG_DATA_HOME='" + folder.file("data") + "' XDG_CACHE_HOME='" + folder.file("cache") +
                                "' timeout 900 " + (wrap ? wrap : "") + " '" GE_CLIENT "' --game '" +
                                folder.file("game") +
                                "' --frames 5000000 --every 0 --set soak.server=127.0.0.1:" + std::to_string(port) +
                                " --set soak.games=" + std::to_string(games) + " --set soak.socket=" + socket +
                                (collects ? " " : " --set soak.collect=never ") +
                                (std::getenv("SOAK_SET") ? std::getenv("SOAK_SET") : "") + " 2>&1";
    std::vector<Sample> samples;
    runClient(
        command,
        [&](const char* line) {
            Sample sample{};
            const char* report = std::strstr(line, "soak game ");
            if (!report || std::sscanf(report, "soak game %d rss_kb %ld lua_kb %ld", &sample.game, &sample.rssKb,
                                       &sample.luaKb) != 3)
                return false;
            samples.push_back(sample);
            return true;
        },
        seconds, cpuSeconds);
    return samples;
}

// The slope of resident memory over the games (or minutes) from `from` on, in
// kB a game.
double slopeKbPerGame(const std::vector<Sample>& samples, int from)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples)
        if (s.game >= from) {
            n += 1;
            sx += s.game;
            sy += static_cast<double>(s.rssKb);
            sxx += static_cast<double>(s.game) * s.game;
            sxy += static_cast<double>(s.game) * static_cast<double>(s.rssKb);
        }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

void soak(benchmark::State& state, bool keep, const char* socket, bool collects)
{
    const char* gamesText = std::getenv("SOAK_GAMES");
    const int games = gamesText ? std::atoi(gamesText) : 200;
    if (games < 60) {
        state.SkipWithError("SOAK_GAMES below 60: the figures start at game 50");
        return;
    }
    ge::test::ScratchFolder folder("soak");
    writeGame(folder);
    const std::string script = fileText(GE_SOAK_GAME "/server.py");
    std::vector<std::string> args;
    if (keep)
        args.push_back("keep");
    ge::test::PythonServer server(script.c_str(), args);
    for (auto _ : state) {
        double seconds = 0;
        double cpuSeconds = 0;
        const std::vector<Sample> samples = play(folder, server.port(), games, socket, collects, seconds, cpuSeconds);
        if (samples.size() != static_cast<size_t>(games)) {
            state.SkipWithError("the client did not play every game (SOAK_LOG=1 shows its lines)");
            return;
        }
        state.SetIterationTime(seconds);
        const double game50 = static_cast<double>(samples[49].rssKb);
        const double last = static_cast<double>(samples.back().rssKb);
        state.counters["rss_warm_MB"] = static_cast<double>(samples[9].rssKb) / 1024.0;
        state.counters["rss_game50_MB"] = game50 / 1024.0;
        state.counters["rss_last_MB"] = last / 1024.0;
        state.counters["growth_pct"] = (last - game50) / game50 * 100.0;
        state.counters["kb_per_game"] = slopeKbPerGame(samples, 50);
        state.counters["lua_last_KB"] = static_cast<double>(samples.back().luaKb);
        state.counters["games"] = static_cast<double>(samples.size());
        state.counters["client_cpu_s"] = cpuSeconds;
    }
}

// The game folder of the game as written: its scripts, and its pictures and
// sounds made here (one "sound" is text, as the game's own folder has it).
void writeGameAsWritten(ge::test::ScratchFolder& folder)
{
    for (const char* script : {"main.lua", "meter.lua"})
        folder.write(std::string("game/src/") + script, fileText(std::string(GE_SOAK_AS_WRITTEN "/src/") + script));
    folder.write("game/res/bad.wav", "this is not a sound");
    const struct {
        const char* name;
        int side;
        ge::Color4B color;
    } pictures[] = {{"button", 32, {70, 90, 150, 255}},
                    {"box", 32, {240, 240, 240, 255}},
                    {"spinner", 48, {200, 200, 255, 255}},
                    {"red", 64, {220, 40, 40, 255}},
                    {"yellow", 64, {240, 210, 40, 255}}};
    for (const auto& p : pictures)
        ge::test::writeSolidPng(folder.file(std::string("game/res/") + p.name + ".png"), p.side, p.side, p.color);
    const struct {
        const char* name;
        double seconds;
    } sounds[] = {{"drop", 0.11}, {"botdrop", 0.11}, {"chat", 0.05}, {"win", 0.49}, {"lose", 0.6}};
    for (const auto& sound : sounds)
        ge::test::writeToneWav(folder.file(std::string("game/res/") + sound.name + ".wav"), 22050, 1, sound.seconds);
}

// The player's input for that many frames: once, a click in the name box,
// "ada" and Return; then every 600 frames (10 s), a click on the first room,
// the keys 4 3 5 2 6 1 7 a second apart (every column, so that a game always
// ends), a click on "Back to lobby" and one on "Refresh".
std::string playerInput(int frames)
{
    std::string input = " --tap 40:440:115 --key 45:a --key 47:d --key 49:a --key 52:Return";
    for (int f = 120; f + 600 <= frames; f += 600) {
        input += " --tap " + std::to_string(f) + ":355:213";
        int at = f;
        for (const char* column : {"4", "3", "5", "2", "6", "1", "7"}) {
            at += 60;
            input += " --key " + std::to_string(at) + ":" + column;
        }
        input += " --tap " + std::to_string(f + 480) + ":690:560 --tap " + std::to_string(f + 540) + ":470:475";
    }
    return input;
}

void soak_as_written(benchmark::State& state)
{
    const char* minutesText = std::getenv("SOAK_MINUTES");
    const int minutes = minutesText ? std::atoi(minutesText) : 10;
    if (minutes < 4) {
        state.SkipWithError("SOAK_MINUTES below 4: the figures start at minute 3");
        return;
    }
    ge::test::ScratchFolder folder("soak-as-written");
    writeGameAsWritten(folder);
    const std::string script = fileText(GE_SOAK_AS_WRITTEN "/server.py");
    ge::test::PythonServer server(script.c_str(), {"--drop-after", "3"});
    const int frames = minutes * 3600;
    const char* wrap = std::getenv("SOAK_WRAP");
    const std::string command = "C4_HOST=127.0.0.1:" + std::to_string(server.port()) +
                                " ALSOFT_DRIVERS=null XDG_DATA_HOME='" + folder.file("data") + "' XDG_CACHE_HOME='" +
                                folder.file("cache") + "' " + (wrap ? wrap : "") + " '" GE_CLIENT "' --game '" +
                                folder.file("game") + "' --every 0 --realtime --frames " + std::to_string(frames + 60) +
                                playerInput(frames) + " 2>&1";
    for (auto _ : state) {
        double seconds = 0;
        double cpuSeconds = 0;
        std::vector<Sample> samples; // a minute each: the game number is the minute
        runClient(
            command,
            [&](const char* line) {
                const char* minute = std::strstr(line, "METER min ");
                const char* rss = std::strstr(line, " rss ");
                const char* lua = std::strstr(line, " lua ");
                double rssMb = 0;
                double luaKb = 0;
                Sample sample{};
                if (!minute || !rss || !lua || std::sscanf(minute, "METER min %d", &sample.game) != 1 ||
                    std::sscanf(rss, " rss %lf", &rssMb) != 1 || std::sscanf(lua, " lua %lf", &luaKb) != 1)
                    return false;
                sample.rssKb = static_cast<long>(rssMb * 1024);
                sample.luaKb = static_cast<long>(luaKb);
                samples.push_back(sample);
                return true;
            },
            seconds, cpuSeconds);
        if (samples.size() != static_cast<size_t>(minutes)) {
            state.SkipWithError("the client did not play every minute (SOAK_LOG=1 shows its lines)");
            return;
        }
        state.SetIterationTime(seconds);
        const double minute3 = static_cast<double>(samples[2].rssKb);
        const double last = static_cast<double>(samples.back().rssKb);
        state.counters["rss_min3_MB"] = minute3 / 1024.0;
        state.counters["rss_last_MB"] = last / 1024.0;
        state.counters["growth_pct"] = (last - minute3) / minute3 * 100.0;
        state.counters["mb_per_min"] = slopeKbPerGame(samples, 3) / 1024.0;
        state.counters["lua_last_KB"] = static_cast<double>(samples.back().luaKb);
        state.counters["minutes"] = static_cast<double>(samples.size());
        state.counters["client_cpu_s"] = cpuSeconds;
    }
}

BENCHMARK_CAPTURE(soak, dropped_at_third_move, false, "script", true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(soak, never_collected, false, "script", false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(soak, game_client_reconnects, false, "game", true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(soak, never_dropped, true, "script", true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(soak_as_written)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
