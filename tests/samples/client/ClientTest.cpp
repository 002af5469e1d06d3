// The client program run as a developer runs it, on small games written here:
// its output, exit status and the files it leaves.
#include "engine/platform/Image.h"
#include "tests/samples/client/RunClient.h"
#include "tests/support/HangBound.h"
#include "tests/support/UpdateServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ge::test::linesWith;

struct Outcome {
    int status = -1;
    std::string output; // standard output and error
    long peakKilobytes = 0; // the program's peak resident memory
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("ge-client-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // A game folder with its entry script and, when given, its Config.plist.
    fs::path writeGame(const std::string& folder, const std::string& mainLua, const std::string& plistBody = "")
    {
        const fs::path dir = root / folder;
        fs::create_directories(dir / "src");
        std::ofstream(dir / "src" / "main.lua") << mainLua;
        if (!plistBody.empty())
            std::ofstream(dir / "Config.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                                << "<dict>" << plistBody << "</dict></plist>\n";
        return dir;
    }

    // Variables set for the program, beside the ones run sets.
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // Runs a program with the per-user folders inside the test's folder, so
    // that nothing reaches the real home and each test starts empty.
    Outcome run(const std::vector<std::string>& command, const Environment& environment = {})
    {
        const fs::path log = root / "output.txt";
        return finish(start(command, log, environment), log);
    }

    // Starts a program as run does, its output going to log.
    pid_t start(const std::vector<std::string>& command, const fs::path& log, const Environment& environment = {})
    {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
            unsetenv("GE_WRITABLE_PATH");
            unsetenv("GE_CACHES_PATH");
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (const auto& arg : command)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // Waits for a program start began, within the hang bound.
    static Outcome finish(pid_t pid, const fs::path& log)
    {
        Outcome result;
        int status = 0;
        rusage usage{};
        const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                ADD_FAILURE() << "the run did not end in " << ge::test::kHangBound.count() << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.peakKilobytes = usage.ru_maxrss;
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        result.output = text.str();
        return result;
    }

    Outcome client(const fs::path& game, std::vector<std::string> options, const Environment& environment = {})
    {
        options.insert(options.begin(), {GE_CLIENT, "--game", game.string()});
        return run(options, environment);
    }

    // What the scripts printed, in order, without the "[LUA-print] " before.
    static std::vector<std::string> printed(const std::string& text)
    {
        std::vector<std::string> found;
        for (const std::string& line : linesWith(text, "[LUA-print] "))
            found.push_back(line.substr(line.find("] ") + 2));
        return found;
    }

    fs::path root;
};

// The scripts switch scenes through transitions, which disable the event
// dispatcher, while every frame is captured. Each frame's clear colour counts
// the frames, so each file must hold the frame of its own number.
TEST_F(ClientTest, EveryFrameIsCapturedUnderItsOwnNumberThroughTransitions)
{
    const fs::path game = writeGame("transitions", R"(
local director = ge.Director:getInstance()
director:runWithScene(ge.Scene:create())
director:setClearColor({r = 0, g = 0.5, b = 0, a = 1})
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  director:setClearColor({r = frame / 255, g = 0.5, b = 0, a = 1})
  if frame % 8 == 2 then
    director:replaceScene(ge.TransitionMoveInL:create(0.1, ge.Scene:create()))
  end
end, 0, false)
)");
    const fs::path out = root / "frames";
    const int frames = 30;
    const Outcome result = client(game, {"--frames", std::to_string(frames), "--every", "1", "--out", out.string()});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(linesWith(result.output, "could not write").empty()) << result.output;
    EXPECT_EQ(linesWith(result.output, "wrote ").size(), static_cast<std::size_t>(frames)) << result.output;

    int first = -1;
    for (int n = 1; n <= frames; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", n);
        auto* image = new ge::Image();
        ASSERT_TRUE(image->initWithImageFile((out / name).string())) << name;
        const int red = image->getData()[0];
        const int green = image->getData()[1];
        image->release();
        EXPECT_EQ(green, 128) << name << " holds the clear colour";
        if (first < 0)
            first = red;
        EXPECT_EQ(red, first + n - 1) << name;
    }
}

// A failed image load names the file and where it was looked for, in one
// line; a probe for a file that may be absent says nothing.
TEST_F(ClientTest, AFailedImageLoadNamesTheFile)
{
    const fs::path game = writeGame("images", R"(
release_print(ge.Sprite:create("res/bal.png") == nil and "no ball" or "a ball")
release_print(ge.FileUtils:getInstance():isFileExist("res/probe.png") and "probe found" or "probe absent")
release_print(ge.Sprite:create("res/text.png") == nil and "no text image" or "a text image")
)");
    fs::create_directories(game / "res");
    std::ofstream(game / "res" / "text.png") << "not an image";
    const Outcome result = client(game, {"--frames", "1", "--every", "0"});
    ASSERT_EQ(result.status, 0) << result.output;

    const auto ball = linesWith(result.output, "bal.png");
    ASSERT_EQ(ball.size(), 1u) << result.output;
    EXPECT_NE(ball[0].find("res/bal.png"), std::string::npos);
    EXPECT_NE(ball[0].find((game / "res" / "bal.png").string()), std::string::npos) << "the place looked in";
    EXPECT_EQ(linesWith(result.output, "probe.png").size(), 0u) << result.output;
    EXPECT_EQ(linesWith(result.output, "probe absent").size(), 1u);
    const auto text = linesWith(result.output, "text.png");
    ASSERT_EQ(text.size(), 1u) << result.output;
    EXPECT_NE(text[0].find((game / "res" / "text.png").string()), std::string::npos);
    EXPECT_EQ(linesWith(result.output, "no ball").size(), 1u);
    EXPECT_EQ(linesWith(result.output, "no text image").size(), 1u);
}

// The game keeps running after a script error; the exit status says at the
// end that errors happened. Errors the scripts catch themselves do not count.
TEST_F(ClientTest, ExitStatusReportsUncaughtScriptErrors)
{
    const std::string ticker = R"(
local ticks = 0
ge.Director:getInstance():getScheduler():scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks == 2 then FAULT end
  if ticks == 6 then release_print("still running") end
end, 0, false)
)";
    auto withFault = [&ticker](const std::string& fault) {
        std::string text = ticker;
        text.replace(text.find("FAULT"), 5, fault);
        return text;
    };
    const struct {
        const char* name;
        std::string script;
        int status;
    } cases[] = {
        {"clean", withFault("release_print('tick two')"), 0},
        {"caught", withFault("pcall(error, 'caught on purpose')"), 0},
        {"uncaught", withFault("error('failed on purpose')"), 3},
        {"shown by the scripts' handler",
         "function __G__TRACKBACK__(message) release_print('handler: ' .. tostring(message)) end\n" +
             withFault("error('failed on purpose')"),
         3},
    };
    int index = 0;
    for (const auto& c : cases) {
        const fs::path game = writeGame("errors" + std::to_string(index++), c.script);
        const Outcome result = client(game, {"--frames", "8", "--every", "0"});
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
        EXPECT_EQ(linesWith(result.output, "still running").size(), 1u) << c.name << "\n" << result.output;
        EXPECT_EQ(linesWith(result.output, "frames run: 8").size(), 1u) << c.name;
    }
}

// A headless frame moves the game's clock as the display link would: the
// refresh period (1/60 s) times the frames of the animation interval, not
// the interval itself.
TEST_F(ClientTest, HeadlessFramesStepTheRefreshPeriodTimesTheIntervalsFrames)
{
    const fs::path game = writeGame("clock", R"(
local ticks = 0
local director = ge.Director:getInstance()
director:getScheduler():scheduleScriptFunc(function(dt)
  ticks = ticks + 1
  if ticks == 4 then
    release_print(string.format("step %.4f", dt))
    director:setAnimationInterval(1 / 30)
  end
  if ticks == 8 then release_print(string.format("step %.4f", dt)) end
end, 0, false)
)");
    const Outcome result = client(game, {"--frames", "10", "--every", "0"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(linesWith(result.output, "step "),
              (std::vector<std::string>{"[LUA-print] step 0.0167", "[LUA-print] step 0.0333"}))
        << result.output;
}

// --drag puts a finger down, moves it over the frames and lifts it at the end
// point, in view points from the top-left corner; a bad drag is refused.
TEST_F(ClientTest, ADragMovesOneFingerAcrossTheFrames)
{
    const fs::path game = writeGame("drag", R"(
local scene = ge.Scene:create()
local listener = ge.EventListenerTouchOneByOne:create()
local function report(name)
  return function(touch)
    local p = touch:getLocationInView()
    release_print(string.format("%s %d %d", name, p.x, p.y))
    return true
  end
end
listener:registerScriptHandler(report("began"), 40)
listener:registerScriptHandler(report("moved"), 41)
listener:registerScriptHandler(report("ended"), 42)
scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, scene)
ge.Director:getInstance():runWithScene(scene)
)");
    const Outcome result = client(game, {"--frames", "8", "--every", "0", "--drag", "3:100:200:300:100:4"});
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<std::string> touches;
    for (const char* phase : {"began ", "moved ", "ended "})
        for (const std::string& line : linesWith(result.output, phase))
            touches.push_back(line);
    EXPECT_EQ(touches, (std::vector<std::string>{"[LUA-print] began 100 200", "[LUA-print] moved 150 175",
                                                 "[LUA-print] moved 200 150", "[LUA-print] moved 250 125",
                                                 "[LUA-print] moved 300 100", "[LUA-print] ended 300 100"}))
        << result.output;
    EXPECT_EQ(client(game, {"--drag", "3:1:2:3:4:0"}).status, 2);
}

// A menu with a "Restart game" item in the middle of the screen, for a
// script that has its director and scene in those locals.
const char kRestartMenu[] = R"(
local item = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Restart game", "DejaVu Sans", 24))
item:registerScriptTapHandler(function()
  release_print('restart asked at frame ' .. director:getTotalFrames())
  director:restart()
end)
local menu = ge.Menu:create(item)
menu:setPosition(480, 320)
scene:addChild(menu)
)";

// A "Restart game" menu item brings the game's first screen back at the
// frame after the restart's tick, which draws nothing: the entry script runs
// again once, in the same Lua
// state (globals kept, a module required once), the old scene's nodes are
// gone, and taps land where they did before.
TEST_F(ClientTest, ARestartGameMenuItemBringsTheFirstScreenBack)
{
    const fs::path game = writeGame("restart", R"(
local director = ge.Director:getInstance()
starts = (starts or 0) + 1
require "src.counted"
release_print(string.format('start %d, module runs %d, frame %d', starts, moduleRuns, director:getTotalFrames()))
if oldLayer then release_print('old layer usable: ' .. tostring(pcall(oldLayer.getTag, oldLayer))) end
local scene = ge.Scene:create()
oldLayer = ge.LayerColor:create({r = 0, g = 0, b = 200, a = 255})
scene:addChild(oldLayer)
)" + std::string(kRestartMenu) + R"(
local touches = ge.EventListenerTouchOneByOne:create()
touches:registerScriptHandler(function(touch)
  local p = touch:getLocation()
  release_print(string.format('touch at %.1f %.1f', p.x, p.y))
  return false
end, 40)
director:getEventDispatcher():addEventListenerWithFixedPriority(touches, -1)
director:runWithScene(scene)
)");
    std::ofstream(game / "src" / "counted.lua") << "moduleRuns = (moduleRuns or 0) + 1\nreturn {}\n";
    const fs::path out = root / "frames";
    const Outcome result = client(game, {"--frames", "20", "--every", "10", "--out", out.string(), "--tap", "3:100:600",
                                         "--tap", "5:480:320", "--tap", "9:100:600", "--tap", "12:480:320"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(printed(result.output),
              (std::vector<std::string>{"start 1, module runs 1, frame 0", "touch at 100.0 40.0",
                                        "touch at 480.0 320.0", "restart asked at frame 4",
                                        "start 2, module runs 1, frame 4", "old layer usable: false",
                                        "touch at 100.0 40.0", "touch at 480.0 320.0", "restart asked at frame 10",
                                        "start 3, module runs 1, frame 10", "old layer usable: false"}))
        << result.output;
    for (const char* name : {"frame-00010.png", "frame-00020.png"}) {
        auto* image = new ge::Image();
        ASSERT_TRUE(image->initWithImageFile((out / name).string())) << name;
        EXPECT_EQ(image->getData()[2], 200) << name << " shows the game's layer";
        image->release();
    }
}

// A tap, drag or scroll that cannot be done is refused, saying what its
// value should be: a frame from 1, then finite numbers (a float must hold
// them), a drag's frame count last.
TEST_F(ClientTest, BadPointerOptionsAreRefusedSayingTheirForm)
{
    const fs::path game = writeGame("pointer", "ge.Director:getInstance():runWithScene(ge.Scene:create())\n");
    const struct {
        const char* option;
        const char* form;
        std::vector<const char*> values;
    } refused[] = {
        {"--scroll",
         "FRAME:X:Y:DY",
         {"5:1:2", "5:1:2:3:4", "5:1:2:nan", "5:1:2:1e39", "0:1:2:1", "1.5:1:2:1", "5:1:2:1x", "5: 1:2:1", "5:1::1", "",
          "5:1:2:0", "5:1:2:0.5", "5:1:2:-1.25", "5:1:2:1001", "5:nan:2:1"}},
        {"--tap", "FRAME:X:Y", {"-1:1:2", "5:1:2:", "5:1:2x", "100000001:1:2", "5:inf:2"}},
        {"--drag", "FRAME:X1:Y1:X2:Y2:FRAMES", {"5:1:2:3:4:0", "5:1:2:3:4:2.5", "x:1:2:3:4:5"}},
    };
    for (const auto& r : refused)
        for (const char* value : r.values) {
            const Outcome result = client(game, {"--frames", "2", "--every", "0", r.option, value});
            EXPECT_EQ(result.status, 2) << r.option << " " << value;
            EXPECT_NE(result.output.find(std::string(r.option) + " " + value + ": expected " + r.form + ", with FRAME"),
                      std::string::npos)
                << result.output;
        }
    // Fractions, signs and exponents are numbers; the frame may be written 3.0;
    // a scroll is whole wheel steps, either way.
    EXPECT_EQ(client(game, {"--frames", "2", "--every", "0", "--scroll", "3.0:-1.5:2e2:-1000", "--scroll", "1:1:2:2e0",
                            "--tap", "1:+4:5"})
                  .status,
              0);
    const Outcome help = run({GE_CLIENT, "--help"});
    EXPECT_NE(help.output.find("each step is a scroll\n                   event of its own, of 1 or -1"),
              std::string::npos)
        << help.output;
}

// Each game keeps its own user defaults, in a folder named by the GameId of
// its Config.plist, else by its folder's name and a hash of its full path: two
// games in folders of the same name keep apart, and a game finds its values
// again in a later run. The path the scripts are given is the file that
// holds them.
TEST_F(ClientTest, EachGameKeepsItsOwnUserDefaults)
{
    auto script = [](const std::string& name) {
        return "local ud = ge.UserDefault:getInstance()\n"
               "release_print('before=' .. ud:getStringForKey('who', ''))\n"
               "ud:setStringForKey('who', '" +
               name +
               "')\n"
               "ud:flush()\n"
               "release_print('path=' .. ge.UserDefault:getXMLFilePath())\n"
               "release_print('exists=' .. tostring(ge.UserDefault:isXMLFileExist()))\n";
    };
    const fs::path first = writeGame("one/game", script("first"));
    const fs::path second = writeGame("two/game", script("second"));
    const fs::path named = writeGame("three/game", script("named"), "<key>GameId</key><string>named game</string>");
    const struct {
        fs::path game;
        const char* before;
    } runs[] = {
        {first, "before="}, {second, "before="}, {named, "before="}, {first, "before=first"}, {named, "before=named"},
    };
    std::map<fs::path, std::string> folders;
    for (const auto& r : runs) {
        const Outcome result = client(r.game, {"--frames", "1", "--every", "0"});
        ASSERT_EQ(result.status, 0) << result.output;
        const auto before = linesWith(result.output, "before=");
        ASSERT_EQ(before.size(), 1u) << result.output;
        EXPECT_EQ(before[0].substr(before[0].find("before=")), r.before) << "values of another game leaked in";
        const auto path = linesWith(result.output, "path=");
        ASSERT_EQ(path.size(), 1u) << result.output;
        const fs::path file = path[0].substr(path[0].find("path=") + 5);
        EXPECT_EQ(file.filename(), "UserDefaults.plist");
        EXPECT_EQ(file.parent_path().parent_path(), root / "data");
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(linesWith(result.output, "exists=true").size(), 1u) << result.output;
        EXPECT_EQ(linesWith(result.output, "saved data in " + file.parent_path().string() + "/").size(), 1u)
            << result.output;
        const auto known = folders.emplace(r.game, file.parent_path().filename().string());
        EXPECT_EQ(known.first->second, file.parent_path().filename().string()) << "the same game, the same folder";
    }
    EXPECT_EQ(folders[named], "named_game");
    for (const fs::path& game : {first, second}) {
        const std::string& folder = folders[game];
        EXPECT_EQ(folder.size(), std::string("game-").size() + 16) << folder;
        EXPECT_EQ(folder.rfind("game-", 0), 0u) << folder;
        EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", 5), std::string::npos) << folder;
    }
    EXPECT_NE(folders[first], folders[second]);
}

// A value given with --set is a user default like any other: the scripts read
// it, and later runs without the option still find it; --help says so.
TEST_F(ClientTest, SetValuesAreKeptForLaterRunsAsHelpSays)
{
    const fs::path game = writeGame("settings", R"(
release_print('colour=' .. ge.UserDefault:getInstance():getStringForKey('colour', 'none'))
)");
    const struct {
        std::vector<std::string> options;
        const char* seen;
    } runs[] = {
        {{}, "colour=none"},
        {{"--set", "colour=red"}, "colour=red"},
        {{}, "colour=red"},
        {{"--set", "colour="}, "colour="},
    };
    for (const auto& r : runs) {
        std::vector<std::string> options = {"--frames", "1", "--every", "0"};
        options.insert(options.end(), r.options.begin(), r.options.end());
        const Outcome result = client(game, options);
        ASSERT_EQ(result.status, 0) << result.output;
        const auto seen = linesWith(result.output, "colour=");
        ASSERT_EQ(seen.size(), 1u) << result.output;
        EXPECT_EQ(seen[0].substr(seen[0].find("colour=")), r.seen);
    }

    const Outcome help = run({GE_CLIENT, "--help"});
    EXPECT_EQ(help.status, 0) << help.output;
    const auto set = linesWith(help.output, "  --set KEY=VALUE");
    ASSERT_EQ(set.size(), 1u) << help.output;
    EXPECT_NE(help.output.find("kept for later runs"), std::string::npos) << help.output;
    EXPECT_EQ(linesWith(help.output, "  --verbose").size(), 1u) << help.output;
    EXPECT_EQ(linesWith(help.output, "  --scroll FRAME:X:Y:DY").size(), 1u) << help.output;
    EXPECT_NE(help.output.find("ge.EventListenerMouse"), std::string::npos) << help.output;
    EXPECT_EQ(run({GE_CLIENT, "--no-such-option"}).status, 2);
}

// A value a game sets and never flushes is there in the next run, as the
// device's store saves on its own before the app ends.
TEST_F(ClientTest, ValuesAGameSetsWithoutFlushingAreKept)
{
    const fs::path game = writeGame("unflushed", R"(
local defaults = ge.UserDefault:getInstance()
release_print('visits=' .. defaults:getIntegerForKey('visits', 0))
defaults:setIntegerForKey('visits', defaults:getIntegerForKey('visits', 0) + 1)
)");
    for (const char* seen : {"visits=0", "visits=1", "visits=2"}) {
        const Outcome result = client(game, {"--frames", "1", "--every", "0"});
        ASSERT_EQ(result.status, 0) << result.output;
        const auto lines = linesWith(result.output, "visits=");
        ASSERT_EQ(lines.size(), 1u) << result.output;
        EXPECT_EQ(lines[0].substr(lines[0].find("visits=")), seen);
    }
}

// The disk refuses a frame's settings write (a folder stands where the file
// belongs) and the scripts change nothing after that frame: a moment later
// it takes writes again, the scripts end the director, and the change is in
// the file. A disk that refuses every write costs the change, and the exit
// says so in one line.
TEST_F(ClientTest, ASettingsWriteTheDiskRefusedIsTriedAgain)
{
    const std::string script = R"(
local files = ge.FileUtils:getInstance()
local path = ge.UserDefault:getXMLFilePath()
release_print('path=' .. path)
files:createDirectory(path)
ge.UserDefault:getInstance():setStringForKey('probe.kept', 'yes')
local ticks = 0
ge.Director:getInstance():getScheduler():scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks == 2 then
    if REFUSES_ONCE then files:removeDirectory(path) end
    ge.Director:getInstance():endToLua()
  end
end, 0, false)
)";
    for (const bool refusesOnce : {true, false}) {
        std::string text = script;
        text.replace(text.find("REFUSES_ONCE"), 12, refusesOnce ? "true" : "false");
        const fs::path game = writeGame(refusesOnce ? "refuses-once" : "refuses-always", text);
        const Outcome result = client(game, {"--frames", "10", "--every", "0"});
        ASSERT_EQ(result.status, 0) << result.output;
        const auto named = linesWith(result.output, "path=");
        ASSERT_EQ(named.size(), 1u) << result.output;
        const std::string path = named[0].substr(named[0].find("path=") + 5);
        EXPECT_EQ(linesWith(result.output, "(ended by the scripts)").size(), 1u) << result.output;
        const auto lost = linesWith(result.output, "at exit;");
        if (refusesOnce) {
            std::ifstream in(path);
            std::stringstream written;
            written << in.rdbuf();
            EXPECT_NE(written.str().find("<key>probe.kept</key>"), std::string::npos) << written.str();
            EXPECT_TRUE(lost.empty()) << result.output;
        } else {
            // The platform's stand-ins keep a value of their own there too.
            ASSERT_EQ(lost.size(), 1u) << result.output;
            EXPECT_NE(lost[0].find("user defaults: cannot write " + path + " at exit; 2 changed keys lost"),
                      std::string::npos)
                << lost[0];
        }
    }
}

// A run logs what the game says, not the platform stand-ins' greetings nor
// the physics library's banner: those come with --verbose. Standard output
// is whole again after the physics world is made.
TEST_F(ClientTest, StartUpLinesOfTheStandInsComeOnlyWhenVerbose)
{
    const fs::path game = writeGame("quiet", R"(
ge.Director:getInstance():runWithScene(ge.Scene:createWithPhysics())
release_print('after the physics world')
)");
    const char* const startUpLines[] = {"PushClient: set up",
                                        "registrationID",
                                        "AccountPlatform: initialised",
                                        "CrashReporter: started",
                                        "Reachability: notifier started",
                                        "cpSpace"};
    for (const bool verbose : {false, true}) {
        std::vector<std::string> options = {"--frames", "2", "--every", "0"};
        if (verbose)
            options.push_back("--verbose");
        const Outcome result = client(game, options);
        ASSERT_EQ(result.status, 0) << result.output;
        for (const char* line : startUpLines)
            EXPECT_EQ(linesWith(result.output, line).size(), verbose ? 1u : 0u)
                << line << (verbose ? " with" : " without") << " --verbose\n"
                << result.output;
        EXPECT_EQ(linesWith(result.output, "after the physics world").size(), 1u) << result.output;
        EXPECT_EQ(linesWith(result.output, "frames run: 2").size(), 1u) << result.output;
    }
}

// A voice clip still playing when the program ends: the audio device is
// closed before the audio library's own clean-up, which reports a device
// left open.
TEST_F(ClientTest, AVoicePlayingAtTheEndLeavesNoDeviceOpen)
{
    const fs::path game = writeGame("voice", R"(
local voice = PlayVoice:getInstance()
local file = io.open(ge.FileUtils:getInstance():getWritablePath() .. "Voice/clip", "wb")
file:write(string.rep("\0", 38 * 250))
file:close()
voice:downFile("http://127.0.0.1:1/", "clip")
)");
    const Outcome result = client(game, {"--frames", "3", "--every", "0"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(linesWith(result.output, "voice size is 9500").size(), 1u) << result.output;
    EXPECT_TRUE(linesWith(result.output, "not closed").empty()) << result.output;
}

// The sample's runner starts the sample's server and taps only for the sample:
// another game gets neither.
TEST_F(ClientTest, TheSampleRunnerLeavesOtherGamesAlone)
{
    const fs::path game = writeGame("own", R"(
local director = ge.Director:getInstance()
director:runWithScene(ge.Scene:create())
release_print('server=' .. ge.UserDefault:getInstance():getStringForKey('sample.server', 'none'))
local touches = ge.EventListenerTouchOneByOne:create()
touches:registerScriptHandler(function() release_print('touched') return true end, 40)
director:getEventDispatcher():addEventListenerWithFixedPriority(touches, 1)
)");
    const Outcome result = run({"/bin/bash", GE_RUN_WITH_SERVER, GE_CLIENT, "--game", game.string(), "--frames", "110",
                                "--every", "0", "--tap", "5:10:10"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(linesWith(result.output, "server=none").size(), 1u) << result.output;
    EXPECT_EQ(linesWith(result.output, "touched").size(), 1u) << "only the run's own tap\n" << result.output;
}

// Frames are stepped as the display link runs them: each moves the clock by
// the animation interval rounded down to whole 60 Hz refreshes, so the
// start-up interval of 0.025 s gives 1/60 s frames. The first frame after a
// change of interval has no delta time; the two after it are printed.
TEST_F(ClientTest, FramesStepByTheRefreshesOfTheAnimationInterval)
{
    const fs::path game = writeGame("timing", R"(
local director = ge.Director:getInstance()
director:runWithScene(ge.Scene:create())
local intervals = {false, 1 / 30, 0.05, 0.02}
local frame = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  frame = frame + 1
  local phase, index = (frame - 1) % 4, math.floor((frame - 1) / 4) + 1
  if phase == 0 and intervals[index] then
    director:setAnimationInterval(intervals[index])
  elseif phase >= 2 and intervals[index] ~= nil then
    release_print(string.format('interval %.4f dt %.4f', director:getAnimationInterval(), dt))
  end
end, 0, false)
)");
    const Outcome result = client(game, {"--frames", "24", "--every", "0"});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> expected = {"interval 0.0250 dt 0.0167", "interval 0.0250 dt 0.0167",
                                               "interval 0.0333 dt 0.0333", "interval 0.0333 dt 0.0333",
                                               "interval 0.0500 dt 0.0500", "interval 0.0500 dt 0.0500",
                                               "interval 0.0200 dt 0.0167", "interval 0.0200 dt 0.0167"};
    std::vector<std::string> seen;
    for (const std::string& line : linesWith(result.output, "interval "))
        seen.push_back(line.substr(line.find("interval ")));
    EXPECT_EQ(seen, expected) << result.output;
}

// --key presses and releases a key at a frame, as the window's keyboard
// would: keyboard listeners hear it with its code of ge.EventKeyboard.KeyCode.
// A key without a name or a frame is refused with the usage text.
TEST_F(ClientTest, KeysPressedByNameReachTheKeyboardListeners)
{
    const fs::path game = writeGame("keys", R"(
local listener = ge.EventListenerKeyboard:create()
local ticks = 0 -- the first frame runs no scheduled function
ge.Director:getInstance():getScheduler():scheduleScriptFunc(function() ticks = ticks + 1 end, 0, false)
listener:registerScriptHandler(function(code) release_print('down ' .. code .. ' at ' .. ticks) end, 38)
listener:registerScriptHandler(function(code) release_print('up ' .. code) end, 39)
ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
)");
    const Outcome result = client(game, {"--frames", "6",     "--every", "0",           "--key", "2:a",   "--key",
                                         "3:Escape", "--key", "3:space", "--key",       "4:F12", "--key", "4:Return",
                                         "--key",    "5:5",   "--key",   "5:BackSpace", "--key", "5:Tab"});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> expected = {
        "[LUA-print] down 124 at 0", "[LUA-print] up 124", "[LUA-print] down 6 at 1",  "[LUA-print] up 6",
        "[LUA-print] down 59 at 1",  "[LUA-print] up 59",  "[LUA-print] down 58 at 2", "[LUA-print] up 58",
        "[LUA-print] down 10 at 2",  "[LUA-print] up 10",  "[LUA-print] down 81 at 3", "[LUA-print] up 81",
        "[LUA-print] down 7 at 3",   "[LUA-print] up 7",   "[LUA-print] down 8 at 3",  "[LUA-print] up 8"};
    std::vector<std::string> seen;
    for (const std::string& line : linesWith(result.output, "[LUA-print] "))
        seen.push_back(line);
    EXPECT_EQ(seen, expected) << result.output;

    for (const char* key : {"2", "2:", "x:a", "2:NoSuchKey", "2:eacute", "2:a:0", "2:a:x", "2:a:3:4", "2::3"}) {
        const Outcome refused = client(game, {"--frames", "2", "--key", key});
        EXPECT_EQ(refused.status, 2) << key;
        EXPECT_NE(refused.output.find("--key FRAME:NAME[:FRAMES]"), std::string::npos) << refused.output;
    }
    // A name that names no key is shown with a few that do, and the one meant when only its case differs.
    const struct {
        const char* key;
        const char* says;
    } names[] = {{"2:Spacebar", "--key 2:Spacebar: no key is named \"Spacebar\"; names are X11 key names: a, A, 5, "
                                "space, Escape,"},
                 {"3:escape:4", "--key 3:escape:4: no key is named \"escape\" (did you mean Escape?);"},
                 {"3:backspace", "(did you mean BackSpace?)"}};
    for (const auto& name : names) {
        const Outcome refused = client(game, {"--frames", "2", "--key", name.key});
        EXPECT_EQ(refused.status, 2) << name.key;
        EXPECT_NE(refused.output.find(name.says), std::string::npos) << refused.output;
    }
}

// An error raised from the same place in every frame is logged in full
// once, then counted: a line after each thousand repeats and one at the end
// for the rest. Each error is counted alike, and the exit status reports
// them all.
TEST_F(ClientTest, AnErrorRepeatedEveryFrameIsLoggedOnceThenCounted)
{
    const fs::path game = writeGame("repeats", R"(
local scheduler = ge.Director:getInstance():getScheduler()
local ticks = 0
scheduler:scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks <= 1200 then
    local sheet = nil
    sheet:getContentSize()
  end
end, 0, false)
local slow = 0
scheduler:scheduleScriptFunc(function()
  slow = slow + 1
  if slow % 100 == 0 then error("every hundredth frame") end
end, 0, false)
)");
    const Outcome result = client(game, {"--frames", "1210", "--every", "0"});
    EXPECT_EQ(result.status, 3) << result.output;
    const auto every = linesWith(result.output, "attempt to index local 'sheet'");
    ASSERT_EQ(every.size(), 3u) << result.output;
    EXPECT_EQ(every[0], "[LUA ERROR] src/main.lua:8: attempt to index local 'sheet' (a nil value)");
    EXPECT_EQ(every[1], "[LUA ERROR] the same error 1000 more times: " + every[0].substr(12));
    EXPECT_EQ(every[2], "[LUA ERROR] the same error 199 more times: " + every[0].substr(12));
    EXPECT_EQ(linesWith(result.output, "every hundredth frame"),
              (std::vector<std::string>{"[LUA ERROR] src/main.lua:14: every hundredth frame",
                                        "[LUA ERROR] the same error 11 more times: src/main.lua:14: every hundredth "
                                        "frame"}))
        << result.output;
    EXPECT_EQ(linesWith(result.output, "stack traceback:").size(), 2u) << result.output;
    EXPECT_EQ(linesWith(result.output, "script errors the scripts did not catch: 1212").size(), 1u) << result.output;
}

// A headless frame waits for the one before the last, as a display with two
// buffers presents them, so the GL driver queues no more than two frames of
// work: a game that changes what it shows every frame keeps its memory flat
// over ten times the frames, with no frames written.
TEST_F(ClientTest, AHeadlessRunKeepsItsMemoryFlatOverItsFrames)
{
    const fs::path game = writeGame("memory", R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
local layer = ge.LayerColor:create({r = 0, g = 0, b = 0, a = 255}, 200, 200)
scene:addChild(layer)
for i = 1, 40 do
  local box = ge.LayerColor:create({r = i * 6, g = 255 - i * 6, b = 90, a = 255}, 300, 12)
  box:setPosition(i * 10, i * 15)
  scene:addChild(box)
end
local label = ge.Label:createWithSystemFont("0", "Arial", 30)
label:setPosition(600, 300)
scene:addChild(label)
director:runWithScene(scene)
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  layer:setPosition(frame % 700, (frame * 3) % 400)
  label:setString(tostring(frame))
end, 0, false)
)");
    // The address sanitizer holds freed memory back, up to 256 MB, which
    // would grow with the frames: a small hold keeps the measure to the game.
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string smallHold = std::string(sanitizerOptions ? sanitizerOptions : "") + ":quarantine_size_mb=8";
    long peaks[2] = {};
    int index = 0;
    for (const int frames : {300, 3000}) {
        const Outcome result =
            client(game, {"--frames", std::to_string(frames), "--every", "0"}, {{"ASAN_OPTIONS", smallHold}});
        ASSERT_EQ(result.status, 0) << result.output;
        ASSERT_GT(result.peakKilobytes, 0);
        peaks[index++] = result.peakKilobytes;
    }
    EXPECT_LE(peaks[1], peaks[0] * 11 / 10)
        << "peak " << peaks[0] << " KB at 300 frames, " << peaks[1] << " KB at 3000";
}

// A fling's speed is measured on the frame clock, which starts at the same
// time in every headless run: the same drag over a list gives the same
// frames byte for byte, and a tap after the fling lands on the same row.
TEST_F(ClientTest, AListDragGivesTheSameFramesEveryRun)
{
    const fs::path game = writeGame("fling", R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
local list = geui.ListView:create()
list:setContentSize({width = 300, height = 200})
list:setPosition(20, 20)
for i = 1, 40 do
  local row = geui.Layout:create()
  row:setContentSize({width = 300, height = 40})
  row:setBackGroundColorType(1)
  row:setBackGroundColor({r = (i * 53) % 256, g = (i * 97) % 256, b = (i * 31) % 256})
  row:setTouchEnabled(true)
  row:addTouchEventListener(function(_, event) if event == 2 then release_print("tapped row " .. i) end end)
  list:pushBackCustomItem(row)
end
scene:addChild(list)
director:runWithScene(scene)
)");
    // A quick flick up, then a tap in the middle of the list once it slowed.
    const std::vector<std::string> options = {"--frames", "90",        "--every", "6", "--drag", "5:170:610:170:450:3",
                                              "--tap",    "80:170:520"};
    std::vector<std::map<std::string, std::string>> runs;
    std::vector<std::string> taps;
    for (const char* out : {"first", "second"}) {
        std::vector<std::string> command = options;
        command.insert(command.end(), {"--out", (root / out).string()});
        const Outcome result = client(game, command);
        ASSERT_EQ(result.status, 0) << result.output;
        const auto tapped = linesWith(result.output, "tapped row");
        ASSERT_EQ(tapped.size(), 1u) << result.output;
        taps.push_back(tapped[0]);
        std::map<std::string, std::string> frames;
        for (const auto& file : fs::directory_iterator(root / out)) {
            std::stringstream bytes;
            bytes << std::ifstream(file.path(), std::ios::binary).rdbuf();
            frames[file.path().filename().string()] = bytes.str();
        }
        runs.push_back(std::move(frames));
    }
    ASSERT_EQ(runs[0].size(), 15u);
    EXPECT_EQ(taps[0], taps[1]);
    for (const auto& [name, bytes] : runs[0]) {
        ASSERT_EQ(runs[1].count(name), 1u) << name;
        EXPECT_TRUE(runs[1][name] == bytes) << name << " differs between the runs";
    }
    // The list moved: the frames before and after the flick differ.
    EXPECT_FALSE(runs[0]["frame-00006.png"] == runs[0]["frame-00060.png"]);
}

// Script errors name the file by its path in the game folder, however deep
// the folder lies, and an error that fails the start is printed once.
TEST_F(ClientTest, ScriptErrorsNameTheFileInTheGameFolderOnce)
{
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/game";
    const struct {
        const char* name;
        std::string mainLua;
        int status;
        const char* place;
    } cases[] = {
        {"at start", "local x = nil\n\nx.y = 1\n", 1, "src/main.lua:3: attempt to index local 'x'"},
        {"in a required file", "require('src.helper').fail()\n", 1, "src/helper.lua:2: failed in the helper"},
        {"in a frame",
         "local helper = require('src.helper')\n"
         "ge.Director:getInstance():getScheduler():scheduleScriptFunc(function() helper.fail() end, 0, false)\n",
         3, "src/helper.lua:2: failed in the helper"},
    };
    for (const auto& c : cases) {
        const fs::path game = writeGame(deep, c.mainLua);
        std::ofstream(game / "src" / "helper.lua") << "return { fail = function()\n  error('failed in the helper')\n"
                                                      "end }\n";
        const Outcome result = client(game, {"--frames", "2", "--every", "0"});
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
        const auto errors = linesWith(result.output, c.place);
        ASSERT_FALSE(errors.empty()) << c.name << "\n" << result.output;
        EXPECT_EQ(errors[0].find(c.place), std::string("[LUA ERROR] ").size()) << c.name << "\n" << result.output;
        // Once, whether it failed the start or one frame (the first frame runs no scheduled function).
        const std::string message = std::string(c.place).substr(std::string(c.place).find(": ") + 2);
        EXPECT_EQ(linesWith(result.output, message).size(), 1u) << c.name << "\n" << result.output;
        EXPECT_EQ(result.output.find(std::string(60, 'e')), std::string::npos) << c.name << "\n" << result.output;
    }
}

// A pause menu's "Restart game" brings the game back as a launch does: the
// entry script runs again at the frame after the restart's tick, the
// director no longer paused and at the frame rate of before the pause, and
// the first screen animates. No frame is written (--every 0), so nothing but
// the director's own frames runs the entry script.
TEST_F(ClientTest, ARestartFromAPauseMenuBringsTheGameBackAnimating)
{
    const fs::path game = writeGame("pause", R"(
local director = ge.Director:getInstance()
starts = (starts or 0) + 1
release_print(string.format('start %d at frame %d: paused %s, interval %.3f', starts, director:getTotalFrames(),
  tostring(director:isPaused()), director:getAnimationInterval()))
local scene = ge.Scene:create()
local spinner = ge.Node:create()
scene:addChild(spinner)
spinner:runAction(ge.RepeatForever:create(ge.RotateBy:create(1, 360)))
local updates = 0
spinner:scheduleUpdateWithPriorityLua(function()
  updates = updates + 1
  if updates == 4 then
    release_print(string.format('start %d turning: %.0f degrees', starts, spinner:getRotation()))
    if starts == 1 then
      director:pause()
      release_print('paused at frame ' .. director:getTotalFrames())
    end
  end
end, 0)
)" + std::string(kRestartMenu) + R"(
director:runWithScene(scene)
)");
    const Outcome result = client(game, {"--frames", "20", "--every", "0", "--tap", "8:480:320"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(
        printed(result.output),
        (std::vector<std::string>{"start 1 at frame 0: paused false, interval 0.025", "start 1 turning: 18 degrees",
                                  "paused at frame 4", "restart asked at frame 7",
                                  "start 2 at frame 7: paused false, interval 0.025", "start 2 turning: 18 degrees"}))
        << result.output;
}

// With every frame written, the frame the director spends restarting the
// game draws nothing: the client says so under that frame's file name
// instead of leaving a gap, and writes every other frame.
TEST_F(ClientTest, TheFrameOfARestartIsSaidNotWritten)
{
    const fs::path game = writeGame("restart-frames", R"(
local director = ge.Director:getInstance()
starts = (starts or 0) + 1
director:runWithScene(ge.Scene:create())
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if starts == 1 and frame == 3 then director:restart() end
end, 0, false)
)");
    const fs::path out = root / "frames";
    const Outcome result = client(game, {"--frames", "8", "--every", "1", "--out", out.string()});
    ASSERT_EQ(result.status, 0) << result.output;
    const auto unwritten = linesWith(result.output, "did not write ");
    ASSERT_EQ(unwritten.size(), 1u) << result.output;
    EXPECT_EQ(linesWith(result.output, "wrote ").size(), 7u) << result.output;
    const std::string file = (out / "frame-00005.png").string();
    EXPECT_EQ(unwritten[0], "did not write " + file +
                                ": nothing was drawn on that frame (a restart, or the game ended or stopped its "
                                "animation)");
    EXPECT_FALSE(fs::exists(file));
}

// The director's restart makes new file utilities: a game started from
// another folder still finds its scripts and pictures there afterwards. The
// script hears of the time after the restart through a request the server
// answers only once a frame after it was written.
TEST_F(ClientTest, AGameFromAnotherFolderFindsItsFilesAfterARestart)
{
    const fs::path out = root / "frames";
    std::ofstream(root / "after-restart") << "go";
    updatetest::server().command("root " + root.string());
    updatetest::server().command("rule /after-restart wait " + (out / "frame-00004.png").string() + " 1");
    const fs::path game = writeGame("elsewhere", R"(
-- The restart runs this again: the request's answer looks after it.
if restarted then return end
restarted = true
local director = ge.Director:getInstance()
local function look(when)
  release_print(when .. " conf: " .. ge.FileUtils:getInstance():fullPathForFilename("src/conf.lua"))
  release_print(when .. " picture: " .. (ge.Sprite:create("res/p.png") and "found" or "missing"))
end
look("before")
local request = ge.XMLHttpRequest:new()
request:registerScriptHandler(function()
  look("after")
  director:endToLua()
end)
request:open("GET", ")" + updatetest::url("/after-restart") +
                                                     R"(")
request:send()
director:restart()
)");
    std::ofstream(game / "src" / "conf.lua") << "return {}\n";
    fs::create_directories(game / "res");
    const unsigned char pixel[4] = {255, 0, 0, 255};
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithRawData(pixel, 4, 1, 1, 8));
    ASSERT_TRUE(image->saveToFile((game / "res" / "p.png").string(), false));
    image->release();

    const Outcome result = client(game, {"--frames", "100000000", "--every", "2", "--out", out.string()});
    updatetest::server().command("clear");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string conf = (game / "src" / "conf.lua").string();
    for (const char* when : {"before", "after"}) {
        EXPECT_EQ(linesWith(result.output, std::string(when) + " conf: " + conf).size(), 1u) << result.output;
        EXPECT_EQ(linesWith(result.output, std::string(when) + " picture: found").size(), 1u) << result.output;
    }
}

// A guide's examples: each lua block, and the first headless command on the
// game folder "mygame" that follows it (before the next block), if any.
struct Example {
    std::string lua;
    std::string command;
};

std::vector<Example> examplesOf(const char* guide)
{
    std::ifstream in(guide);
    std::vector<Example> found;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside && line == "```lua") {
            inside = true;
            found.emplace_back();
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            found.back().lua += line + "\n";
        } else if (!found.empty() && found.back().command.empty() &&
                   line.find("    build/samples/ge_client --game mygame") == 0 &&
                   line.find("--window") == std::string::npos) {
            found.back().command = line;
        }
    }
    return found;
}

// The words of a guide's command, run on the game folder given, its frames
// written into out.
std::vector<std::string> commandWords(const std::string& command, const fs::path& game, const fs::path& out)
{
    std::vector<std::string> words;
    std::istringstream parts(command);
    for (std::string word; parts >> word;)
        words.push_back(word == "build/samples/ge_client" ? std::string(GE_CLIENT)
                        : word == "mygame"                ? game.string()
                                                          : word);
    words.insert(words.end(), {"--out", out.string()});
    return words;
}

// The README's first game runs as written: its first lua block as a game's
// src/main.lua, started by the README's headless command, shows its square
// and label, and the tap reaches its touch handler.
TEST_F(ClientTest, TheReadmesFirstGameRunsAsWritten)
{
    const std::vector<Example> examples = examplesOf(GE_README);
    ASSERT_FALSE(examples.empty()) << "the README has no lua block";
    const std::string& command = examples[0].command;
    ASSERT_NE(command.find("--tap"), std::string::npos)
        << "the README gives no headless command with a tap after its first game";

    const fs::path game = writeGame("mygame", examples[0].lua);
    const Outcome result = run(commandWords(command, game, root / "frames"));
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    EXPECT_EQ(printed(result.output), std::vector<std::string>{"touched at 200, 340"}) << result.output;
    EXPECT_TRUE(fs::exists(root / "frames")) << result.output;
    EXPECT_FALSE(fs::is_empty(root / "frames")) << result.output;
}

// Every example of the 2D guide runs as written, on a copy of the guide's
// game folder, by the command under it: it ends well, a handler that prints
// is reached, and nothing is said but the client's own lines (the platform
// stand-in's start among them) and the prints.
TEST_F(ClientTest, TheTwoDGuidesExamplesRunAsWritten)
{
    const std::vector<Example> examples = examplesOf(GE_2D_GUIDE);
    ASSERT_GE(examples.size(), 9u) << GE_2D_GUIDE;
    for (const Example& example : examples)
        ASSERT_FALSE(example.command.empty()) << "no headless command follows this example:\n" << example.lua;
    // A few at a time (each run is mostly the client's start), so that the
    // sanitizers' builds hold a few clients in memory, not all of them.
    const std::size_t atOnce = 4;
    auto folder = [this](std::size_t i) { return root / ("example-" + std::to_string(i + 1)); };
    std::vector<pid_t> started;
    std::vector<Outcome> results;
    for (std::size_t i = 0; i < examples.size() + atOnce; ++i) {
        if (i >= atOnce && i - atOnce < started.size())
            results.push_back(finish(started[i - atOnce], folder(i - atOnce) / "output.txt"));
        if (i >= examples.size())
            continue;
        const fs::path game = folder(i);
        fs::copy(GE_2D_GAME, game, fs::copy_options::recursive);
        fs::create_directories(game / "src");
        std::ofstream(game / "src" / "main.lua") << examples[i].lua;
        started.push_back(start(commandWords(examples[i].command, game, game / "frames"), game / "output.txt"));
    }
    for (std::size_t i = 0; i < examples.size(); ++i) {
        const Example& example = examples[i];
        SCOPED_TRACE("example " + std::to_string(i + 1) + ":\n" + example.lua);
        const Outcome& result = results[i];
        EXPECT_EQ(result.status, 0) << example.command << "\n" << result.output;
        if (example.lua.find("release_print") != std::string::npos)
            EXPECT_FALSE(printed(result.output).empty()) << example.command << "\n" << result.output;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("saved data in ", 0) != 0 && line != "initSDK" && line.rfind("wrote ", 0) != 0 &&
                line.rfind("frames run: ", 0) != 0 && line.rfind("[LUA-print] ", 0) != 0)
                ADD_FAILURE() << "a line the example should not cause: " << line;
    }
}

} // namespace
