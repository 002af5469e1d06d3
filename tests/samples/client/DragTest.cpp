// Input by hand: a list scrolls and a slider moves under scripted drags
// (--drag) and under the mouse of a window on a virtual X server, and the
// window's keys reach keyboard listeners, driven by xdotool as a player's
// hand would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A 300 x 200 list of twenty 40-point rows at (20, 20) and a 400-point
// slider centred at (600, 400), in the 960 x 640 view's points (bottom-left
// origin). In top-left view points the list spans y 420..620 and the slider
// x 400..800 at y 240. The game ends once the slider passed 70 % and the
// list scrolled 100 points, or after a minute.
const char* const kGame = R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
local list = geui.ListView:create()
list:setContentSize({width = 300, height = 200})
list:setPosition(20, 20)
for _ = 1, 20 do
  local row = geui.Layout:create()
  row:setContentSize({width = 300, height = 40})
  row:setTouchEnabled(true)
  list:pushBackCustomItem(row)
end
scene:addChild(list)
local slider = geui.Slider:create()
slider:setScale9Enabled(true)
slider:setContentSize({width = 400, height = 20})
slider:setPosition(600, 400)
slider:setPercent(0)
scene:addChild(slider)
director:runWithScene(scene)
local frame, start, listStart = 0, os.time(), nil
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  local _, y = list:getInnerContainer():getPosition()
  if frame == 2 then
    listStart = y
    release_print("ready")
  end
  local state = string.format("slider at %d, list scrolled by %d", slider:getPercent(), y - (listStart or y))
  if listStart and slider:getPercent() >= 70 and y - listStart >= 100 then
    release_print("moved: " .. state)
    director:endToLua()
  elseif os.time() - start > 60 then
    release_print("gave up: " .. state)
    director:endToLua()
  end
end, 0, false)
)";

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("ge-drag-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "game" / "src");
        std::ofstream(root / "game" / "src" / "main.lua") << kGame;
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs a shell script with BIN naming the client, GAME the game folder
    // and LOG the file the client's output goes to; the per-user folders are
    // the test's own.
    int runScript(const std::string& script)
    {
        const fs::path scriptFile = root / "run.sh";
        std::ofstream(scriptFile) << "export XDG_DATA_HOME='" << (root / "data").string() << "' XDG_CACHE_HOME='"
                                  << (root / "cache").string() << "'\nBIN='" << GE_CLIENT << "'\nGAME='"
                                  << (root / "game").string() << "'\nLOG='" << log().string() << "'\n"
                                  << script;
        const int status = std::system(
            ("timeout 150 bash '" + scriptFile.string() + "' > '" + (root / "script.txt").string() + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int typeIntoTheWindow(const std::string& xdotoolCommands);
    fs::path log() const { return root / "client.txt"; }
    std::string output() const
    {
        std::stringstream text;
        text << std::ifstream(log()).rdbuf() << std::ifstream(root / "script.txt").rdbuf();
        return text.str();
    }
    static bool has(const char* program)
    {
        return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
    }

    // The line the game prints when both moved, with the slider's percent
    // and the list's scroll checked against the drags.
    void expectMoved(int lowPercent, int highPercent)
    {
        const std::string text = output();
        const auto at = text.find("moved: slider at ");
        ASSERT_NE(at, std::string::npos) << text;
        int percent = -1, scrolled = -1;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "moved: slider at %d, list scrolled by %d", &percent, &scrolled), 2);
        EXPECT_GE(percent, lowPercent) << text;
        EXPECT_LE(percent, highPercent) << text;
        // The finger went 180 points up; the list scrolls that far at least
        // and ends no further than its 600-point content allows.
        EXPECT_GE(scrolled, 100) << text;
        EXPECT_LE(scrolled, 600) << text;
        EXPECT_EQ(text.find("script errors"), std::string::npos) << text;
    }

    fs::path root;
};

// Drags over ten frames each: up through the list, then right along the
// slider from its left end to 75 %.
TEST_F(DragTest, ScriptedDragsScrollTheListAndMoveTheSlider)
{
    ASSERT_EQ(runScript("\"$BIN\" --game \"$GAME\" --every 0 --frames 200 --drag 5:170:600:170:420:10 --drag "
                        "20:410:240:700:240:10 > \"$LOG\" 2>&1"),
              0)
        << output();
    expectMoved(70, 76);
}

// Bad drags are refused with the usage text.
TEST_F(DragTest, MalformedDragsAreRefused)
{
    for (const char* drag : {"5:1:2:3:4", "5:1:2:3:4:0", "5:1:2:3:4:-3", "5:1:2:3:4:5:6", "5:1:2:3:4:5x",
                             "5:nan:2:3:4:5", "5:1:2:inf:4:5", "x"}) {
        ASSERT_EQ(runScript(std::string("\"$BIN\" --game \"$GAME\" --every 0 --frames 2 --drag '") + drag +
                            "' > \"$LOG\" 2>&1"),
                  2)
            << drag;
        EXPECT_NE(output().find("--drag FRAME:X1:Y1:X2:Y2:FRAMES"), std::string::npos) << output();
    }
}

// The same drags by mouse in a window: the left button scrolls the list, the
// right one (a second finger) moves the slider. The pointer moves in steps
// with pauses, so that the client sees the motion over several frames.
TEST_F(DragTest, TheWindowsMouseScrollsTheListAndMovesTheSlider)
{
    if (!has("xvfb-run") || !has("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    const int status = runScript(R"(
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
"$0" --game "$1" --every 0 --window --frames 100000000 > "$2" 2>&1 &
client=$!
for i in $(seq 600); do grep -q ready "$2" && break; kill -0 $client || exit 1; sleep 0.1; done
window=$(xdotool search --name "ge client" | head -1)
[ -n "$window" ] || { kill $client; exit 1; }
drag() { # button x1 y1 dx dy
  xdotool mousemove --window $window $2 $3 mousedown $1
  for step in 1 2 3 4 5 6; do
    sleep 0.05
    xdotool mousemove --window $window $(($2 + $4 * step / 6)) $(($3 + $5 * step / 6))
  done
  sleep 0.05
  xdotool mouseup $1
}
drag 1 170 600 0 -180
drag 3 410 240 290 0
wait $client
' "$BIN" "$GAME" "$LOG"
)");
    ASSERT_EQ(status, 0) << output();
    expectMoved(70, 76);
}

// Each key a listener hears, "+code" pressed and "-code" released, printed
// when Escape comes up; the game then ends.
const char* const kKeysGame = R"(
local director = ge.Director:getInstance()
director:runWithScene(ge.Scene:create())
local heard = {}
local listener = ge.EventListenerKeyboard:create()
listener:registerScriptHandler(function(code) heard[#heard + 1] = "+" .. code end, 38)
listener:registerScriptHandler(function(code)
  heard[#heard + 1] = "-" .. code
  if code == 6 then
    release_print("heard: " .. table.concat(heard, " "))
    director:endToLua()
  end
end, 39)
director:getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if frame == 2 then release_print("ready") end
end, 0, false)
)";

// Runs the keys game in a window on a virtual X server and gives the window
// the xdotool commands once it is ready; the status is 0 when the game ended.
int DragTest::typeIntoTheWindow(const std::string& xdotoolCommands)
{
    std::ofstream(root / "game" / "src" / "main.lua") << kKeysGame;
    return runScript(R"(
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
"$0" --game "$1" --every 0 --window --frames 100000000 > "$2" 2>&1 &
client=$!
for i in $(seq 600); do grep -q ready "$2" && break; kill -0 $client || exit 1; sleep 0.1; done
window=$(xdotool search --name "ge client" | head -1)
[ -n "$window" ] || { kill $client; exit 1; }
xdotool windowfocus --sync $window
)" + xdotoolCommands +
                     R"(
for i in $(seq 300); do kill -0 $client 2>/dev/null || break; sleep 0.1; done
kill $client 2>/dev/null && exit 1
wait $client
' "$BIN" "$GAME" "$LOG"
)");
}

// Keys typed into the window reach the keyboard listeners with their codes.
TEST_F(DragTest, TheWindowsKeysReachTheKeyboardListeners)
{
    if (!has("xvfb-run") || !has("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_EQ(typeIntoTheWindow("for key in q 7 space Return Tab BackSpace Delete Left Home Next Prior F3 Shift_L "
                                "Escape; do\n  xdotool key --delay 30 $key\ndone"),
              0)
        << output();
    std::string expected = "heard:";
    for (int code : {140, 83, 59, 10, 8, 7, 23, 159, 21, 25, 22, 49, 12, 6})
        expected += " +" + std::to_string(code) + " -" + std::to_string(code);
    EXPECT_NE(output().find(expected + "\n"), std::string::npos) << output();
}

// A key held for a second in the window is one press and one release,
// whatever the keyboard's auto-repeat sends, and Shift+a is Shift and the a
// key, as a keyboard has them. --key gives the same codes: a hold over
// frames, and a name typed with Shift as Shift held around its key.
TEST_F(DragTest, HeldAndShiftedKeysGiveTheSameCodesInTheWindowAndByName)
{
    std::ofstream(root / "game" / "src" / "main.lua") << kKeysGame;
    // Space held, then A and ! typed with Shift, then Escape.
    const std::string expected = "heard: +59 -59 +12 +124 -124 -12 +12 +77 -77 -12 +6 -6\n";
    ASSERT_EQ(runScript("\"$BIN\" --game \"$GAME\" --every 0 --frames 100 --key 2:space:30 --key 40:A --key "
                        "41:exclam --key 42:Escape > \"$LOG\" 2>&1"),
              0)
        << output();
    EXPECT_NE(output().find(expected), std::string::npos) << output();

    if (!has("xvfb-run") || !has("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_EQ(typeIntoTheWindow("xdotool keydown space sleep 1 keyup space\n"
                                "xdotool keydown Shift_L keydown a keyup a keyup Shift_L\n"
                                "xdotool keydown Shift_L keydown 1 keyup 1 keyup Shift_L key Escape"),
              0)
        << output();
    EXPECT_NE(output().find(expected), std::string::npos) << output();
}

} // namespace
