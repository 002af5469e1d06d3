#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTransform.h"
#include "engine/director/Console.h"
#include "engine/director/DisplayLinkDirector.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/StatsDisplay.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/text/LabelStatsDisplay.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ge;
using std::chrono::microseconds;

namespace {

// Logs its lifecycle callbacks as "<name>.<callback>".
class ProbeScene : public Scene {
public:
    static ProbeScene* create(std::vector<std::string>* log, const std::string& name)
    {
        auto* scene = new ProbeScene();
        scene->_log = log;
        scene->_name = name;
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override
    {
        record("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("entered");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("leaving");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("exit");
        Scene::onExit();
    }
    void doCleanup() override
    {
        record("cleanup");
        Scene::doCleanup();
    }

private:
    void record(const char* what) { _log->push_back(_name + "." + what); }
    std::vector<std::string>* _log = nullptr;
    std::string _name;
};

class RestartEngine : public ScriptEngineProtocol {
public:
    std::function<void(std::int32_t)> onEvent;
    std::int32_t getEngineKind() override { return kScriptEngineLua; }
    void dropObjectBinding(Ref*) override {}
    void releaseHandler(std::int32_t) override {}
    std::int32_t duplicateHandler(std::int32_t h) override { return h; }
    std::int32_t runScriptText(const char*) override { return 0; }
    std::int32_t runScriptFile(const char*) override { return 0; }
    std::int32_t runGlobalFunction(const char*) override { return 0; }
    std::int32_t sendScriptEvent(ScriptEvent* event) override
    {
        if (onEvent)
            onEvent(event->type);
        return 0;
    }
    void setInScriptCall(bool) override {}
    bool isInScriptCall() override { return false; }
};

// A director stepped by hand with a clock the test moves.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        director = Director::getInstance();
        director->setClock([this] { return clockNow; });
        director->getEventDispatcher()->setEnabled(true);
        director->onDesignResolutionChanged(Size(960, 640));
    }
    void TearDown() override
    {
        if (Director::hasInstance()) {
            director->end();
            director->mainLoop();
        }
        ASSERT_FALSE(Director::hasInstance());
        ScriptEngineRegistry::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void advance(double seconds) { clockNow += microseconds(std::llround(seconds * 1e6)); }
    // One display-link tick after `seconds` on the clock.
    void tick(double seconds)
    {
        advance(seconds);
        director->mainLoop();
    }
    void listen(const char* name)
    {
        director->getEventDispatcher()->addCustomEventListener(name,
                                                               [this, name](EventCustom*) { log.push_back(name); });
    }

    Director* director = nullptr;
    Director::TimePoint clockNow{std::chrono::seconds(1000)};
    std::vector<std::string> log;
};

// The director lives in the foundation but is made above it: without an
// application, getInstance gives the display-link director with the services
// of the higher layers wired in, and a new one after an end.
TEST_F(DirectorTest, GetInstanceMakesTheWiredDisplayLinkDirectorAgainAfterAnEnd)
{
    const auto expectWired = [this] {
        ASSERT_NE(dynamic_cast<DisplayLinkDirector*>(director), nullptr);
        EXPECT_NE(director->getRenderer(), nullptr);
        EXPECT_NE(director->getTextureCache(), nullptr);
        EXPECT_NE(director->getConsole(), nullptr);
        EXPECT_NE(dynamic_cast<LabelStatsDisplay*>(director->getStatsDisplay()), nullptr);
        // The scheduler steps the action manager.
        Scene* scene = ProbeScene::create(&log, "s");
        Node* node = Node::create();
        scene->addChild(node);
        director->runWithScene(scene);
        tick(0.016);
        node->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
        for (int i = 0; i < 3; ++i)
            tick(0.5);
        EXPECT_FLOAT_EQ(node->getPositionX(), 100.0f);
    };
    expectWired();
    director->end();
    director->mainLoop();
    ASSERT_FALSE(Director::hasInstance());
    SetUp();
    expectWired();
}

TEST_F(DirectorTest, DeltaTimeIsZeroAfterStartResumeAndRequestAndNeverNegative)
{
    director->startAnimation();
    std::vector<float> deltas;
    auto frame = [&](double seconds) {
        tick(seconds);
        deltas.push_back(director->getDeltaTime());
    };
    frame(0.5); // first frame after start
    frame(0.016); // normal frame
    frame(-1.0); // the clock went backwards
    frame(5.0); // a long stall is one long frame
    director->setNextDeltaTimeZero(true);
    frame(0.02);
    director->pause();
    director->resume();
    frame(0.3);
    const std::vector<float> expected{0.0f, 0.016f, 0.0f, 5.0f, 0.0f, 0.0f};
    ASSERT_EQ(deltas.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(deltas[i], expected[i], 1e-6) << "frame " << i;
    EXPECT_EQ(director->getTotalFrames(), 6u);
}

TEST_F(DirectorTest, OneFrameRunsUpdateEventsSceneSwitchVisitAndDrawInOrder)
{
    for (const char* name : {Director::EVENT_BEFORE_UPDATE, Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT,
                             Director::EVENT_AFTER_DRAW})
        listen(name);
    int target;
    director->getScheduler()->schedulePerFrame([this](float) { log.push_back("update"); }, &target, 0, false);
    director->runWithScene(ProbeScene::create(&log, "s"));
    tick(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"director_before_update", "update", "director_after_update", "s.enter",
                                             "s.entered", "director_after_visit", "director_after_draw"}));
}

TEST_F(DirectorTest, PauseStopsUpdatesButKeepsDrawing)
{
    listen(Director::EVENT_BEFORE_UPDATE);
    listen(Director::EVENT_AFTER_DRAW);
    director->runWithScene(ProbeScene::create(&log, "s"));
    director->setAnimationInterval(0.025f);
    tick(0.025);
    log.clear();
    director->pause();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    tick(0.25);
    tick(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"director_after_draw", "director_after_draw"}));
    director->resume();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.025f);
    tick(0.025);
    EXPECT_EQ(log.back(), "director_after_draw");
    EXPECT_EQ(log[log.size() - 2], "director_before_update");
}

TEST_F(DirectorTest, StoppedAnimationTicksDoNothing)
{
    director->runWithScene(ProbeScene::create(&log, "s"));
    director->stopAnimation();
    director->setAnimationInterval(0.5f); // stored, the animation stays stopped
    Node* orphan = Node::create();
    orphan->retain();
    tick(0.1);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    EXPECT_EQ(orphan->getReferenceCount(), 2u); // not even the pool was cleared
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.5f);
    director->startAnimation();
    tick(0.1);
    EXPECT_EQ(director->getTotalFrames(), 1u);
    EXPECT_EQ(orphan->getReferenceCount(), 1u);
    orphan->release();
}

TEST_F(DirectorTest, SceneStackSwitchesAtTheNextFrame)
{
    // Scenes live in the autorelease pool until the stack takes them.
    ProbeScene* a = ProbeScene::create(&log, "a");
    director->replaceScene(a); // nothing runs: behaves as runWithScene
    EXPECT_FALSE(director->isSendCleanupToScene());
    tick(0.1);
    EXPECT_EQ(director->getRunningScene(), a);

    director->pushScene(ProbeScene::create(&log, "b"));
    EXPECT_EQ(director->getRunningScene(), a); // not before the next frame
    tick(0.1);
    ProbeScene* c = ProbeScene::create(&log, "c");
    director->replaceScene(c);
    director->replaceScene(c); // already pending: nothing
    EXPECT_TRUE(director->isSendCleanupToScene());
    tick(0.1);
    director->popScene();
    tick(0.1);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "a.enter", "a.entered", // run
                       "a.leaving", "a.exit", "b.enter", "b.entered", // push: no cleanup
                       "b.leaving", "b.exit", "b.cleanup", "c.enter", "c.entered", // replace
                       "c.leaving", "c.exit", "c.cleanup", "a.enter", "a.entered", // pop
                   }));
}

TEST_F(DirectorTest, ReplacingAPendingSceneDropsItWithCleanup)
{
    director->runWithScene(ProbeScene::create(&log, "a"));
    tick(0.1);
    log.clear();
    director->replaceScene(ProbeScene::create(&log, "b"));
    director->replaceScene(ProbeScene::create(&log, "c"));
    tick(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"b.cleanup", "a.leaving", "a.exit", "a.cleanup", "c.enter", "c.entered"}));
}

// The notification node's exit callback sets none: the director let go of
// the node meanwhile, which still finishes leaving and cleaning up.
TEST_F(DirectorTest, ALeavingNotificationNodeMayBeDroppedByItsOwnCallback)
{
    Node* first = Node::create();
    director->setNotificationNode(first);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the director is its only owner
    bool called = false;
    first->setOnExitCallback([this, &called] {
        if (!std::exchange(called, true))
            director->setNotificationNode(nullptr);
    });
    Node* second = Node::create();
    director->setNotificationNode(second);
    EXPECT_TRUE(called);
    EXPECT_EQ(director->getNotificationNode(), second);
    EXPECT_TRUE(second->isRunning());
}

TEST_F(DirectorTest, PopToSceneStackLevel)
{
    ProbeScene* scenes[4];
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        scenes[i] = ProbeScene::create(&log, names[i]);
        director->pushScene(scenes[i]);
        tick(0.1);
    }
    director->popToSceneStackLevel(4); // not below the stack size
    director->popToSceneStackLevel(9);
    EXPECT_EQ(director->getSceneCount(), 4u);
    log.clear();
    director->popToRootScene();
    tick(0.1);
    EXPECT_EQ(director->getRunningScene(), scenes[0]);
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"c.cleanup", "b.cleanup", "d.leaving", "d.exit", "d.cleanup", "a.enter",
                                             "a.entered"}));
    director->popToSceneStackLevel(0);
    tick(0.1);
    EXPECT_FALSE(Director::hasInstance());
}

TEST_F(DirectorTest, PoppingTheLastSceneEndsAtTheNextTick)
{
    director->runWithScene(ProbeScene::create(&log, "a"));
    tick(0.1);
    director->popScene();
    EXPECT_TRUE(Director::hasInstance());
    log.clear();
    tick(0.1);
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_EQ(log, (std::vector<std::string>{"a.exit", "a.cleanup"}));
}

TEST_F(DirectorTest, RestartResetsThenRestartsAndTellsTheScripts)
{
    auto* engine = new RestartEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    listen(Director::EVENT_RESET);
    int target;
    director->getScheduler()->schedulePerFrame([this](float) { log.push_back("update"); }, &target, 0, false);
    director->runWithScene(ProbeScene::create(&log, "a"));
    tick(0.1);
    Node* orphan = Node::create();
    orphan->retain();
    engine->onEvent = [&](std::int32_t kind) {
        if (kind == kRestartGame)
            log.push_back(orphan->getReferenceCount() == 1 ? "restart after pool clear" : "restart before pool clear");
    };
    log.clear();
    director->restart();
    tick(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.exit", "a.cleanup", "director_reset", "restart after pool clear"}));
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getSceneCount(), 0u);
    orphan->release();

    // The action manager runs again; the old per-frame callback is gone.
    log.clear();
    struct Step : Action {
        std::vector<std::string>* log;
        void step(float) override { log->push_back("action"); }
        bool isDone() const override { return false; }
    };
    auto* action = new Step();
    action->log = &log;
    Node* node = Node::create();
    director->getActionManager()->addAction(action, node, false);
    action->release();
    tick(0.1);
    tick(0.1);
    // The pool let the node go: the manager dropped it after the second step.
    EXPECT_EQ(log, (std::vector<std::string>{"action", "action"}));
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(node), 0);
}

// A restart starts the game as a launch does, also from a pause menu: the
// game's start waits in the scheduler's main-thread queue (as the Lua host
// puts it there), which a paused director would never run, and the frame
// rate is the one before the pause.
TEST_F(DirectorTest, ARestartWhilePausedStartsTheGameAsALaunchDoes)
{
    auto* engine = new RestartEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    engine->onEvent = [this](std::int32_t kind) {
        if (kind == kRestartGame)
            director->getScheduler()->performFunctionInMainThread([this] {
                log.push_back("game starts");
                director->runWithScene(ProbeScene::create(&log, "first"));
            });
    };
    director->setAnimationInterval(0.025f);
    director->runWithScene(ProbeScene::create(&log, "a"));
    tick(0.025);
    director->pause();
    tick(0.25);
    log.clear();
    director->restart();
    tick(0.25); // the restart's tick
    EXPECT_FALSE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.025f);
    tick(0.025);
    tick(0.025);
    EXPECT_EQ(log, (std::vector<std::string>{"a.exit", "a.cleanup", "game starts", "first.enter", "first.entered"}));
    // Paused again, it resumes to the frame rate of the game, not of the pause.
    director->pause();
    director->resume();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.025f);
}

// Paused, the director still steps the running scene's physics and
// navigation, as every frame does; the first paused frame of a scene with
// something to move says what, and how to hold it, once.
TEST_F(DirectorTest, APausedFrameSaysOnceWhatStillSteps)
{
    struct Case {
        const char* scene;
        std::function<Scene*()> make;
        const char* steps; // "" for no line
    };
    auto withBodies = [](bool body2D, bool body3D) {
        Scene* scene = Scene::createWithPhysics();
        if (body2D) {
            Node* node = Node::create();
            node->setPhysicsBody(PhysicsBody::create(1.0f));
            scene->addChild(node);
        }
        if (body3D) {
            Physics3DRigidBodyInfo info;
            info.mass = 1.0f;
            info.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
            Physics3DRigidBody* body = Physics3DRigidBody::create(&info);
            scene->getPhysics3DWorld()->addPhysics3DObject(body);
        }
        return scene;
    };
    const char* const physics2D = "its physics world (getPhysicsWorld():setSpeed(0) or setAutoStep(false) holds it)";
    const Case cases[] = {
        {"plain", [] { return Scene::create(); }, ""},
        {"physics, no bodies", [&] { return withBodies(false, false); }, ""},
        {"a 2D body", [&] { return withBodies(true, false); }, physics2D},
        {"a 2D body, speed 0",
         [&] {
             Scene* scene = withBodies(true, false);
             scene->getPhysicsWorld()->setSpeed(0.0f);
             return scene;
         },
         ""},
        {"a 2D body, no automatic step",
         [&] {
             Scene* scene = withBodies(true, false);
             scene->getPhysicsWorld()->setAutoStep(false);
             return scene;
         },
         ""},
        {"both", [&] { return withBodies(true, true); },
         "its physics world (getPhysicsWorld():setSpeed(0) or setAutoStep(false) holds it); its 3D physics world "
         "(getPhysics3DWorld():setAutoStep(false) holds it)"},
        {"both, no automatic 3D step",
         [&] {
             Scene* scene = withBodies(true, true);
             scene->getPhysics3DWorld()->setAutoStep(false);
             return scene;
         },
         physics2D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        LogCapture lines;
        director->replaceScene(c.make());
        tick(0.025);
        director->pause();
        tick(0.25);
        tick(0.25);
        director->resume();
        director->pause();
        tick(0.25);
        director->resume();
        tick(0.025);
        std::vector<std::string> said;
        for (const std::string& line : lines.lines())
            if (line.rfind("Director:pause", 0) == 0)
                said.push_back(line);
        EXPECT_EQ(said, *c.steps ? std::vector<std::string>{std::string("Director:pause: timers and actions wait, but "
                                                                        "the running scene still steps, 0.25 s a "
                                                                        "frame: ") +
                                                            c.steps}
                                 : std::vector<std::string>{});
    }
}

// A second runWithScene is said once, naming replaceScene; the scene is
// pushed as before, the first one kept beneath it.
TEST_F(DirectorTest, RunWithSceneWhileASceneRunsOrWaitsIsSaidOnce)
{
    LogCapture lines;
    director->runWithScene(ProbeScene::create(&log, "a"));
    director->runWithScene(ProbeScene::create(&log, "b")); // a waits to run
    tick(0.1);
    director->runWithScene(ProbeScene::create(&log, "c")); // b runs
    director->runWithScene(ProbeScene::create(&log, "d"));
    tick(0.1);
    EXPECT_EQ(director->getSceneCount(), 4u);
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{
                                 "Director:runWithScene: a scene already waits to run; the new one is pushed on top "
                                 "and the other stays beneath it on the stack, shown again by popScene; replaceScene "
                                 "swaps the running scene instead",
                                 "Director:runWithScene: a scene already runs; the new one is pushed on top and the "
                                 "other stays beneath it on the stack, shown again by popScene; replaceScene swaps the "
                                 "running scene instead",
                             }));
}

TEST_F(DirectorTest, ProjectionAndCoordinateConversion)
{
    // (h / 2) / tan 30 degrees: the 60 degree view shows the window's height at z = 0.
    EXPECT_NEAR(director->getZEye(), 320 * std::sqrt(3.0), 1e-3);
    for (auto projection : {Director::Projection::_3D, Director::Projection::_2D}) {
        director->setProjection(projection);
        EXPECT_EQ(director->getProjection(), projection);
    }
}

// Under either projection the view shows the plane z = 0 one point a pixel:
// convertToGL is the flip (x, h - y) and convertToUI its inverse, within
// 0.01 pt over a grid of each view, up to 8K.
TEST_F(DirectorTest, ConvertToGLIsTheFlipOverAGridOfTheView)
{
    for (const Size& view : {Size(960, 640), Size(480, 320), Size(3840, 2160), Size(7680, 4320)}) {
        director->onDesignResolutionChanged(view);
        for (auto projection : {Director::Projection::_3D, Director::Projection::_2D}) {
            director->setProjection(projection);
            for (int i = 0; i <= 16; ++i)
                for (int j = 0; j <= 16; ++j) {
                    const Vec2 p(view.width * i / 16, view.height * j / 16);
                    const Vec2 gl = director->convertToGL(p);
                    const std::string at = std::to_string(view.width) + " view, " +
                                           (projection == Director::Projection::_3D ? "3D" : "2D") + ", at " +
                                           std::to_string(p.x) + "," + std::to_string(p.y);
                    EXPECT_NEAR(gl.x, p.x, 0.01) << at;
                    EXPECT_NEAR(gl.y, view.height - p.y, 0.01) << at;
                    const Vec2 back = director->convertToUI(gl);
                    EXPECT_NEAR(back.x, p.x, 0.01) << at;
                    EXPECT_NEAR(back.y, p.y, 0.01) << at;
                }
        }
    }
}

// Setters whose value later divides a size (the content scale, the frame
// interval) refuse what would make it inf or NaN, naming the call and the
// value once, and keep the value they had.
TEST_F(DirectorTest, ScaleAndIntervalSettersRefuseValuesThatWouldDivideBadly)
{
    LogCapture logged;
    director->setContentScaleFactor(2.0f);
    director->setAnimationInterval(1.0f / 30);
    const struct {
        const char* call;
        std::function<void(float)> set;
        std::function<float()> get;
    } setters[] = {
        {"Director:setContentScaleFactor", [&](float v) { director->setContentScaleFactor(v); },
         [&] { return director->getContentScaleFactor(); }},
        {"Director:setAnimationInterval", [&](float v) { director->setAnimationInterval(v); },
         [&] { return director->getAnimationInterval(); }},
    };
    for (const auto& setter : setters) {
        const float before = setter.get();
        for (float bad : {0.0f, -1.0f, NAN, INFINITY, -INFINITY, 1e-30f, 1e30f}) {
            logged.clear();
            setter.set(bad);
            EXPECT_EQ(setter.get(), before) << setter.call << " " << bad;
            char value[32];
            std::snprintf(value, sizeof value, "(%g) refused", static_cast<double>(bad));
            EXPECT_TRUE(logged.contains(std::string(setter.call) + value)) << setter.call << " " << bad;
        }
    }
    // A factor in range is taken.
    director->setContentScaleFactor(0.5f);
    EXPECT_EQ(director->getContentScaleFactor(), 0.5f);
}

TEST_F(DirectorTest, ProjectionChangeIsAnnouncedAndZeroSizeIsANoOp)
{
    listen(Director::EVENT_PROJECTION_CHANGED);
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(log.size(), 1u);
    director->onDesignResolutionChanged(Size(0, 640)); // the window has no width
    director->setProjection(Director::Projection::_3D);
    EXPECT_EQ(director->getProjection(), Director::Projection::_2D);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(DirectorTest, MatrixStacks)
{
    using T = MATRIX_STACK_TYPE;
    const auto bogus = static_cast<T>(7);
    Mat4 translation;
    Mat4::createTranslation(1, 2, 3, &translation);

    director->loadIdentityMatrix(T::MATRIX_STACK_MODELVIEW);
    director->pushMatrix(bogus);
    EXPECT_EQ(director->getMatrixStackDepth(T::MATRIX_STACK_MODELVIEW), 1u);
    director->pushMatrix(T::MATRIX_STACK_MODELVIEW);
    director->multiplyMatrix(T::MATRIX_STACK_MODELVIEW, translation);
    EXPECT_EQ(director->getMatrix(bogus), translation);
    director->popMatrix(T::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(director->getMatrix(T::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);
    // The last matrix stays: an unbalanced pop from a script is refused.
    director->popMatrix(T::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(director->getMatrixStackDepth(T::MATRIX_STACK_MODELVIEW), 1u);

    director->loadMatrix(T::MATRIX_STACK_TEXTURE, translation);
    EXPECT_EQ(director->getMatrix(T::MATRIX_STACK_TEXTURE), translation);
    director->resetMatrixStack();
    EXPECT_EQ(director->getMatrix(T::MATRIX_STACK_TEXTURE), Mat4::IDENTITY);
}

TEST_F(DirectorTest, StatisticsFollowTheFrameTime)
{
    director->setDisplayStats(true);
    director->runWithScene(ProbeScene::create(&log, "a"));
    for (int i = 0; i < 200; ++i)
        tick(0.02);
    EXPECT_NEAR(director->getFrameRate(), 50.0f, 0.5f);
    EXPECT_NEAR(director->getSecondsPerFrame(), 0.0f, 1e-3); // the fake clock stands still within a frame
}

// Records what the director asks of its statistics display into a log the
// test owns (the director owns and outlives-or-not the display).
class RecordingStatsDisplay : public StatsDisplay {
public:
    struct Record {
        std::vector<std::string> calls;
        std::string texts[3];
        bool buildSucceeds = true;
    };
    explicit RecordingStatsDisplay(Record* record) : _record(record) {}

    bool build(const Vec2& origin, float spacing, float scale) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "build %g,%g %g %g", origin.x, origin.y, spacing, scale);
        _record->calls.push_back(text);
        return _record->buildSucceeds;
    }
    void setText(Line line, const std::string& text) override
    {
        _record->texts[static_cast<int>(line)] = text;
        _record->calls.push_back("text " + std::to_string(static_cast<int>(line)) + " " + text);
    }
    void draw(Renderer*) override { _record->calls.push_back("draw"); }
    void release() override { _record->calls.push_back("release"); }

private:
    Record* _record;
};

using StatsLine = StatsDisplay::Line;

TEST_F(DirectorTest, StatisticsDisplayIsBuiltLazilyAndShowsChangedFiguresOnly)
{
    RecordingStatsDisplay::Record record;
    director->setStatsDisplay(std::make_unique<RecordingStatsDisplay>(&record));
    director->runWithScene(ProbeScene::create(&log, "a"));
    std::int64_t drawCalls = 5;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_VISIT, [&](EventCustom*) {
        director->getRenderer()->addDrawnBatches(drawCalls);
        director->getRenderer()->addDrawnVertices(drawCalls * 6);
    });
    tick(0.02);
    EXPECT_TRUE(record.calls.empty()) << "nothing while the display is off";

    director->setDisplayStats(true);
    tick(0.02);
    ASSERT_GE(record.calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(record.calls.begin(), record.calls.begin() + 4),
              (std::vector<std::string>{"build 0,0 22 1", "text 0 00.0", "text 1 000", "text 2 00000"}));
    EXPECT_EQ(record.calls.back(), "draw");
    EXPECT_EQ(record.texts[static_cast<int>(StatsLine::DRAW_CALLS)], "GL calls:     5");
    EXPECT_EQ(record.texts[static_cast<int>(StatsLine::VERTICES)], "GL verts:    30");

    // Same counts: only the draw; the frame rate waits for 0.1 s to pass.
    record.calls.clear();
    tick(0.02);
    tick(0.02);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"draw", "draw"}));
    // The frame-rate text: the director's figures, refreshed once 0.1 s has gathered.
    int frameRateTexts = 0;
    for (int i = 0; i < 10; ++i) {
        const float secondsPerFrame = director->getSecondsPerFrame();
        record.calls.clear();
        tick(0.02);
        if (record.calls.size() > 1) {
            ++frameRateTexts;
            char expected[30];
            std::snprintf(expected, sizeof expected, "%.1f / %.3f", director->getFrameRate(), secondsPerFrame);
            EXPECT_EQ(record.calls, (std::vector<std::string>{std::string("text 0 ") + expected, "draw"}));
        }
    }
    EXPECT_EQ(frameRateTexts, 2);

    drawCalls = 6;
    record.calls.clear();
    tick(0.02);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"text 1 GL calls:     6", "text 2 GL verts:    36", "draw"}));

    // A new content scale rebuilds at half size with the texts shown so far.
    director->setContentScaleFactor(2.0f);
    record.calls.clear();
    tick(0.02);
    ASSERT_GE(record.calls.size(), 3u);
    EXPECT_EQ(record.calls[0], "release");
    EXPECT_EQ(record.calls[1], "build 0,0 11 0.5");
    EXPECT_EQ(record.calls[3], "text 1 GL calls:     6");

    // The director's reset drops what the display made.
    record.calls.clear();
    director->end();
    director->mainLoop();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"release"}));
}

TEST_F(DirectorTest, AStatisticsDisplayThatCannotBeBuiltShowsNothing)
{
    RecordingStatsDisplay::Record record;
    record.buildSucceeds = false;
    director->setStatsDisplay(std::make_unique<RecordingStatsDisplay>(&record));
    director->setDisplayStats(true);
    director->runWithScene(ProbeScene::create(&log, "a"));
    for (int i = 0; i < 10; ++i)
        tick(0.02);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"build 0,0 22 1"}));

    // Putting back the default display rebuilds; it shows nothing but the figures still run.
    director->setStatsDisplay(nullptr);
    EXPECT_NE(director->getStatsDisplay(), nullptr);
    for (int i = 0; i < 200; ++i)
        tick(0.02);
    EXPECT_NEAR(director->getFrameRate(), 50.0f, 0.5f);
}

// A factor of 0 once built statistics of infinite size (an inf cast to int);
// now the statistics keep the factor they had.
TEST_F(DirectorTest, StatisticsKeepTheirSizeAfterARefusedScale)
{
    RecordingStatsDisplay::Record record;
    director->setStatsDisplay(std::make_unique<RecordingStatsDisplay>(&record));
    director->runWithScene(ProbeScene::create(&log, "a"));
    director->setContentScaleFactor(0.0f);
    director->setDisplayStats(true);
    tick(0.02);
    const std::vector<std::string> calls = record.calls;
    director->end(); // while the record lives: the display's release writes to it
    director->mainLoop();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "build 0,0 22 1");
}

TEST_F(DirectorTest, AGLViewSetsTheWindowAndIsEndedByThePurge)
{
    GLViewImpl* view = GLViewImpl::createWithRect("director", Rect(0, 0, 480, 320));
    if (!view)
        GTEST_SKIP() << "no EGL display";
    director->getEventDispatcher()->setEnabled(false);
    director->setOpenGLView(view);
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_FLOAT_EQ(director->getWinSize().width, 480);
    EXPECT_FLOAT_EQ(director->getWinSize().height, 320);
    EXPECT_FLOAT_EQ(director->getVisibleSize().width, 480);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_NE(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION), Mat4::IDENTITY);
    EXPECT_TRUE(director->getRenderer()->isGLViewAttached());
    // The view's own scale refuses what would divide its sizes badly.
    const float scale = view->getContentScaleFactor(), scaleX = view->getScaleX();
    for (float bad : {0.0f, -2.0f, NAN, INFINITY}) {
        EXPECT_FALSE(view->setContentScaleFactor(bad)) << bad;
        EXPECT_EQ(view->getContentScaleFactor(), scale) << bad;
        EXPECT_EQ(view->getScaleX(), scaleX) << bad;
    }

    director->setClearColor(Color4F(0, 0, 1, 1));
    director->runWithScene(ProbeScene::create(&log, "a"));
    for (int i = 0; i < 3; ++i)
        tick(0.016);
    EXPECT_EQ(director->getTotalFrames(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "a.entered"}));
    // TearDown's purge ends the view along with the director.
}

} // namespace

namespace {

// Notes whether the console thread was still running when it went.
class WitnessScheduler : public Scheduler {
public:
    WitnessScheduler(Console* console, bool* consoleRan) : _console(console), _consoleRan(consoleRan) {}
    ~WitnessScheduler() override { *_consoleRan = _console->isRunning(); }

private:
    Console* _console;
    bool* _consoleRan;
};

} // namespace

// A completion still waiting at the end is destroyed unrun, and what it owns
// goes with it: here a node, which holds the director's services.
TEST(DirectorTeardownTest, CompletionsWaitingAtTheEndAreDestroyedUnrun)
{
    struct Witness : Node {
        bool* gone = nullptr;
        ~Witness() override { *gone = true; }
    };
    Director* director = Director::getInstance();
    bool gone = false, ran = false;
    auto* witness = new Witness();
    witness->gone = &gone;
    director->getScheduler()->performFunctionInMainThread([owned = Retained<Node>(witness), &ran] { ran = true; });
    witness->release();
    director->end();
    director->mainLoop();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_TRUE(gone);
    EXPECT_FALSE(ran);
}

// A director a script holds outlives its end, and may be restarted then,
// which makes it a new texture cache: that cache goes with the director.
TEST(DirectorTeardownTest, ADirectorRestartedAfterItsEndTakesItsTextureCacheAlong)
{
    Director* director = test::restartAfterItsEnd();
    WeakHandle<TextureCache> cache = director->getTextureCache();
    ASSERT_NE(cache.get(), nullptr);
    director->release();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_EQ(cache.get(), nullptr);
}

// The console thread hands work to the scheduler, so it stops first.
TEST(DirectorTeardownTest, ConsoleStopsBeforeTheSchedulerGoes)
{
    Director* director = Director::getInstance();
    Console* console = director->getConsole();
    console->retain();
    ASSERT_TRUE(console->listenOnTCP(0));
    bool consoleRan = true;
    auto* scheduler = new WitnessScheduler(console, &consoleRan);
    director->setScheduler(scheduler);
    scheduler->release();
    director->end();
    director->mainLoop();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_FALSE(consoleRan);
    console->release();
}
