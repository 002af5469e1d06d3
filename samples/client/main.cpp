// The client program. Runs the director headless for a number of frames
// (first argument, 300 by default) and reports what the frame loop did.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/Scene.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// A node that counts its per-frame updates and its half-second timer.
class Heartbeat : public ge::Node {
public:
    static Heartbeat* create()
    {
        auto* node = new Heartbeat();
        node->autorelease();
        return node;
    }
    void onEnter() override
    {
        Node::onEnter();
        scheduleUpdate();
        schedule(static_cast<ge::SEL_SCHEDULE>(&Heartbeat::beat), 0.5f);
    }
    void update(float dt) override
    {
        ++updates;
        elapsed += dt;
    }
    void beat(float) { ++beats; }

    int updates = 0;
    int beats = 0;
    float elapsed = 0.0f;
};

int frameCountFrom(int argc, char** argv)
{
    if (argc < 2)
        return 300;
    char* end = nullptr;
    const long frames = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || frames < 1 || frames > 1000000) {
        std::fprintf(stderr, "usage: %s [frames 1..1000000]\n", argv[0]);
        return -1;
    }
    return static_cast<int>(frames);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = frameCountFrom(argc, argv);
    if (frames < 0)
        return 2;

    ge::Director* director = ge::Director::getInstance();
    // Headless: no display link, so the loop steps a clock of its own by the
    // animation interval, and no GL view turns the dispatcher on.
    auto now = std::chrono::steady_clock::now();
    director->setClock([&now] { return now; });
    director->getEventDispatcher()->setEnabled(true);
    director->onDesignResolutionChanged(ge::Size(960, 640));

    std::map<std::string, int> events;
    for (const char* name : {ge::Director::EVENT_BEFORE_UPDATE, ge::Director::EVENT_AFTER_UPDATE,
                             ge::Director::EVENT_AFTER_VISIT, ge::Director::EVENT_AFTER_DRAW,
                             ge::Director::EVENT_PROJECTION_CHANGED, ge::Director::EVENT_RESET})
        director->getEventDispatcher()->addCustomEventListener(
            name, [&events, name](ge::EventCustom*) { ++events[name]; });

    int queued = 0;
    ge::Scene* scene = ge::Scene::create();
    Heartbeat* heartbeat = Heartbeat::create();
    heartbeat->retain();
    scene->addChild(heartbeat);
    director->runWithScene(scene);

    const auto interval = std::chrono::microseconds(
        static_cast<long long>(director->getAnimationInterval() * 1e6f));
    for (int i = 0; i < frames; ++i) {
        now += interval;
        director->getScheduler()->performFunctionInMainThread([&queued] { ++queued; });
        director->mainLoop();
    }

    std::printf("frames drawn: %u\n", director->getTotalFrames());
    std::printf("simulated time: %.3f s\n", heartbeat->elapsed);
    std::printf("scheduler ticks seen by the scene: %d updates, %d half-second timers\n",
                heartbeat->updates, heartbeat->beats);
    std::printf("main-thread functions run: %d\n", queued);
    for (const auto& [name, count] : events)
        std::printf("event %s: %d\n", name.c_str(), count);

    heartbeat->release();
    director->end();
    director->mainLoop();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    std::printf("director ended: %s\n", ge::Director::hasInstance() ? "no" : "yes");
    return 0;
}
