// The client program: starts the engine application on a game folder (its
// "src/main.lua" and resources), headless by default, and runs frames until
// the scripts end the director or the frame count is reached. Script output
// goes to stdout; every n-th frame can be written as a PNG file. The options
// are described by kHelp below (ge_client --help).
// Frames are stepped as the display link would run them: each advances the
// clock by the animation interval rounded down to whole 60 Hz refreshes (at
// least one), so the sample's 0.025 s interval gives 1/60 s frames.
// Exit status: 0 when the frames ran (or the scripts ended the director),
// 1 when the start failed (no GL surface, missing or failing entry script),
// 2 for bad options, 3 when the frames ran but scripts raised errors that
// they did not catch (the game goes on after each, as on a device).
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/UserDefault.h"
#include "engine/renderer/ScreenCapture.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/display/EGLSurfaceContext.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/platform/host/device/FileUtilsHost.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptErrorLog.h"
#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"

#include <xxhash.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char kUsage[] = "usage: %s [--game DIR] [--frames 1..100000000] [--every 0..1000000] [--out DIR] [--realtime]"
                      " [--set KEY=VALUE]... [--tap FRAME:X:Y]... [--drag FRAME:X1:Y1:X2:Y2:FRAMES]... [--scroll "
                      "FRAME:X:Y:DY]... [--key FRAME:NAME[:FRAMES]]... [--window] [--verbose] [--help]\n";

const char kHelp[] =
    "  --game DIR       the game folder: its src/main.lua and resources (default: the bundled sample)\n"
    "  --frames N       frames to run (default 240)\n"
    "  --every K        write every K-th frame as a PNG file, 0 for none (default 60)\n"
    "  --out DIR        where the frames are written (default out/frames)\n"
    "  --realtime       run frames at the display's pace instead of stepping them at once\n"
    "  --set KEY=VALUE  store a string in the game's user defaults before the scripts start; like\n"
    "                   any user default it is kept for later runs, until set again\n"
    "  --tap FRAME:X:Y  click at a frame as the window's left button would: a finger down and up\n"
    "                   (view points, top-left origin)\n"
    "  --drag FRAME:X1:Y1:X2:Y2:FRAMES\n"
    "                   put a finger down at X1:Y1 at a frame, move it in a straight line over the\n"
    "                   next FRAMES frames and lift it at X2:Y2, as the left button held and moved;\n"
    "                   each drag is a finger of its own\n"
    "  --scroll FRAME:X:Y:DY\n"
    "                   turn the mouse wheel at a frame by DY whole steps with the pointer at X:Y,\n"
    "                   positive down, negative up; as the window's wheel, each step is a scroll\n"
    "                   event of its own, of 1 or -1 (DY 3: three events of 1)\n"
    "  --key FRAME:NAME[:FRAMES]\n"
    "                   press a key at a frame and release it at once, or hold it for FRAMES frames,\n"
    "                   as the window's keyboard would; NAME is the key's X11 name: a, A, 5, space,\n"
    "                   Escape, Return, Tab, BackSpace, Delete, Left, Home, Page_Up, F1, Shift_L, ...;\n"
    "                   a name typed with Shift (A, exclam) is Shift held around its key\n"
    "  --window         draw into a visible X11 window when $DISPLAY names one (off-screen otherwise);\n"
    "                   its mouse and keys reach the game as below\n"
    "  --verbose        also log the platform stand-ins' start-up lines and libraries' banners\n"
    "  --help           this text\n"
    "Input: the mouse's left and right buttons are two fingers for the touch listeners, and every\n"
    "press, release, move (with a button held or not) and wheel click also reaches the mouse\n"
    "listeners (ge.EventListenerMouse) with the cursor in view points (getCursorX/Y from the\n"
    "top left, getLocation from the bottom left), the button (ge.EventMouse.MouseButton: LEFT 0,\n"
    "RIGHT 1, MIDDLE 2, BACK 3, FORWARD 4, NONE -1 for a move or a scroll without one) and\n"
    "the wheel in getScrollY (1 a step down, -1 up) and getScrollX (1 right, -1 left). --tap,\n"
    "--drag and --scroll first move the pointer to their point, then act as the left button and\n"
    "the wheel. Keys reach the keyboard listeners with their ge.EventKeyboard.KeyCode.\n"
    "Each game keeps its saved data (user defaults, files it writes) in a folder of its own under\n"
    "$XDG_DATA_HOME or ~/.local/share, named by \"GameId\" in its Config.plist, else by its\n"
    "folder's name and a hash of its full path; the folder is printed at start.\n";

struct Tap {
    int frame;
    float x, y;
};

struct Drag {
    int frame;
    float x1, y1, x2, y2;
    int frames;
};

struct Scroll {
    int frame;
    float x, y;
    int steps; // positive down
};

struct Key {
    int frame;
    std::string name;
    int frames; // held for; 0: released in the frame it is pressed
};

// Shown with a key name that names no key.
const char kKeyNames[] = "a, A, 5, space, Escape, Return, Tab, BackSpace, Left, Page_Up, F1, Shift_L";

struct Options {
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<Tap> taps;
    std::vector<Drag> drags;
    std::vector<Scroll> scrolls;
    std::vector<Key> keys;
    int frames = 240;
    int every = 60;
    std::string out = "out/frames";
    std::string game = GE_SAMPLE_GAME_DIR;
    bool realtime = false;
    bool window = false;
    bool verbose = false;
    bool help = false;
    std::string problem; // what is wrong with a refused option, when more than the usage can say
};

bool parseCount(const char* text, int low, int high, int& result)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    result = static_cast<int>(value);
    return true;
}

// The pointer options' values: a frame, then points, which are finite
// numbers ("nan" and "inf" read as numbers, but no finger is there), and at
// the end for a drag a count of frames, for a scroll a count of wheel steps.
enum class LastField {
    kPoint,
    kFrames,
    kSteps
};
struct PointerForm {
    const char* option;
    const char* form;
    std::size_t fields;
    LastField last;
};
const PointerForm kTapForm{"--tap", "FRAME:X:Y", 3, LastField::kPoint};
const PointerForm kDragForm{"--drag", "FRAME:X1:Y1:X2:Y2:FRAMES", 6, LastField::kFrames};
const PointerForm kScrollForm{"--scroll", "FRAME:X:Y:DY", 4, LastField::kSteps};
// A window's wheel turns by whole steps; more than this at once is no hand.
constexpr int kMaxScrollSteps = 1000;

// The fields of the value, or false with the problem said.
bool parsePointer(const PointerForm& form, const char* value, std::vector<double>& fields, Options& options)
{
    fields.clear();
    bool good = true;
    for (const char* at = value; good;) {
        char* end = nullptr;
        const double field = std::strtod(at, &end);
        // strtod would skip spaces before a number; a float must hold it
        good = end != at && !std::isspace(static_cast<unsigned char>(*at)) &&
               std::isfinite(static_cast<float>(field)) && (*end == ':' || *end == '\0');
        fields.push_back(field);
        if (*end == '\0')
            break;
        at = end + 1;
    }
    auto isCount = [](double field) { return field == std::floor(field) && field >= 1 && field <= 100000000; };
    auto isSteps = [](double field) {
        return field == std::floor(field) && field != 0 && std::fabs(field) <= kMaxScrollSteps;
    };
    good = good && fields.size() == form.fields && isCount(fields.front()) &&
           (form.last != LastField::kFrames || isCount(fields.back())) &&
           (form.last != LastField::kSteps || isSteps(fields.back()));
    if (!good) {
        const std::string steps = std::to_string(kMaxScrollSteps);
        const std::string rule =
            form.last == LastField::kFrames ? "FRAME and FRAMES whole numbers from 1 to 100000000"
            : form.last == LastField::kSteps
                ? "FRAME a whole number from 1 to 100000000, DY a whole number of wheel steps from -" + steps + " to " +
                      steps + " but 0,"
                : "FRAME a whole number from 1 to 100000000";
        options.problem = std::string(form.option) + " " + value + ": expected " + form.form + ", with " + rule +
                          " and the others numbers";
    }
    return good;
}

// FRAME:NAME[:FRAMES]; X11 key names have no colon.
bool parseKey(const char* value, Options& options)
{
    Key key{};
    int nameAt = 0;
    if (std::sscanf(value, "%d:%n", &key.frame, &nameAt) != 1 || nameAt == 0)
        return false;
    key.name = value + nameAt;
    const std::size_t colon = key.name.find(':');
    if (colon != std::string::npos) {
        if (!parseCount(key.name.c_str() + colon + 1, 1, 100000000, key.frames))
            return false;
        key.name.erase(colon);
    }
    if (!ge::host::EGLView::hasKeyNamed(key.name)) {
        const std::string like = ge::host::EGLView::keyNameLike(key.name);
        options.problem = "--key " + std::string(value) + ": no key is named \"" + key.name + "\"" +
                          (like.empty() ? "" : " (did you mean " + like + "?)") +
                          "; names are X11 key names: " + kKeyNames + ", ...";
        return false;
    }
    options.keys.push_back(key);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    std::vector<double> fields;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (!std::strcmp(name, "--realtime")) {
            options.realtime = true;
            continue;
        }
        if (!std::strcmp(name, "--window")) {
            options.window = true;
            continue;
        }
        if (!std::strcmp(name, "--verbose")) {
            options.verbose = true;
            continue;
        }
        if (!std::strcmp(name, "--help")) {
            options.help = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        ++i;
        if (!std::strcmp(name, "--frames")) {
            if (!parseCount(value, 1, 100000000, options.frames))
                return false;
        } else if (!std::strcmp(name, "--every")) {
            if (!parseCount(value, 0, 1000000, options.every))
                return false;
        } else if (!std::strcmp(name, "--out")) {
            options.out = value;
        } else if (!std::strcmp(name, "--game")) {
            options.game = value;
        } else if (!std::strcmp(name, "--set")) {
            const char* equals = std::strchr(value, '=');
            if (!equals || equals == value)
                return false;
            options.settings.emplace_back(std::string(value, equals), std::string(equals + 1));
        } else if (!std::strcmp(name, "--tap")) {
            if (!parsePointer(kTapForm, value, fields, options))
                return false;
            options.taps.push_back(
                {static_cast<int>(fields[0]), static_cast<float>(fields[1]), static_cast<float>(fields[2])});
        } else if (!std::strcmp(name, "--drag")) {
            if (!parsePointer(kDragForm, value, fields, options))
                return false;
            options.drags.push_back({static_cast<int>(fields[0]), static_cast<float>(fields[1]),
                                     static_cast<float>(fields[2]), static_cast<float>(fields[3]),
                                     static_cast<float>(fields[4]), static_cast<int>(fields[5])});
        } else if (!std::strcmp(name, "--scroll")) {
            if (!parsePointer(kScrollForm, value, fields, options))
                return false;
            options.scrolls.push_back({static_cast<int>(fields[0]), static_cast<float>(fields[1]),
                                       static_cast<float>(fields[2]), static_cast<int>(fields[3])});
        } else if (!std::strcmp(name, "--key")) {
            if (!parseKey(value, options))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

ge::host::EGLView* hostView()
{
    auto* view = static_cast<ge::GLViewImpl*>(ge::Director::getInstance()->getOpenGLView());
    return view ? view->getHostView() : nullptr;
}

// Scripted pointers reach a game as the window's mouse does: the pointer
// comes to the point (a mouse move without a button, unless it is there),
// then the left button is a finger and the mouse's left button together.
using Phase = ge::host::EGLSurfaceContext::PointerPhase;
using MouseType = ge::EventMouse::MouseEventType;
using MouseButton = ge::EventMouse::MouseButton;

// A click of the left button at the point.
void tap(const Tap& where)
{
    ge::host::EGLView* view = hostView();
    if (!view)
        return;
    const std::intptr_t id = 1;
    view->movePointer(where.x, where.y);
    view->fingerAndButton(id, MouseButton::LEFT, Phase::kPressed, where.x, where.y);
    view->fingerAndButton(id, MouseButton::LEFT, Phase::kReleased, where.x, where.y);
}

// The wheel turned by DY steps at the point (positive down): an event of one
// step for each, as a window's wheel sends them.
void scroll(const Scroll& where)
{
    ge::host::EGLView* view = hostView();
    if (!view)
        return;
    view->movePointer(where.x, where.y);
    const float step = where.steps > 0 ? 1.0f : -1.0f;
    for (int i = 0; i < std::abs(where.steps); ++i)
        view->mouseEvent(MouseType::SCROLL, MouseButton::NONE, where.x, where.y, 0.0f, step);
}

// Drags take touch ids after the tap's and the window mouse's.
constexpr std::intptr_t kFirstDragId = 3;

// The drag's touch for this frame, if it has one: down on its first frame,
// then one move a frame, lifted with the last move. Each drag is a finger of
// its own, so drags may overlap; the mouse events of overlapping drags
// come interleaved, each drag's with the left button.
void dragStep(const Drag& drag, std::intptr_t id, int frame)
{
    const int step = frame - drag.frame;
    ge::host::EGLView* view = hostView();
    if (!view || step < 0 || step > drag.frames)
        return;
    const float t = static_cast<float>(step) / static_cast<float>(drag.frames);
    const float x = drag.x1 + (drag.x2 - drag.x1) * t, y = drag.y1 + (drag.y2 - drag.y1) * t;
    if (step == 0) {
        view->movePointer(x, y);
        view->fingerAndButton(id, MouseButton::LEFT, Phase::kPressed, x, y);
        return;
    }
    view->fingerAndButton(id, MouseButton::LEFT, Phase::kMoved, x, y);
    if (step == drag.frames)
        view->fingerAndButton(id, MouseButton::LEFT, Phase::kReleased, x, y);
}

// Captures the frame about to be drawn. The pixels are read at the end of
// its draw and saved on a worker; the completion comes back through the
// scheduler's queue, which is run here without ticking the game (timers and
// scripts see only real frames). The completion shares its state with this
// call, so one that outlives the wait writes into that and nothing else.
void captureNextFrame(const std::string& file, const std::function<void()>& drawFrame)
{
    auto done = std::make_shared<bool>(false);
    ge::utils::captureScreen(
        [done](bool ok, const std::string& path) {
            *done = true;
            std::printf(ok ? "wrote %s\n" : "could not write %s\n", path.c_str());
        },
        file);
    const std::uint32_t framesBefore = ge::Director::getInstance()->getTotalFrames();
    drawFrame();
    // No frame drawn: the director spent the frame restarting the game, or
    // the scripts ended it or stopped its animation. There is no picture.
    if (!ge::Director::hasInstance() || ge::Director::getInstance()->getTotalFrames() == framesBefore) {
        std::printf("did not write %s: nothing was drawn on that frame (a restart, or the game ended or stopped "
                    "its animation)\n",
                    file.c_str());
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*done && ge::Director::hasInstance()) {
        ge::Director::getInstance()->getScheduler()->runQueuedFunctions();
        if (*done)
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            std::printf("could not write %s: the save did not finish in 10 s\n", file.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A game without a GameId: its folder's name, readable, and a hash of its
// full path, so that two games in folders of the same name keep apart.
std::string dataFolderOf(const std::filesystem::path& gameDir)
{
    const std::string path = gameDir.string();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(XXH64(path.data(), path.size(), 0)));
    return gameDir.filename().string() + "-" + hash;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        if (!options.problem.empty())
            std::fprintf(stderr, "%s\n", options.problem.c_str());
        std::fprintf(stderr, kUsage, argv[0]);
        return 2;
    }
    if (options.help) {
        std::printf(kUsage, argv[0]);
        std::fputs(kHelp, stdout);
        return 0;
    }
    ge::setVerboseLogging(options.verbose);
    std::error_code error;
    if (!std::filesystem::is_directory(options.game, error)) {
        std::fprintf(stderr, "no game folder at %s\n", options.game.c_str());
        return 1;
    }
    auto* files = static_cast<ge::FileUtilsHost*>(ge::FileUtils::getInstance());
    const std::filesystem::path gameDir = std::filesystem::canonical(options.game, error);
    files->setBundleRoot(gameDir.string());
    // The bundled sample's images are drawn by the build.
    if (std::filesystem::equivalent(options.game, GE_SAMPLE_GAME_DIR, error))
        files->addSearchPath(GE_SAMPLE_RES_DIR);
    // The file utilities the director's restart makes look in the same places.
    files->keepSetupForNewInstances();
    AppDelegate::Settings settings = AppDelegate::readSettings();
    ge::FileUtilsHost::setApplicationFolder(settings.gameId.empty() ? dataFolderOf(gameDir) : settings.gameId);
    std::printf("saved data in %s\n", files->getWritablePath().c_str());
    // Kept as the device's store keeps any value, whether the game flushes or not.
    for (const auto& setting : options.settings)
        ge::UserDefault::getInstance()->setStringForKey(setting.first.c_str(), setting.second);
    if (!options.settings.empty())
        ge::UserDefault::getInstance()->flush();
    // The window is named after the game, so that window tools find it.
    const std::string title = "ge client: " + (settings.gameId.empty() ? gameDir.filename().string() : settings.gameId);
    ge::host::EGLSurfaceContext::setWindowed(options.window, title.c_str());

    AppDelegate application(std::move(settings));
    if (!AppController::didFinishLaunching(application, AppController::Options())) {
        // A script error has been logged where it was raised: it is not repeated.
        const std::string& error = application.launchError();
        std::fprintf(stderr, "start failed: %s\n",
                     error.empty()                             ? "no GL surface"
                     : ge::LuaStack::getScriptErrorCount() > 0 ? "the entry script raised the error above"
                                                               : error.c_str());
        return 1;
    }

    std::string outDir;
    if (options.every > 0) {
        std::filesystem::create_directories(options.out, error);
        outDir = std::filesystem::absolute(options.out, error).string();
    }
    int frame = 0;
    while (frame < options.frames && ge::Director::hasInstance()) {
        ++frame;
        for (const Tap& t : options.taps)
            if (t.frame == frame)
                tap(t);
        for (const Scroll& s : options.scrolls)
            if (s.frame == frame)
                scroll(s);
        for (const Key& key : options.keys) {
            if (!hostView())
                break;
            if (key.frame == frame)
                hostView()->holdKey(key.name, true);
            if (static_cast<long long>(key.frame) + key.frames == frame)
                hostView()->holdKey(key.name, false);
        }
        for (std::size_t i = 0; i < options.drags.size(); ++i)
            dragStep(options.drags[i], static_cast<std::intptr_t>(i) + kFirstDragId, frame);
        auto drawFrame = [&] {
            if (options.realtime)
                ge::host::DirectorCaller::getInstance()->pump();
            else
                ge::host::DirectorCaller::getInstance()->stepFrames(
                    1, ge::host::DirectorCaller::framePeriodOf(ge::Director::getInstance()->getAnimationInterval()));
        };
        if (options.every > 0 && frame % options.every == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
            captureNextFrame(outDir + name, drawFrame);
        } else {
            drawFrame();
        }
    }

    const bool endedByScripts = !ge::Director::hasInstance();
    std::printf("frames run: %d%s\n", frame, endedByScripts ? " (ended by the scripts)" : "");
    if (!endedByScripts) {
        ge::Director::getInstance()->end();
        ge::Director::getInstance()->mainLoop();
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // What a game set without flushing is kept, as the device keeps it.
    ge::UserDefault::saveChangesAtExit();
    ge::ScriptErrorLog::logRepeats();
    const int scriptErrors = ge::LuaStack::getScriptErrorCount();
    if (scriptErrors > 0) {
        std::printf("script errors the scripts did not catch: %d\n", scriptErrors);
        return 3;
    }
    return 0;
}
