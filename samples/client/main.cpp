// The client program. Runs the bundled sample game headless on an off-screen
// GL surface, steps a fixed number of frames at the animation interval, and
// writes every n-th frame as a PNG file.
//
//   ge_client [--frames N] [--every K] [--out DIR] [--game DIR]
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Utils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/host/FileUtilsHost.h"
#include "engine/platform/host/GLViewImpl.h"
#include "samples/client/SampleScene.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace {

struct Options {
    int frames = 120;
    int every = 30;
    std::string out = "out/frames";
    std::string game = GE_SAMPLE_GAME_DIR;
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
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        ++i;
        if (!std::strcmp(name, "--frames")) {
            if (!parseCount(value, 1, 1000000, options.frames))
                return false;
        } else if (!std::strcmp(name, "--every")) {
            if (!parseCount(value, 0, 1000000, options.every))
                return false;
        } else if (!std::strcmp(name, "--out")) {
            options.out = value;
        } else if (!std::strcmp(name, "--game")) {
            options.game = value;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--frames 1..1000000] [--every 0..1000000] [--out DIR] [--game DIR]\n",
                     argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    const std::string outDir = std::filesystem::absolute(options.out, error).string();

    auto* files = static_cast<ge::FileUtilsHost*>(ge::FileUtils::getInstance());
    files->setBundleRoot(options.game);
    const ge::ValueMap settings = files->getValueMapFromFile("Sample.plist");
    if (settings.empty()) {
        std::fprintf(stderr, "no sample game in %s (Sample.plist missing or empty)\n", options.game.c_str());
        return 1;
    }

    ge::Director* director = ge::Director::getInstance();
    ge::GLViewImpl* view = ge::GLViewImpl::createWithRect("ge client", ge::Rect(0, 0, 960, 640));
    if (!view) {
        std::fprintf(stderr, "no GL surface could be made (EGL)\n");
        return 1;
    }
    director->setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, ge::ResolutionPolicy::SHOW_ALL);

    // No display link here: the loop steps a clock of its own by the animation
    // interval, so every run draws the same frames.
    auto now = std::chrono::steady_clock::now();
    director->setClock([&now] { return now; });

    std::map<std::string, int> events;
    for (const char* name : {ge::Director::EVENT_BEFORE_UPDATE, ge::Director::EVENT_AFTER_UPDATE,
                             ge::Director::EVENT_AFTER_VISIT, ge::Director::EVENT_AFTER_DRAW})
        director->getEventDispatcher()->addCustomEventListener(name,
                                                               [&events, name](ge::EventCustom*) { ++events[name]; });

    director->runWithScene(sample::createSampleScene(settings));

    int requested = 0, written = 0, failed = 0;
    const auto interval = std::chrono::microseconds(static_cast<long long>(director->getAnimationInterval() * 1e6f));
    auto step = [&] {
        now += interval;
        director->mainLoop();
    };
    for (int frame = 1; frame <= options.frames; ++frame) {
        if (options.every > 0 && frame % options.every == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
            ++requested;
            ge::utils::captureScreen(
                [&](bool ok, const std::string& file) {
                    ok ? ++written : ++failed;
                    if (ok)
                        std::printf("wrote %s\n", file.c_str());
                },
                outDir + name);
        }
        step();
        // A capture is saved on a worker, and one capture runs at a time: wait
        // for its report, turning only the scheduler (with no time passing).
        for (int i = 0; i < 5000 && written + failed < requested; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            director->getScheduler()->update(0.0f);
        }
    }

    std::printf("frames drawn: %u\n", director->getTotalFrames());
    for (const auto& [name, count] : events)
        std::printf("event %s: %d\n", name.c_str(), count);
    std::printf("frames written: %d of %d to %s\n", written, requested, outDir.c_str());

    director->end();
    director->mainLoop();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return failed == 0 && written == requested ? 0 : 1;
}
