/*
 * Checks layers through rendered pixels, draw counts, dispatched input and script events. The
 * pixel tests add layers to the fixture's scene, call frame() and read the result with pixel(),
 * where row 0 is the bottom. The input tests send touches and keys through the director's
 * dispatcher to small Layer subclasses that count calls or run a hook, including hooks that
 * unregister or remove the layer while it is being called. The last test installs a logging script
 * engine and compares the order of events that reach it.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cmath>

#include "ScriptEngineStub.h"
#include "SceneGLFixture.h"
#include "TouchHelper.h"
#include "engine/foundation/EventListener.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

using namespace ge;

namespace {

using LayerPixelTest = SceneGLFixture;

TEST_F(LayerPixelTest, ColorLayerFillsItsRectangle)
{
    // At (8, 8) the layer covers x from 8 to 39 and y from 8 to 23, so (39, 23) is its last pixel,
    // while (41, 10) and (10, 25) lie just outside.
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 32, 16);
    layer->setPosition(8, 8);
    scene->addChild(layer);
    frame();
    EXPECT_RGB(pixel(10, 10), 255, 0, 0);
    EXPECT_RGB(pixel(39, 23), 255, 0, 0);
    EXPECT_RGB(pixel(41, 10), 0, 0, 0);
    EXPECT_RGB(pixel(10, 25), 0, 0, 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);

    // Transparent: nothing shows, yet the command is still queued.
    layer->setOpacity(0);
    frame();
    EXPECT_RGB(pixel(10, 10), 0, 0, 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
}

// A layer of one opaque colour over the whole view is a clear of the view;
// every other layer is drawn. Either way the pixels are the quad's.
TEST_F(LayerPixelTest, AFullViewOpaqueLayerIsAClear)
{
    struct Case {
        const char* name;
        std::function<void(LayerColor*)> setUp;
        bool cleared;
        int r, g, b; // at the view's corners and middle
    };
    // Over the blue clear colour, opacity 128 gives red 128 and leaves blue 255 - 128 = 127, and
    // adding gives 255 for both. A red value of -1 means that the pixels are not compared, as in
    // the cases where the layer leaves part of the view open or has more than one colour.
    const Case cases[] = {
        {"full view, opaque", [](LayerColor*) {}, true, 255, 0, 0},
        {"past the view", [](LayerColor* l) { l->setScale(1.5f); }, true, 255, 0, 0},
        {"premultiplied blend", [](LayerColor* l) { l->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED); }, true, 255, 0,
         0},
        {"half transparent", [](LayerColor* l) { l->setOpacity(128); }, false, 128, 0, 127},
        {"added", [](LayerColor* l) { l->setBlendFunc(BlendFunc::ADDITIVE); }, false, 255, 0, 255},
        {"turned", [](LayerColor* l) { l->setRotation(10); }, false, -1, -1, -1},
        {"a pixel short", [](LayerColor* l) { l->setContentSize(Size(kSize - 1, kSize)); }, false, -1, -1, -1},
        {"two colours", [](LayerColor* l) { static_cast<LayerGradient*>(l)->setEndColor(Color3B(0, 255, 0)); }, false,
         -1, -1, -1},
    };
    // Blue behind a red layer makes blending and uncovered pixels visible.
    director->setClearColor(Color4F(0, 0, 1, 1));
    for (const Case& c : cases) {
        // Each case starts from a gradient whose two ends are equal, which counts as one colour.
        // The object has to be a LayerGradient because the last case casts it to one and changes
        // its end colour.
        LayerColor* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(255, 0, 0, 255));
        c.setUp(layer);
        scene->addChild(layer);
        // Reset right before the frame so that only this frame's draw calls are counted.
        GL::resetCallCounts();
        frame();
        // A clear issues no draw call, yet the renderer counts it as a batch, so the second check
        // expects 1 in both situations.
        EXPECT_EQ(GL::callCounts().drawCalls, c.cleared ? 0u : 1u) << c.name;
        EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1) << c.name;
        if (c.r >= 0)
            for (const auto& [x, y] : {std::pair{0, 0}, {kSize - 1, kSize - 1}, {0, kSize - 1}, {32, 32}})
                EXPECT_RGB(pixel(x, y), c.r, c.g, c.b) << c.name << " at " << x << ", " << y;
        layer->removeFromParent();
    }
    // The other pixel tests expect black wherever nothing is drawn.
    director->setClearColor(Color4F(0, 0, 0, 1));
}

// Sets GL state in its place among the frame's commands.
struct StateNode : Node {
    std::function<void()> set;
    // A member rather than a local in draw(), because the renderer is handed its address and runs
    // it later in the frame.
    CustomCommand command;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override
    {
        command.init(getGlobalZOrder(), transform, flags);
        command.func = set;
        renderer->addCommand(&command, nullptr);
    }
};

// A clear keeps to the scissor box; a stencil test (a clipping node's), a
// depth test or culling, any of which could keep a pixel, makes the layer a
// quad.
TEST_F(LayerPixelTest, AClearKeepsToTheScissorAndYieldsToTests)
{
    // Stencil and depth are set to pass every pixel, so the layer must still appear in full
    // although it can no longer be a clear. Merely enabling the test is what rules the clear out.
    const std::pair<GLenum, std::function<void()>> cases[] = {
        {GL_SCISSOR_TEST, [] { glScissor(8, 8, 16, 16); }},
        {GL_STENCIL_TEST, [] { glStencilFunc(GL_ALWAYS, 0, 0xFF); }},
        {GL_DEPTH_TEST, [] { glDepthFunc(GL_ALWAYS); }},
        {GL_CULL_FACE, [] { glCullFace(GL_BACK); }},
    };
    for (const auto& [test, detail] : cases) {
        auto* state = new StateNode();
        state->autorelease();
        // The init-captures make copies of the pair's members; C++17 does not let a lambda capture
        // structured bindings directly.
        state->set = [test = test, detail = detail] {
            glEnable(test);
            detail();
        };
        // Added before the layer and at the same z order, so the state is set by the time the
        // layer's command runs.
        scene->addChild(state);
        LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255));
        scene->addChild(layer);
        GL::resetCallCounts();
        frame();
        // GL keeps the state after the frame, so it is switched off here or it would carry over
        // into the next case.
        glDisable(test);
        EXPECT_EQ(GL::callCounts().drawCalls, test == GL_SCISSOR_TEST ? 0u : 1u) << test;
        if (test == GL_SCISSOR_TEST) {
            EXPECT_RGB(pixel(10, 10), 0, 255, 0);
            // The box spans 8 to 23 on both axes, which leaves (30, 30) outside it.
            EXPECT_RGB(pixel(30, 30), 0, 0, 0);
            // The layer's clear must work within the caller's box and leave it as it was: x is
            // still 8 and the width still 16.
            GLint box[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_EQ(box[0], 8);
            // With culling on, whether the quad shows depends on which way it faces, so only its
            // draw call is checked and not its pixels.
            EXPECT_EQ(box[2], 16);
        } else if (test != GL_CULL_FACE) {
            EXPECT_RGB(pixel(30, 30), 0, 255, 0) << test;
        }
        state->removeFromParent();
        layer->removeFromParent();
    }
}

TEST_F(LayerPixelTest, GradientRunsFromStartAtTheTopToEndAtTheBottom)
{
    LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    scene->addChild(layer);
    frame();
    // Pixel centres lie half a pixel inside the edge, so the end rows are close to the pure
    // colours without reaching them. Row 32 has its centre at 32.5 of 64, a little above the
    // middle, which the tolerance of 6 allows for.
    const auto top = pixel(32, 63), bottom = pixel(32, 0), middle = pixel(32, 32);
    EXPECT_GT(top.r, 245);
    EXPECT_LT(top.b, 10);
    EXPECT_GT(bottom.b, 245);
    EXPECT_LT(bottom.r, 10);
    EXPECT_NEAR(middle.r, 127, 6);
    EXPECT_NEAR(middle.b, 127, 6);

    // A horizontal vector turns it sideways.
    layer->setVector(Vec2(1, 0));
    frame();
    EXPECT_GT(pixel(0, 32).r, 245);
    EXPECT_GT(pixel(63, 32).b, 245);
}

TEST_F(LayerPixelTest, GradientCornerColours)
{
    // Corner order: (0,0), (w,0), (0,h), (w,h). S red, E blue.
    const float k = 0.1464466f;
    // Compressed, the ramp is fitted to the layer, so the corners get the full colours.
    // Uncompressed, it is as long as the unit square's diagonal: a vertical side covers 1 /
    // sqrt(2) = 0.707 of it, which leaves k = (1 - 0.707) / 2 = 0.146 at each end. Along (1, 1)
    // the ramp and the diagonal coincide, so both modes give 1, 0.5, 0.5 and 0.
    const struct {
        Vec2 vector;
        bool compressed;
        float redAt[4]; // the start colour's share at each corner
    } cases[] = {
        {Vec2(0, -1), true, {0, 0, 1, 1}},      {Vec2(0, -1), false, {k, k, 1 - k, 1 - k}},
        {Vec2(1, 1), true, {1, 0.5f, 0.5f, 0}}, {Vec2(1, 1), false, {1, 0.5f, 0.5f, 0}},
        {Vec2(0, 0), true, {1, 1, 1, 1}}, // no direction: the plain node colour
    };
    for (const auto& c : cases) {
        LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.vector);
        layer->setCompressedInterpolation(c.compressed);
        for (int i = 0; i < 4; ++i) {
            const float f = c.redAt[i];
            EXPECT_NEAR(layer->getSquareColors()[i].r, f, 1e-5) << c.vector.x << "," << c.vector.y << " corner " << i;
            // Without a direction every corner has the node colour (white blue 0).
            EXPECT_NEAR(layer->getSquareColors()[i].b, c.vector.isZero() ? 0 : 1 - f, 1e-5);
        }
    }
}

TEST_F(LayerPixelTest, MultiplexShowsOneLayerAndRefusesBadIndices)
{
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255));
    LayerColor* green = LayerColor::create(Color4B(0, 255, 0, 255));
    Vector<Layer*> list;
    list.pushBack(red);
    list.pushBack(green);
    LayerMultiplex* multiplex = LayerMultiplex::createWithArray(list);
    multiplex->setTag(5);
    scene->addChild(multiplex);
    // The text reports one layer although two were handed over: only the one on show is a child.
    EXPECT_EQ(multiplex->getDescription(), "<LayerMultiplex | Tag = 5, Layers = 1");
    frame();
    EXPECT_RGB(pixel(5, 5), 255, 0, 0);

    multiplex->switchTo(1);
    frame();
    EXPECT_RGB(pixel(5, 5), 0, 255, 0);

    // With two layers, -1 and 2 are the nearest indices outside the range. A refused switch leaves
    // the current layer enabled.
    for (int bad : {-1, 2, 100}) {
        multiplex->switchTo(bad);
        EXPECT_EQ(multiplex->getEnabledLayer(), 1);
    }
    // The released slot cannot be shown again.
    multiplex->switchToAndReleaseMe(0);
    EXPECT_EQ(multiplex->getEnabledLayer(), 0);
    // Index 1 is still within the range, but its layer was let go by the call above, so the switch
    // is refused and layer 0 stays on show.
    multiplex->switchTo(1);
    EXPECT_EQ(multiplex->getEnabledLayer(), 0);
    EXPECT_EQ(multiplex->getChildrenCount(), 1u);
    frame();
    EXPECT_RGB(pixel(5, 5), 255, 0, 0);
}

// A multiplex holds its layers whether shown or not: a layer that holds the
// multiplex (the multiplex itself, another multiplex listing it, a layer it
// is a child of) would keep both alive for ever.
TEST(LayerMultiplexTest, ALayerThatHoldsTheMultiplexIsRefused)
{
    LayerMultiplex* multiplex = LayerMultiplex::create();
    // Keeps the multiplex alive through the test, whatever its parent does; matched by the release
    // at the end.
    multiplex->retain();
    LayerMultiplex* outer = LayerMultiplex::create();
    outer->addLayer(multiplex);
    Layer* parent = Layer::create();
    parent->addChild(multiplex);
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (Layer* layer : {static_cast<Layer*>(multiplex), static_cast<Layer*>(outer), parent}) {
        // Storing a layer would take a reference, so an unchanged count shows that the refused
        // layer was not kept.
        const unsigned count = layer->getReferenceCount();
        multiplex->addLayer(layer);
        EXPECT_EQ(layer->getReferenceCount(), count);
    }
    EXPECT_FALSE(multiplex->holds(outer));
    Layer* plain = Layer::create();
    multiplex->addLayer(plain);
    EXPECT_TRUE(multiplex->holds(plain));
    // Holding works through nesting: outer lists the multiplex, which lists plain, so outer holds
    // plain as well.
    EXPECT_TRUE(outer->holds(plain));
    parent->removeChild(multiplex);
    multiplex->release();
}

// Counts single touches and touch batches separately, which tells the two touch modes apart.
// Single touches are still passed to Layer, so its own answer decides whether the touch is
// claimed.
class CountingLayer : public Layer {
public:
    static CountingLayer* create()
    {
        auto* layer = new CountingLayer();
        layer->init();
        // Hands the creation reference to the pool; a caller that needs the layer beyond that must
        // retain it or add it to a parent.
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch* touch, Event* event) override
    {
        ++began;
        return Layer::onTouchBegan(touch, event);
    }
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override { ++batches; }
    int began = 0;
    int batches = 0;
};

TEST_F(LayerPixelTest, TouchListenerFollowsModeAndSwallowing)
{
    CountingLayer* layer = CountingLayer::create();
    scene->addChild(layer);
    int behind = 0;
    auto* other = EventListenerTouchOneByOne::create();
    other->touchBegan = [&behind](Touch*, Event*) {
        ++behind;
        return true;
    };
    // A positive fixed priority places this listener behind the layer's, so in one-by-one mode it
    // hears only the touches that the layer does not swallow.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(other, 1);

    layer->setTouchEnabled(true);
    EventListener* first = layer->getTouchListener();
    // Enabling touches twice must keep the existing listener; a second one would deliver each
    // touch twice.
    layer->setTouchEnabled(true);
    EXPECT_EQ(layer->getTouchListener(), first);
    TouchSender touch;
    touch.began(10, 10);
    touch.ended(10, 10);
    EXPECT_EQ(layer->batches, 1); // all at once by default

    // One by one in the same call; a plain layer claims every touch and swallows it.
    layer->setTouchMode(Layer::ONE_BY_ONE);
    // Changing the mode while touches are enabled replaces the listener at once with one of the
    // matching type.
    EXPECT_NE(dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener()), nullptr);
    // Drops whatever was counted during the all-at-once touch, so the check below covers the
    // swallowed touch alone.
    behind = 0;
    touch.began(10, 10);
    touch.ended(10, 10);
    EXPECT_EQ(layer->began, 1);
    EXPECT_EQ(behind, 0);

    // This reaches the listener already in place: the layer still claims the touch, raising began
    // to 2, and the one behind now gets it too.
    layer->setSwallowsTouches(false);
    touch.began(10, 10);
    touch.ended(10, 10);
    EXPECT_EQ(layer->began, 2);
    EXPECT_EQ(behind, 1);

    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    touch.began(10, 10);
    touch.ended(10, 10);
    // The count is still 2, so the last touch did not reach the layer.
    EXPECT_EQ(layer->began, 2);
}

TEST_F(LayerPixelTest, DestroyedLayerIsNoLongerCalled)
{
    int began = 0;
    {
        CountingLayer* layer = CountingLayer::create();
        layer->retain();
        scene->addChild(layer);
        layer->setTouchMode(Layer::ONE_BY_ONE);
        layer->setTouchEnabled(true);
        layer->setKeyboardEnabled(true);
        TouchSender touch;
        touch.began(5, 5);
        touch.ended(5, 5);
        // Copied out while the test still holds its reference; the layer must not be read after
        // the release below.
        began = layer->began;
        layer->removeFromParent();
        layer->release(); // gone
    }
    EXPECT_EQ(began, 1);
    // Under the sanitizers a listener left behind would read freed memory here.
    TouchSender touch;
    touch.began(5, 5);
    touch.ended(5, 5);
    // The false makes this a key release, the kind of event that ends up in onKeyReleased.
    EventKeyboard key(EventKeyboard::KeyCode(6), false);
    director->getEventDispatcher()->dispatchEvent(&key);
}

// A layer that runs a hook when a touch begins and when a key is released.
class HookedLayer : public Layer {
public:
    static HookedLayer* create()
    {
        auto* layer = new HookedLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch*, Event*) override
    {
        if (onBegan)
            onBegan(this);
        // The hook may have removed the layer from its parent and dropped the last reference, so
        // nothing after it reads a member.
        return true;
    }
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override
    {
        if (onBegan)
            onBegan(this);
    }
    void onKeyReleased(EventKeyboard::KeyCode, Event*) override
    {
        if (onBegan)
            onBegan(this);
    }
    std::function<void(HookedLayer*)> onBegan;
};

TEST_F(LayerPixelTest, HandlerThatTurnsOffOrDestroysItsLayer)
{
    // Each hook changes the listeners from inside a listener's own call. As there are two modes,
    // their sum minus the current one gives the other, so the third hook replaces the very
    // listener that is running.
    const struct {
        const char* name;
        std::function<void(HookedLayer*)> hook;
    } hooks[] = {
        {"turns touches off", [](HookedLayer* l) { l->setTouchEnabled(false); }},
        {"turns keys off", [](HookedLayer* l) { l->setKeyboardEnabled(false); }},
        {"changes the touch mode",
         [](HookedLayer* l) { l->setTouchMode(Layer::ONE_BY_ONE + Layer::ALL_AT_ONCE - l->getTouchMode()); }},
        {"removes the layer", [](HookedLayer* l) { l->removeFromParent(); }},
    };
    for (const auto& h : hooks) {
        for (int mode : {Layer::ONE_BY_ONE, Layer::ALL_AT_ONCE}) {
            HookedLayer* layer = HookedLayer::create();
            scene->addChild(layer);
            // Otherwise the pool's reference would keep the layer alive through its removal, and
            // that hook would not put the last reference at stake.
            PoolManager::getInstance()->getCurrentPool()->clear(); // the scene holds it alone
            layer->setTouchMode(mode);
            layer->setTouchEnabled(true);
            layer->setKeyboardEnabled(true);
            int calls = 0;
            // The hook is called last because the layer, and this lambda stored in it, may not
            // outlive it.
            layer->onBegan = [&calls, &h](HookedLayer* l) {
                ++calls;
                h.hook(l);
            };
            TouchSender touch;
            touch.began(5, 5);
            touch.ended(5, 5);
            // Sent after the touch to show that dispatch still works once the hook has changed or
            // removed the listeners.
            EventKeyboard released(EventKeyboard::KeyCode(6), false);
            director->getEventDispatcher()->dispatchEvent(&released);
            // The exact number depends on the hook: a removed layer is called once, while one that
            // only turned touches off still hears the key and is called twice.
            EXPECT_GE(calls, 1) << h.name;
            // Looks for the pointer among the scene's children instead of asking the layer, which
            // may no longer exist.
            if (scene->getChildren().getIndex(layer) >= 0) // still there: the next case starts afresh
                scene->removeChild(layer, true);
        }
    }
}

// Logs the script events that reach it; answers touchBeganAnswer to touch events.
class EventLoggingEngine : public ScriptEngineStub {
public:
    // The log is borrowed, so it must stay alive for as long as events can arrive.
    explicit EventLoggingEngine(std::vector<std::string>* log) : _log(log) {}
    std::int32_t sendScriptEvent(ScriptEvent* event) override
    {
        // The type decides which structure data points to, so each case must cast to its own.
        // Types without a case log nothing and answer 0.
        switch (event->type) {
        case kTouchEvent:
            _log->push_back("touch " + std::to_string(static_cast<TouchScriptData*>(event->data)->actionType));
            return touchBeganAnswer;
        case kTouchesEvent:
            _log->push_back("touches " + std::to_string(static_cast<TouchesScriptData*>(event->data)->actionType));
            return 0;
        case kKeypadEvent:
            _log->push_back("keypad " + std::to_string(static_cast<KeypadScriptData*>(event->data)->actionType));
            return 0;
        case kMenuClickedEvent:
            _log->push_back("menu clicked " +
                            static_cast<Node*>(static_cast<ObjectScriptData*>(event->data)->nativeObject)->getName());
            return 0;
        default: return 0;
        }
    }

    // Zero leaves a touch unclaimed; the test sets it to 1 to have the script claim touches.
    int touchBeganAnswer = 0;

private:
    std::vector<std::string>* _log;
};

TEST_F(LayerPixelTest, ScriptOwnedLayersAndItemsSendScriptEvents)
{
    std::vector<std::string> log;
    auto* engine = new EventLoggingEngine(&log);
    // The layer and the menu item are both created after this registration, and nothing else in
    // the test marks them as belonging to a script.
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    Layer* layer = Layer::create();
    scene->addChild(layer);
    layer->setTouchMode(Layer::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    TouchSender touch;
    touch.began(5, 5); // the script answers 0: not claimed, so no end reaches it
    touch.ended(5, 5);
    engine->touchBeganAnswer = 1;
    touch.began(5, 5);
    touch.moved(6, 6);
    touch.ended(6, 6);
    // The first entry is the refused touch, whose end was not sent. The claimed one then logs 0
    // for began, 1 for moved and 2 for ended.
    EXPECT_EQ(log, (std::vector<std::string>{"touch 0", "touch 0", "touch 1", "touch 2"}));

    log.clear();
    // Switching the mode on an enabled layer also changes the kind of script event, from one touch
    // to a batch.
    layer->setTouchMode(Layer::ALL_AT_ONCE);
    touch.began(5, 5);
    touch.cancelled(5, 5);
    layer->setKeyboardEnabled(true);
    EventKeyboard pressed(EventKeyboard::KeyCode(6), true), released(EventKeyboard::KeyCode(6), false);
    director->getEventDispatcher()->dispatchEvent(&pressed); // presses reach no script
    director->getEventDispatcher()->dispatchEvent(&released);
    // A cancelled batch is action 3. The single keypad entry comes from the release and carries
    // the 6 its key code was built from.
    EXPECT_EQ(log, (std::vector<std::string>{"touches 0", "touches 3", "keypad 6"}));

    log.clear();
    int native = 0;
    MenuItem* item = MenuItem::create([&native](Ref*) { ++native; });
    item->setName("play");
    // Activating the item runs the native callback and also sends the script event; neither
    // replaces the other.
    item->activate();
    EXPECT_EQ(native, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"menu clicked play"}));
}

} // namespace
