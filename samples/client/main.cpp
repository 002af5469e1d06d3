// The client program: starts the engine application on a game folder (its
// "src/main.lua" and resources), headless by default, and runs frames until
// the scripts end the director or the frame count is reached. Script output
// goes to stdout; every n-th frame can be written as a PNG file.
//
//   ge_client [--game DIR] [--frames N] [--every K] [--out DIR] [--realtime]
//             [--set KEY=VALUE]... [--tap FRAME:X:Y]...
//             [--drag FRAME:X1:Y1:X2:Y2:FRAMES]... [--window]
//
// --set stores a string in the user defaults before the scripts start (the
// sample reads its server address there); --tap touches the view at a frame
// (view points, top-left origin), as a finger would; --drag puts a finger
// down at X1:Y1 at that frame, moves it in a straight line to X2:Y2 over the
// next FRAMES frames and lifts it there. --window draws into a visible X11
// window when $DISPLAY names one (off-screen otherwise); its first mouse
// button is a finger.
// Each game keeps its saved data (user defaults, files it writes) in a folder
// of its own, named by "GameId" in its Config.plist, else by its folder.
// Exit status: 0 when the frames ran (or the scripts ended the director),
// 1 when the start failed (no GL surface, missing or failing entry script),
// 2 for bad options, 3 when the frames ran but scripts raised errors that
// they did not catch (the game goes on after each, as on a device).
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/Utils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/host/DirectorCaller.h"
#include "engine/platform/host/EGLSurfaceContext.h"
#include "engine/platform/host/EGLView.h"
#include "engine/platform/host/GLViewImpl.h"
#include "engine/platform/host/FileUtilsHost.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Tap {
    int frame;
    float x, y;
};

struct Drag {
    int frame;
    float x1, y1, x2, y2;
    int frames;
};

struct Options {
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<Tap> taps;
    std::vector<Drag> drags;
    int frames = 240;
    int every = 60;
    std::string out = "out/frames";
    std::string game = GE_SAMPLE_GAME_DIR;
    bool realtime = false;
    bool window = false;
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

bool parseOptions(int argc, char** argv, Options& options)
{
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
            Tap tap{};
            if (std::sscanf(value, "%d:%f:%f", &tap.frame, &tap.x, &tap.y) != 3)
                return false;
            options.taps.push_back(tap);
        } else if (!std::strcmp(name, "--drag")) {
            Drag drag{};
            if (std::sscanf(value, "%d:%f:%f:%f:%f:%d", &drag.frame, &drag.x1, &drag.y1, &drag.x2, &drag.y2,
                            &drag.frames) != 6 ||
                drag.frames < 1)
                return false;
            options.drags.push_back(drag);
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

// A finger down and up at the point, through the view as the device would.
void tap(const Tap& where)
{
    ge::host::EGLView* view = hostView();
    if (!view)
        return;
    const std::intptr_t id = 1;
    view->touchesBegan(1, &id, &where.x, &where.y);
    view->touchesEnded(1, &id, &where.x, &where.y);
}

// The drag's part in this frame: down at its first frame, a move in each of
// the next ones, lifted at the end point at its last.
void drag(const Drag& d, int frame)
{
    ge::host::EGLView* view = hostView();
    const int step = frame - d.frame;
    if (!view || step < 0 || step > d.frames)
        return;
    const std::intptr_t id = 2;
    const float t = static_cast<float>(step) / static_cast<float>(d.frames);
    const float x = d.x1 + (d.x2 - d.x1) * t;
    const float y = d.y1 + (d.y2 - d.y1) * t;
    if (step == 0) {
        view->touchesBegan(1, &id, &x, &y);
        return;
    }
    view->touchesMoved(1, &id, &x, &y);
    if (step == d.frames)
        view->touchesEnded(1, &id, &x, &y);
}

// One frame of the headless run, stepped as the display link would fire it:
// the refresh period times the frames the director's animation interval
// spans (1/60 s at the default interval), the step the realtime loop takes.
void stepOneFrame()
{
    using ge::host::DirectorCaller;
    const double interval = ge::Director::getInstance()->getAnimationInterval();
    // At most a minute a frame; nothing a script sets reaches an undefined cast.
    const double frames = interval > 0 ? std::floor(std::min(interval, 60.0) * DirectorCaller::kRefreshRate) : 1;
    DirectorCaller::getInstance()->stepFrames(1,
                                              static_cast<float>(std::max(frames, 1.0) / DirectorCaller::kRefreshRate));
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
    // No frame drawn (the scripts ended the director or stopped the animation): nothing was read.
    if (!ge::Director::hasInstance() || ge::Director::getInstance()->getTotalFrames() == framesBefore)
        return;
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

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--game DIR] [--frames 1..100000000] [--every 0..1000000] [--out DIR] [--realtime]"
                     " [--set KEY=VALUE] [--tap FRAME:X:Y] [--drag FRAME:X1:Y1:X2:Y2:FRAMES] [--window]\n",
                     argv[0]);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options.game, error)) {
        std::fprintf(stderr, "no game folder at %s\n", options.game.c_str());
        return 1;
    }
    auto* files = static_cast<ge::FileUtilsHost*>(ge::FileUtils::getInstance());
    const std::filesystem::path gameDir = std::filesystem::weakly_canonical(options.game, error);
    files->setBundleRoot(gameDir.string());
    // The bundled sample's images are drawn by the build.
    if (std::filesystem::equivalent(options.game, GE_SAMPLE_GAME_DIR, error))
        files->addSearchPath(GE_SAMPLE_RES_DIR);
    AppDelegate::Settings settings = AppDelegate::readSettings();
    ge::FileUtilsHost::setApplicationFolder(settings.gameId.empty() ? gameDir.filename().string() : settings.gameId);
    std::printf("saved data in %s\n", files->getWritablePath().c_str());
    for (const auto& setting : options.settings)
        ge::UserDefault::getInstance()->setStringForKey(setting.first.c_str(), setting.second);
    ge::host::EGLSurfaceContext::setWindowed(options.window, "ge client");

    AppDelegate application(std::move(settings));
    if (!AppController::didFinishLaunching(application, AppController::Options())) {
        std::fprintf(stderr, "start failed: %s\n",
                     application.launchError().empty() ? "no GL surface" : application.launchError().c_str());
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
        for (const Drag& d : options.drags)
            drag(d, frame);
        auto drawFrame = [&] {
            if (options.realtime)
                ge::host::DirectorCaller::getInstance()->pump();
            else
                stepOneFrame();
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
    const int scriptErrors = ge::LuaStack::getScriptErrorCount();
    if (scriptErrors > 0) {
        std::printf("script errors the scripts did not catch: %d\n", scriptErrors);
        return 3;
    }
    return 0;
}
