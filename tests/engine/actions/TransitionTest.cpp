#include "tests/engine/scene/SceneGLFixture.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/TransitionPageTurn.h"
#include "engine/actions/TransitionProgress.h"
#include "engine/actions/Transitions.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/Layer.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ge;

namespace {

// Two scenes of one colour each under a stepped clock: the running scene A
// (blue) and the scene B (green) that transitions bring in.
class TransitionTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        director->getEventDispatcher()->setEnabled(true);
        a = scene;
        a->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
        b = Scene::create();
        b->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
        watch(a, "A");
        watch(b, "B");
        step(0);
    }

    void watch(Scene* s, const std::string& name)
    {
        s->setOnEnterCallback([this, name] { log.push_back(name + " enter"); });
        s->setOnExitCallback([this, name] { log.push_back(name + " exit"); });
        s->setonEnterTransitionDidFinishCallback([this, name] { log.push_back(name + " entered"); });
        s->setonExitTransitionDidStartCallback([this, name] { log.push_back(name + " leaving"); });
    }

    // One frame after the given seconds (a frame the director asked to be
    // timeless, as a scene switch does, stays so).
    void step(double seconds)
    {
        test::advanceFrameClock(seconds);
        director->drawScene();
    }

    // Replaces the running scene with the transition: one frame enters it, the
    // next is its actions' first tick (progress 0).
    void start(TransitionScene* transition, bool push = false)
    {
        if (push)
            director->pushScene(transition);
        else
            director->replaceScene(transition);
        step(0);
        step(0);
    }

    // Frames until the in scene runs, at most a few.
    int framesUntil(Scene* target)
    {
        for (int frames = 1; frames <= 5; ++frames) {
            step(0.01);
            if (director->getRunningScene() == target)
                return frames;
        }
        return -1;
    }

    Scene* a = nullptr;
    Scene* b = nullptr;
    std::vector<std::string> log;
};

TEST_F(TransitionTest, FadeRunsTheRoadInputOffAndHandsOverOnALaterTick)
{
    int heard = 0;
    auto* listener = director->getEventDispatcher()->addCustomEventListener("ping", [&](EventCustom*) { ++heard; });
    auto ping = [&] {
        EventCustom event("ping");
        director->getEventDispatcher()->dispatchEvent(&event);
    };

    TransitionFade* fade = TransitionFade::create(1, b, Color3B(255, 0, 0));
    start(fade);
    EXPECT_EQ(director->getRunningScene(), fade);
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter"}));
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    ping();
    EXPECT_EQ(heard, 0) << "no input while the transition runs";

    step(0.25);
    EXPECT_FALSE(rgbIs(pixel(32, 32), 0, 0, 255)) << "the red layer is half over A";
    step(0.25);
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    step(0.5); // finish() runs: the hand-over is only scheduled
    EXPECT_EQ(director->getRunningScene(), fade);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(framesUntil(b), 1) << "the hand-over fires on the tick after finish()";
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter", "A exit", "B entered"}));
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    ping();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(a->isVisible()) << "shown again for its exit";
    step(0.01);
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(TransitionTest, PushedTransitionLeavesTheOutSceneUncleaned)
{
    a->runAction(DelayTime::create(100));
    start(TransitionMoveInL::create(0.5f, b), true);
    step(0.5f);
    ASSERT_EQ(framesUntil(b), 1);
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u) << "not cleaned up: it can be popped back";
    EXPECT_EQ(b->getPosition(), Vec2(0, 0));
}

TEST_F(TransitionTest, MoveInAndSlideInPlaceTheScenes)
{
    TransitionMoveInR* move = TransitionMoveInR::create(1, b);
    start(move);
    EXPECT_EQ(b->getPosition(), Vec2(64, 0)) << "a full window away";
    step(1);
    ASSERT_EQ(framesUntil(b), 1);

    Scene* c = Scene::create();
    TransitionSlideInL* slide = TransitionSlideInL::create(1, c);
    start(slide);
    EXPECT_EQ(c->getPosition(), Vec2(-63.5f, 0)) << "the window less half a point";
    step(0.5);
    const float eased = 63.5f * std::sqrt(0.5f); // ease out, rate 2
    EXPECT_NEAR(b->getPosition().x, eased, 1e-3f) << "both scenes move together";
    EXPECT_NEAR(c->getPosition().x, eased - 63.5f, 1e-3f);
    step(0.5);
    ASSERT_EQ(framesUntil(c), 1);
    EXPECT_EQ(b->getPosition(), Vec2(0, 0)) << "finish puts the out scene back";
}

TEST_F(TransitionTest, FlipShowsTheInSceneOnlyFromTheHalf)
{
    start(TransitionFlipY::create(1, b));
    EXPECT_FALSE(b->isVisible());
    step(0.25);
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(a->isVisible());
    step(0.3);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    step(0.45);
    ASSERT_EQ(framesUntil(b), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter", "A exit", "B entered"}));
}

TEST_F(TransitionTest, CrossFadeHalfWayMixesThePictures)
{
    start(TransitionCrossFade::create(1, b));
    step(0.5);
    // The out picture at opacity a = 127/255 over the added in picture: the
    // sprite's colour is premultiplied, then blended by source alpha, so
    // green = 255 (1 - a) and blue = 255 a a.
    EXPECT_RGB(pixel(32, 32), 0, 128, 63);
    step(0.5);
    ASSERT_EQ(framesUntil(b), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter", "A exit", "B entered"}));
}

TEST_F(TransitionTest, ProgressWipesHalfWay)
{
    start(TransitionProgressHorizontal::create(1, b));
    EXPECT_FALSE(a->isVisible()) << "the picture of A stands in for it";
    step(0.5);
    // The bar of A's picture shrinks toward the right edge, uncovering B.
    EXPECT_RGB(pixel(4, 4), 0, 255, 0);
    EXPECT_RGB(pixel(28, 60), 0, 255, 0);
    EXPECT_RGB(pixel(36, 4), 0, 0, 255);
    EXPECT_RGB(pixel(60, 60), 0, 0, 255);
    step(0.5);
    ASSERT_EQ(framesUntil(b), 1);
}

TEST_F(TransitionTest, ProgressWithoutALookHandsOverAtOnce)
{
    start(TransitionProgress::create(1, b));
    ASSERT_EQ(framesUntil(b), 1);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

// A scene that tells when it is destroyed.
class WatchedScene : public Scene {
public:
    explicit WatchedScene(bool* gone) : _gone(gone) {}
    ~WatchedScene() override { *_gone = true; }

private:
    bool* _gone;
};

TEST_F(TransitionTest, EndingTheDirectorFreesAPushedSceneThatStillHasActions)
{
    bool gone = false;
    auto* below = new WatchedScene(&gone);
    below->init();
    below->autorelease();
    director->replaceScene(below);
    step(0);
    below->runAction(DelayTime::create(100));
    start(TransitionMoveInL::create(0.5f, b), true);
    step(0.5f);
    ASSERT_EQ(framesUntil(b), 1);
    director->end();
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(gone);
    director = Director::getInstance(); // a fresh one for the fixture to end
}

TEST_F(TransitionTest, NullInSceneIsRefused)
{
    EXPECT_EQ(TransitionFade::create(1, nullptr), nullptr);
    EXPECT_EQ(TransitionFlipX::create(1, nullptr), nullptr);
    EXPECT_EQ(TransitionPageTurn::create(1, nullptr, false), nullptr);
}

// A transition draws and enters both its scenes: put under either (or made
// again for a scene that holds it) every walk of the tree would loop.
TEST_F(TransitionTest, ATransitionStaysOutOfTheScenesItDraws)
{
    Node* inB = Node::create();
    b->addChild(inB);
    Node* inA = Node::create();
    a->addChild(inA);
    const struct {
        const char* what;
        Node* parent;
    } cases[] = {{"the running scene", a},
                 {"a node of the running scene", inA},
                 {"the in scene", b},
                 {"a node of the in scene", inB}};
    TransitionFade* fade = TransitionFade::create(1, b);
    ASSERT_NE(fade, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.parent->addChild(fade);
        EXPECT_EQ(fade->getParent(), nullptr);
    }
    step(0.01);

    // Made again for a scene that already holds it.
    Scene* c = Scene::create();
    Node* holder = Node::create();
    c->addChild(holder);
    holder->addChild(fade);
    ASSERT_EQ(fade->getParent(), holder);
    EXPECT_FALSE(fade->initWithDuration(1, c));
    EXPECT_EQ(fade->getInScene(), b);
    step(0.01);
}

TEST_F(TransitionTest, FadeTilesUseTwelveRowsAndTheWindowAspect)
{
    TransitionTurnOffTiles* tiles = TransitionTurnOffTiles::create(1, b);
    start(tiles);
    step(0.5);
    // Half the tiles of A are off: both colours show.
    int blue = 0, green = 0;
    for (int y = 2; y < 64; y += 5)
        for (int x = 2; x < 64; x += 5) {
            const test::RGBA p = pixel(x, y);
            blue += p.b > 200 ? 1 : 0;
            green += p.g > 200 ? 1 : 0;
        }
    EXPECT_GT(blue, 20);
    EXPECT_GT(green, 20);
    step(0.5);
    ASSERT_EQ(framesUntil(b), 1);
}

// Grid effects refuse sizes that are no number; a window without height
// still gets a grid, and the transition hands over.
TEST_F(TransitionTest, TileTransitionsOfAWindowWithoutHeightStillEnd)
{
    director->onDesignResolutionChanged(Size(64, 0));
    const std::function<TransitionScene*(Scene*)> kinds[] = {
        [](Scene* in) { return TransitionTurnOffTiles::create(1, in); },
        [](Scene* in) { return TransitionFadeTR::create(1, in); },
    };
    for (const auto& make : kinds) {
        Scene* in = Scene::create();
        start(make(in));
        step(1.01);
        EXPECT_EQ(framesUntil(in), 1);
    }
}

TEST_F(TransitionTest, PageTurnHalfWayShowsBothPagesAndEndsOnTheInScene)
{
    TransitionPageTurn* turn = TransitionPageTurn::create(1, b, false);
    start(turn);
    EXPECT_RGB(pixel(32, 32), 0, 0, 255);
    // A tenth of the way the page of A has lifted off the right edge, uncovering B.
    step(0.1);
    EXPECT_RGB(pixel(62, 32), 0, 255, 0);
    EXPECT_RGB(pixel(4, 32), 0, 0, 255);
    // Half-way the page has turned clear of a window this small.
    step(0.4);
    EXPECT_RGB(pixel(4, 32), 0, 255, 0);
    EXPECT_RGB(pixel(60, 60), 0, 255, 0);
    step(0.5);
    ASSERT_EQ(framesUntil(b), 1);
    step(0.01);
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter", "A exit", "B entered"}));
}

TEST_F(TransitionTest, ATransitionReplacedHalfWayLetsItsInSceneGoAndTheNewSceneRun)
{
    const struct {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
    } kinds[] = {
        {"fade", [](Scene* in) { return TransitionFade::create(1, in); }},
        {"move in", [](Scene* in) { return TransitionMoveInL::create(1, in); }},
        {"turn-off tiles", [](Scene* in) { return TransitionTurnOffTiles::create(1, in); }},
        {"split columns", [](Scene* in) { return TransitionSplitCols::create(1, in); }},
        {"page turn", [](Scene* in) { return TransitionPageTurn::create(1, in, false); }},
    };
    for (const auto& kind : kinds) {
        bool gone = false;
        auto* in = new WatchedScene(&gone);
        in->init();
        in->autorelease();
        watch(in, "In");
        start(kind.make(in));
        step(0.25);
        log.clear();
        Scene* next = Scene::create();
        int ticks = 0;
        next->runAction(CallFunc::create([&ticks] { ++ticks; })); // runs once the scene runs
        PoolManager::getInstance()->getCurrentPool()->clear(); // the director holds the transition
        director->replaceScene(next); // cut short: never handed over
        step(0.01);
        step(0.01);
        EXPECT_TRUE(next->isRunning()) << kind.name;
        EXPECT_GT(ticks, 0) << kind.name;
        std::vector<std::string> heard;
        for (const std::string& line : log)
            if (line.rfind("In ", 0) == 0)
                heard.push_back(line);
        EXPECT_EQ(heard, (std::vector<std::string>{"In leaving", "In exit"})) << kind.name;
        EXPECT_TRUE(gone) << kind.name << ": the in scene and the transition are freed";
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled()) << kind.name;
        step(2); // actions left on the freed scenes reach nothing
    }
}

TEST_F(TransitionTest, ReplacingByTheInSceneItselfHalfWayKeepsItRunning)
{
    start(TransitionMoveInL::create(1, b));
    step(0.25);
    log.clear();
    director->replaceScene(b); // what the hand-over would do, early
    step(0.01);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"A exit", "B entered"}));
}

TEST_F(TransitionTest, InSceneReplacedAsItsEntranceEndsGivesWayToTheNextScene)
{
    Scene* next = Scene::create();
    watch(next, "Next");
    b->setonEnterTransitionDidFinishCallback([this, next] {
        log.push_back("B entered");
        director->replaceScene(next); // a splash scene moving straight on
    });
    start(TransitionFade::create(0.5f, b));
    step(0.5);
    ASSERT_EQ(framesUntil(next), 1);
    EXPECT_TRUE(next->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"A leaving", "B enter", "A exit", "B entered", "B exit", "Next enter",
                                             "Next entered"}));
}

TEST_F(TransitionTest, TheRunningSceneCannotTransitionToItself)
{
    EXPECT_EQ(TransitionFade::create(0.5f, a), nullptr);
    EXPECT_EQ(TransitionPageTurn::create(0.5f, a, false), nullptr);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_TRUE(a->isRunning());
}

} // namespace
