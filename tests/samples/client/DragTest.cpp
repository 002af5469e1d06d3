// Input by hand: a list scrolls and a slider moves under scripted drags
// (--drag) and under the mouse of a window on a virtual X server, the
// window's keys reach keyboard listeners and its mouse the mouse listeners,
// driven by xdotool as a player's hand would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HangBound.h"

namespace fs = std::filesystem;

namespace {

// A 300 x 200 list of twenty 40-point rows at (20, 20) and a 400-point
// slider centred at (600, 400), in the 960 x 640 view's points (bottom-left
// origin). In top-left view points the list spans y 420..620 and the slider
// x 400..800 at y 240. The game ends once the slider passed 70 % and the
// list scrolled 100 points, or gives up 30 frames after Escape comes up (a
// driver's word that its drags are done): counted in frames, so that a slow
// machine only takes longer.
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
local frame, listStart, doneAt = 0, nil, nil
local keys = ge.EventListenerKeyboard:create()
keys:registerScriptHandler(function(code)
  if code == 6 then doneAt = doneAt or frame end
end, 39)
director:getEventDispatcher():addEventListenerWithFixedPriority(keys, 1)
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
  elseif doneAt and frame - doneAt > 30 then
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
        // HANG: the seconds a step of the script waits for the client (its
        // ready line, its end) before it calls the wait a hang.
        const long hang = ge::test::kHangBound.count();
        std::ofstream(scriptFile) << "export XDG_DATA_HOME='" << (root / "data").string() << "' XDG_CACHE_HOME='"
                                  << (root / "cache").string() << "' HANG=" << hang << "\nBIN='" << GE_CLIENT
                                  << "'\nGAME='" << (root / "game").string() << "'\nLOG='" << log().string() << "'\n"
                                  << script;
        const int status = std::system(("timeout " + std::to_string(3 * hang) + " bash '" + scriptFile.string() +
                                        "' > '" + (root / "script.txt").string() + "' 2>&1")
                                           .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int runInTheWindow(const char* game, const std::string& xdotoolCommands);
    int typeIntoTheWindow(const std::string& xdotoolCommands);
    // What the game printed, but its "ready", in order.
    std::vector<std::string> printed() const
    {
        const std::string mark = "[LUA-print] ";
        std::vector<std::string> found;
        std::istringstream lines(output());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(mark, 0) == 0 && line != mark + "ready")
                found.push_back(line.substr(mark.size()));
        return found;
    }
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
for i in $(seq $((HANG * 10))); do grep -q ready "$2" && break; kill -0 $client || exit 1; sleep 0.1; done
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
xdotool windowfocus --sync $window key Escape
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

// Runs the game in a window on a virtual X server and gives the window the
// xdotool commands once it is ready ($window names it); the status is 0
// when the game ended.
int DragTest::runInTheWindow(const char* game, const std::string& xdotoolCommands)
{
    std::ofstream(root / "game" / "src" / "main.lua") << game;
    return runScript(R"(
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
"$0" --game "$1" --every 0 --window --frames 100000000 > "$2" 2>&1 &
client=$!
for i in $(seq $((HANG * 10))); do grep -q ready "$2" && break; kill -0 $client || exit 1; sleep 0.1; done
window=$(xdotool search --name "ge client" | head -1)
[ -n "$window" ] || { kill $client; exit 1; }
xdotool windowfocus --sync $window
)" + xdotoolCommands +
                     R"(
for i in $(seq $((HANG * 10))); do kill -0 $client 2>/dev/null || break; sleep 0.1; done
kill $client 2>/dev/null && exit 1
wait $client
' "$BIN" "$GAME" "$LOG"
)");
}

int DragTest::typeIntoTheWindow(const std::string& xdotoolCommands)
{
    return runInTheWindow(kKeysGame, xdotoolCommands);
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

// Every mouse event a listener hears, with the button, the cursor (top-left
// view points) and where the event had it before, and each touch; the
// location (bottom-left) is shown only when it is not the cursor turned
// upright. The game ends when the middle button comes up.
const char* const kMouseGame = R"(
local director = ge.Director:getInstance()
director:runWithScene(ge.Scene:create())
local height = director:getWinSize().height
local mouse = ge.EventListenerMouse:create()
for kind, name in pairs({[48] = "down", [49] = "up", [50] = "move", [51] = "scroll"}) do
  mouse:registerScriptHandler(function(event)
    local x, y, at, from = event:getCursorX(), event:getCursorY(), event:getLocation(), event:getPreviousLocationInView()
    local upright = math.abs(at.x - x) < 1 and math.abs(at.y - (height - y)) < 1
    release_print(string.format("mouse %s %d at %g,%g from %g,%g scroll %g,%g%s", name, event:getMouseButton(), x, y,
      from.x, from.y, event:getScrollX(), event:getScrollY(), upright and "" or string.format(" gl %g,%g", at.x, at.y)))
    if name == "up" and event:getMouseButton() == ge.EventMouse.MouseButton.MIDDLE then director:endToLua() end
  end, kind)
end
director:getEventDispatcher():addEventListenerWithFixedPriority(mouse, 1)
local touches = ge.EventListenerTouchAllAtOnce:create()
for kind, name in pairs({[44] = "began", [45] = "moved", [46] = "ended"}) do
  touches:registerScriptHandler(function(list)
    for _, touch in ipairs(list) do
      local p = touch:getLocationInView()
      release_print(string.format("touch %s %d at %g,%g", name, touch:getID(), p.x, p.y))
    end
  end, kind)
end
director:getEventDispatcher():addEventListenerWithFixedPriority(touches, 2)
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if frame == 2 then release_print("ready") end
end, 0, false)
)";

// What a hand does with the mouse, in the window (xdotool) and by the
// client's options (none for what only a window has), and what the game
// hears.
struct MouseHand {
    const char* window;
    const char* options;
    std::vector<const char*> heard;
};

// The hands' options for a headless run.
template <std::size_t N>
std::string optionsOf(const MouseHand (&hands)[N])
{
    std::string options;
    for (const auto& hand : hands)
        if (hand.options)
            options += std::string(" ") + hand.options;
    return options;
}

// The hands' xdotool commands for a run in the window.
template <std::size_t N>
std::string windowCommandsOf(const MouseHand (&hands)[N])
{
    std::string commands;
    for (const auto& hand : hands)
        commands += std::string("xdotool ") + hand.window + "\n";
    return commands;
}

// What the game hears of the window's hands, or of the options.
template <std::size_t N>
std::vector<std::string> heardOf(const MouseHand (&hands)[N], bool window)
{
    std::vector<std::string> heard;
    for (const auto& hand : hands)
        if (window || hand.options)
            heard.insert(heard.end(), hand.heard.begin(), hand.heard.end());
    return heard;
}

// The pointer comes to a point before it clicks there, the left button is
// also a finger and the right one too.
const MouseHand kMouseHands[] = {
    {"mousemove --window $window 100 200 click 1",
     "--tap 2:100:200",
     {"mouse move -1 at 100,200 from 100,200 scroll 0,0", "touch began 0 at 100,200",
      "mouse down 0 at 100,200 from 100,200 scroll 0,0", "touch ended 0 at 100,200",
      "mouse up 0 at 100,200 from 100,200 scroll 0,0"}},
    {"click --repeat 3 5",
     "--scroll 3:100:200:2 --scroll 4:100:200:1",
     {"mouse scroll -1 at 100,200 from 100,200 scroll 0,1", "mouse scroll -1 at 100,200 from 100,200 scroll 0,1",
      "mouse scroll -1 at 100,200 from 100,200 scroll 0,1"}},
    {"click 4", "--scroll 5:100:200:-1", {"mouse scroll -1 at 100,200 from 100,200 scroll 0,-1"}},
    {"mousemove --window $window 300 400 mousedown 1 mousemove --window $window 330 380 mousemove --window $window "
     "360 360 mouseup 1",
     "--drag 6:300:400:360:360:2",
     {"mouse move -1 at 300,400 from 100,200 scroll 0,0", "touch began 0 at 300,400",
      "mouse down 0 at 300,400 from 300,400 scroll 0,0", "touch moved 0 at 330,380",
      "mouse move 0 at 330,380 from 300,400 scroll 0,0", "touch moved 0 at 360,360",
      "mouse move 0 at 360,360 from 330,380 scroll 0,0", "touch ended 0 at 360,360",
      "mouse up 0 at 360,360 from 360,360 scroll 0,0"}},
    {"click 3",
     nullptr,
     {"touch began 0 at 360,360", "mouse down 1 at 360,360 from 360,360 scroll 0,0", "touch ended 0 at 360,360",
      "mouse up 1 at 360,360 from 360,360 scroll 0,0"}},
    {"click 6 click 7",
     nullptr,
     {"mouse scroll -1 at 360,360 from 360,360 scroll -1,0", "mouse scroll -1 at 360,360 from 360,360 scroll 1,0"}},
    {"click 8 click 9",
     nullptr,
     {"mouse down 3 at 360,360 from 360,360 scroll 0,0", "mouse up 3 at 360,360 from 360,360 scroll 0,0",
      "mouse down 4 at 360,360 from 360,360 scroll 0,0", "mouse up 4 at 360,360 from 360,360 scroll 0,0"}},
    {"click 2",
     nullptr,
     {"mouse down 2 at 360,360 from 360,360 scroll 0,0", "mouse up 2 at 360,360 from 360,360 scroll 0,0"}},
};

// The client's --tap, --scroll and --drag reach the mouse listeners as the
// window's left button and wheel do.
TEST_F(DragTest, TapsScrollsAndDragsReachTheMouseListeners)
{
    std::ofstream(root / "game" / "src" / "main.lua") << kMouseGame;
    ASSERT_EQ(
        runScript("\"$BIN\" --game \"$GAME\" --every 0 --frames 10" + optionsOf(kMouseHands) + " > \"$LOG\" 2>&1"), 0)
        << output();
    EXPECT_EQ(printed(), heardOf(kMouseHands, false)) << output();
}

// The window's mouse: clicks of each button, the wheel both ways and a drag.
TEST_F(DragTest, TheWindowsMouseReachesTheMouseListeners)
{
    if (!has("xvfb-run") || !has("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_EQ(runInTheWindow(kMouseGame, windowCommandsOf(kMouseHands)), 0) << output();
    EXPECT_EQ(printed(), heardOf(kMouseHands, true)) << output();
}

// A game with four cameras: the scene's own, a perspective one of the same
// flag (DEFAULT) as a game adds for a 3D model, the default camera of a scene
// added inside the running one, and one of flag USER1 that shows what it sees
// 200 points to the left. A pad in the nested scene spans view points
// x 50..150, y 150..250 (top-left origin); a pad only the USER1 camera sees
// lies at x 450..550, y 290..390, and shows at x 250..350. Mouse listeners on
// a node of each mask, and the pads' clicks, say which camera they heard
// through. The game ends when the middle button comes up.
const char* const kCamerasGame = R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
local size = director:getWinSize()
local model = ge.Camera:createPerspective(60, size.width / size.height, 1, 2000)
model:setPosition3D({x = 0, y = 0, z = 500})
model:lookAt({x = 0, y = 0, z = 0}, {x = 0, y = 1, z = 0})
model:setTag(1)
scene:addChild(model)
local inner = ge.Scene:create()
inner:getDefaultCamera():setTag(2)
scene:addChild(inner)
local side = ge.Camera:create()
side:setCameraFlag(ge.Camera.CameraFlag.USER1)
side:setPosition(size.width / 2 + 200, size.height / 2)
side:setTag(3)
scene:addChild(side)
scene:getDefaultCamera():setTag(4)
local names = {"model", "inner", "side", "scene"}
local function via()
  local camera = ge.Camera:getVisitingCamera()
  return camera and names[camera:getTag()] or "none"
end
local function pad(parent, name, x, y, mask)
  local layout = geui.Layout:create()
  layout:setContentSize({width = 100, height = 100})
  layout:setPosition(x, y)
  layout:setTouchEnabled(true)
  layout:setCameraMask(mask, true)
  layout:addClickEventListener(function() release_print("clicked " .. name .. " via " .. via()) end)
  parent:addChild(layout)
end
pad(inner, "inner", 50, 390, ge.Camera.CameraFlag.DEFAULT)
pad(scene, "far", 450, 250, ge.Camera.CameraFlag.USER1)
for _, mask in ipairs({ge.Camera.CameraFlag.DEFAULT, ge.Camera.CameraFlag.USER1}) do
  local node = ge.Node:create()
  node:setCameraMask(mask)
  scene:addChild(node)
  local mouse = ge.EventListenerMouse:create()
  for kind, name in pairs({[48] = "down", [49] = "up", [51] = "scroll"}) do
    mouse:registerScriptHandler(function(event)
      release_print(string.format("%s %d %g on %d via %s", name, event:getMouseButton(), event:getScrollY(), mask, via()))
      if name == "up" and mask == 1 and event:getMouseButton() == ge.EventMouse.MouseButton.MIDDLE then
        director:endToLua()
      end
    end, kind)
  end
  director:getEventDispatcher():addEventListenerWithSceneGraphPriority(mouse, node)
end
director:runWithScene(scene)
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if frame == 2 then release_print("ready") end
end, 0, false)
)";

// Every event is heard once per listener, through the first camera that sees
// its node (the USER1 camera, added last, before the nested scene's).
const MouseHand kCameraHands[] = {
    {"mousemove --window $window 100 200 click 1",
     "--tap 3:100:200",
     {"down 0 0 on 2 via side", "down 0 0 on 1 via inner", "clicked inner via inner", "up 0 0 on 2 via side",
      "up 0 0 on 1 via inner"}},
    {"mousemove --window $window 300 340 click 1",
     "--tap 4:300:340",
     {"down 0 0 on 2 via side", "down 0 0 on 1 via inner", "clicked far via side", "up 0 0 on 2 via side",
      "up 0 0 on 1 via inner"}},
    {"click --repeat 3 5",
     "--scroll 5:300:340:3",
     {"scroll -1 1 on 2 via side", "scroll -1 1 on 1 via inner", "scroll -1 1 on 2 via side",
      "scroll -1 1 on 1 via inner", "scroll -1 1 on 2 via side", "scroll -1 1 on 1 via inner"}},
    {"click 2",
     nullptr,
     {"down 2 0 on 2 via side", "down 2 0 on 1 via inner", "up 2 0 on 2 via side", "up 2 0 on 1 via inner"}},
};

// With two cameras of the scene's flag, a click is one down and one up, a
// wheel step one scroll, and the pads' hit tests hold through the camera
// that shows each: headless, then in a window.
TEST_F(DragTest, EachClickAndWheelStepIsHeardOnceWhateverTheCameras)
{
    std::ofstream(root / "game" / "src" / "main.lua") << kCamerasGame;
    ASSERT_EQ(
        runScript("\"$BIN\" --game \"$GAME\" --every 0 --frames 10" + optionsOf(kCameraHands) + " > \"$LOG\" 2>&1"), 0)
        << output();
    EXPECT_EQ(printed(), heardOf(kCameraHands, false)) << output();

    if (!has("xvfb-run") || !has("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_EQ(runInTheWindow(kCamerasGame, windowCommandsOf(kCameraHands)), 0) << output();
    EXPECT_EQ(printed(), heardOf(kCameraHands, true)) << output();
}

} // namespace
