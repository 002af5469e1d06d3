/*
 * Checks how a view fits a design resolution into its frame, and how raw finger events become
 * numbered touches that reach the event dispatcher. TestGLView fills in the platform methods with
 * stubs, so no window or GL context is needed. The scaling tests use views on the stack, while the
 * touch tests hand a view to the director and record what a listener receives. Touch slots and
 * context attributes are shared by all views, so a test has to lift its fingers or put the old
 * values back before the next one runs.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/GLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ge;

namespace {

class TestGLView : public GLView {
public:
    // Gives up one reference, which fits a view made with new; the object may be gone when this
    // returns.
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// The frame, design size and policy go in; the remaining fields are what the view must derive from
// them.
struct PolicyCase {
    const char* name;
    Size frame;
    Size design;
    ResolutionPolicy policy;
    float scaleX, scaleY;
    // Equal to the design size except under FIXED_HEIGHT and FIXED_WIDTH, which recompute one
    // side.
    Size adjustedDesign;
    // In frame pixels. A negative origin means that the scaled design reaches past the edge of the
    // frame.
    Rect viewport;
    // Together with visibleOrigin, the part of the design that is on screen, in design units.
    Size visibleSize;
    Vec2 visibleOrigin;
};

TEST(GLViewTest, ResolutionPolicies)
{
    // The axis scales of the first two rows are 2048/1136 = 1.803 and 1536/640 = 2.4. SHOW_ALL
    // takes the smaller: the height becomes 1153.8, leaving bars of (1536 - 1153.8)/2 = 191.1.
    // NO_BORDER takes the larger: the width becomes 2726.4, so 339.2 pixels, or 339.2/2.4 = 141.33
    // design units, are cut off on each side.
    const PolicyCase cases[] = {
        {"show all",
         {2048, 1536},
         {1136, 640},
         ResolutionPolicy::SHOW_ALL,
         1.8028169f,
         1.8028169f,
         {1136, 640},
         {0, 191.09859f, 2048, 1153.8028f},
         {1136, 640},
         {0, 0}},
        {"no border",
         {2048, 1536},
         {1136, 640},
         ResolutionPolicy::NO_BORDER,
         2.4f,
         2.4f,
         {1136, 640},
         {-339.2f, 0, 2726.4f, 1536},
         {853.3333f, 640},
         {141.3333f, 0}},
        {"fixed height",
         {1334, 750},
         {960, 640},
         ResolutionPolicy::FIXED_HEIGHT,
         1.171875f,
         1.171875f,
         {1139, 640},
         {-0.3828125f, 0, 1334.7656f, 750},
         {1139, 640},
         {0, 0}},
        {"fixed width",
         {1334, 750},
         {960, 640},
         ResolutionPolicy::FIXED_WIDTH,
         1.3895833f,
         1.3895833f,
         {960, 540},
         {0, -0.1875f, 1334, 750.375f},
         {960, 540},
         {0, 0}},
        {"exact fit",
         {1334, 750},
         {960, 640},
         ResolutionPolicy::EXACT_FIT,
         1.3895833f,
         1.171875f,
         {960, 640},
         {0, 0, 1334, 750},
         {960, 640},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGLView view;
        view.setFrameSize(c.frame.width, c.frame.height);
        // The frame has to be set first, as the scale is worked out from it. FIXED_HEIGHT scales
        // by 750/640 = 1.171875, and 1334/1.171875 = 1138.35 is rounded up to 1139. That makes the
        // viewport 1334.77 wide, so it starts at -0.38. FIXED_WIDTH rounds 539.7 up to 540 in the
        // same way.
        view.setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-4);
        // Compared more strictly than the rest, because the adjusted design sizes are whole
        // numbers.
        EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, c.adjustedDesign.width);
        EXPECT_FLOAT_EQ(view.getDesignResolutionSize().height, c.adjustedDesign.height);
        const Rect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, 1e-2);
        EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, 1e-2);
        EXPECT_NEAR(vp.size.width, c.viewport.size.width, 1e-2);
        EXPECT_NEAR(vp.size.height, c.viewport.size.height, 1e-2);
        EXPECT_NEAR(view.getVisibleSize().width, c.visibleSize.width, 1e-2);
        EXPECT_NEAR(view.getVisibleSize().height, c.visibleSize.height, 1e-2);
        EXPECT_NEAR(view.getVisibleOrigin().x, c.visibleOrigin.x, 1e-2);
        EXPECT_NEAR(view.getVisibleOrigin().y, c.visibleOrigin.y, 1e-2);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
    }
}

// A design size that would give an infinite or NaN scale (0, negative, NaN,
// infinite) is refused with a line naming it; the view stays as it was.
TEST(GLViewTest, ZeroSizesLeaveTheViewAlone)
{
    TestGLView view;
    view.setFrameSize(800, 600);
    EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 800); // follows the frame while unset
    LogCapture logged;
    // Each row has one bad side, and the log must name that side with its value. 1e30 is finite
    // and refused all the same, so there is an upper limit too.
    const struct {
        float width, height;
        const char* said;
    } refused[] = {{0, 480, "width(0) refused"},
                   {NAN, 480, "width(nan) refused"},
                   {-480, 320, "width(-480) refused"},
                   {480, INFINITY, "height(inf) refused"},
                   {480, 1e30f, "height(1e+30) refused"}};
    for (const auto& r : refused) {
        view.setDesignResolutionSize(r.width, r.height, ResolutionPolicy::SHOW_ALL);
        // One view goes through all the rows; the policy still being UNKNOWN shows that a refused
        // call stores nothing.
        EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::UNKNOWN) << r.said;
        EXPECT_FLOAT_EQ(view.getScaleX(), 1.0f) << r.said;
        EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 800) << r.said;
        EXPECT_TRUE(logged.contains(std::string("GLView:setDesignResolutionSize ") + r.said)) << r.said;
    }

    // The design size is valid here, but with no frame set the scale stays 1 and the viewport
    // stays empty.
    TestGLView noFrame;
    noFrame.setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(noFrame.getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(noFrame.getViewPortRect().size.width, 0.0f);
    // Nor does a frame a script sized NaN give a NaN scale.
    TestGLView nanFrame;
    nanFrame.setFrameSize(NAN, 600);
    nanFrame.setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(nanFrame.getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(nanFrame.getScaleY(), 1.0f);
}

TEST(GLViewTest, ContextAttributesAreClassWide)
{
    // Saved because the attributes are static. The defaults checked next hold only if whoever
    // changed them earlier put them back, as the last line does.
    const GLContextAttrs initial = GLView::getGLContextAttrs();
    EXPECT_EQ(initial.redBits, 5);
    EXPECT_EQ(initial.greenBits, 6);
    EXPECT_EQ(initial.depthBits, 16);
    // The depth is fifth and the stencil last, so the check below reads the final 8.
    GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
    EXPECT_EQ(GLView::getGLContextAttrs().stencilBits, 8);
    GLView::setGLContextAttrs(initial);
}

// Records every touch event that reaches the dispatcher.
class TouchRoutingTest : public ::testing::Test {
protected:
    // One dispatched event. ids and points run in parallel, and the ids are the slot numbers given
    // by the view, not the raw identities passed in.
    struct Batch {
        EventTouch::EventCode code;
        std::vector<int> ids;
        std::vector<Vec2> points;
    };

    void SetUp() override
    {
        director = Director::getInstance();
        // With the dispatcher switched off no event would arrive and the batches would stay empty.
        director->getEventDispatcher()->setEnabled(true);
        // Created with one reference that belongs to the test and is released in TearDown.
        view = new TestGLView();
        view->setFrameSize(2048, 1536);
        // The same sizes as the "show all" row above, so the scale is 1.8028169 and the picture
        // starts 191.09859 pixels down.
        view->setDesignResolutionSize(1136, 640, ResolutionPolicy::SHOW_ALL);
        director->setOpenGLView(view);
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Builds one callback per event code. The code is captured by value because the callbacks
        // outlive this function, and they write to the fixture through `this`.
        auto record = [this](EventTouch::EventCode code) {
            return [this, code](const std::vector<Touch*>& touches, Event*) {
                Batch b{code, {}, {}};
                for (Touch* t : touches) {
                    b.ids.push_back(t->getID());
                    b.points.push_back(t->getLocationInView());
                }
                batches.push_back(b);
            };
        };
        listener->touchesBegan = record(EventTouch::EventCode::BEGAN);
        listener->touchesMoved = record(EventTouch::EventCode::MOVED);
        listener->touchesEnded = record(EventTouch::EventCode::ENDED);
        listener->touchesCancelled = record(EventTouch::EventCode::CANCELLED);
        // A fixed priority needs no scene node to attach the listener to.
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        // Lift every finger still down so the class-wide slots start empty.
        std::vector<std::intptr_t> down;
        // Covers identities 1000 to 1063, which includes all that are put down in these tests;
        // those not down are ignored. A new test must stay within this range or lift its own
        // fingers.
        for (std::intptr_t id = 0; id < 64; ++id)
            down.push_back(id + 1000);
        std::vector<float> zeros(down.size(), 0.0f);
        // Done while the view is still there, as the events go in through it.
        view->handleTouchesCancel(static_cast<int>(down.size()), down.data(), zeros.data(), zeros.data());
        EXPECT_TRUE(GLView::getAllTouches().empty());
        view->release();
        director->end();
        director->mainLoop();
        // Emptied last, so that objects left in the pool by the test or the shutdown do not reach
        // the next test.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // The parameters are copies, so their addresses serve as arrays of length one.
    void begin(std::intptr_t id, float x = 0, float y = 0) { view->handleTouchesBegin(1, &id, &x, &y); }
    void end(std::intptr_t id, float x = 0, float y = 0) { view->handleTouchesEnd(1, &id, &x, &y); }

    Director* director = nullptr;
    TestGLView* view = nullptr;
    std::vector<Batch> batches;
};

TEST_F(TouchRoutingTest, PointsAreConvertedToDesignCoordinates)
{
    // The offset and scale of the view are undone: 1024/1.8028169 = 568 across, and 100 down once
    // the bar is taken off.
    begin(1000, 1024, 191.09859f + 1.8028169f * 100);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].code, EventTouch::EventCode::BEGAN);
    EXPECT_NEAR(batches[0].points[0].x, 568, 1e-2);
    EXPECT_NEAR(batches[0].points[0].y, 100, 1e-2);
}

TEST_F(TouchRoutingTest, SixteenthTouchIsIgnoredAndFreedSlotsAreReused)
{
    // Identities 1000 to 1014 take slots 0 to 14, which is all there are.
    for (int i = 0; i < 15; ++i)
        begin(1000 + i);
    ASSERT_EQ(batches.size(), 15u);
    EXPECT_EQ(GLView::getAllTouches().size(), 15u);
    begin(1015);
    EXPECT_EQ(batches.size(), 15u) << "a sixteenth finger makes no event";

    // Identity 1003 came fourth and so held slot 3, which is the id reported.
    end(1003);
    ASSERT_EQ(batches.size(), 16u);
    EXPECT_EQ(batches.back().code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(batches.back().ids, std::vector<int>{3});

    // The refused 1015 was not kept waiting, so the freed slot goes to the next finger that comes
    // down.
    begin(1020);
    ASSERT_EQ(batches.size(), 17u);
    EXPECT_EQ(batches.back().ids, std::vector<int>{3}) << "the lowest free slot";
}

TEST_F(TouchRoutingTest, IdsAreReusedAndDuplicatesIgnored)
{
    begin(1000);
    begin(1000); // already down: nothing
    EXPECT_EQ(batches.size(), 1u);
    end(1000);
    begin(1001);
    // Two begins and one end make three batches, and the new identity 1001 gets slot 0 again.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches.back().ids, std::vector<int>{0});
}

TEST_F(TouchRoutingTest, UnknownIdentitiesDispatchNothing)
{
    // No finger was put down, so this identity has no slot in any of the three calls.
    std::intptr_t id = 1042;
    float x = 1, y = 1;
    view->handleTouchesMove(1, &id, &x, &y);
    view->handleTouchesEnd(1, &id, &x, &y);
    view->handleTouchesCancel(1, &id, &x, &y);
    EXPECT_TRUE(batches.empty());
}

// A stale or repeated identity in an end batch must not strand the other
// touches of that batch in their slots.
TEST_F(TouchRoutingTest, EndBatchWithRepeatedIdentityEndsEveryTouch)
{
    const std::intptr_t ids[] = {1000, 1001};
    const float xs[] = {0, 0}, ys[] = {0, 0};
    view->handleTouchesBegin(2, ids, xs, ys);
    // The first 1000 ends slot 0. The second no longer matches a touch and is passed over, and the
    // batch must still go on to 1001 in slot 1.
    const std::intptr_t endIds[] = {1000, 1000, 1001};
    const float ex[] = {0, 0, 0}, ey[] = {0, 0, 0};
    view->handleTouchesEnd(3, endIds, ex, ey);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].ids, (std::vector<int>{0, 1}));
    EXPECT_TRUE(GLView::getAllTouches().empty());
}

TEST_F(TouchRoutingTest, MoveCarriesForcesAndSkipsUnknownIdentities)
{
    begin(1000);
    // Borrowed from the shared touch list; the finger stays down, so the pointer holds to the end
    // of the test.
    Touch* touch = GLView::getAllTouches().at(0);
    // The unknown identity comes first on purpose: forces are matched by position in the input, so
    // the touch must get 0.5 and 2 from index 1, not the values at index 0.
    const std::intptr_t ids[] = {1077, 1000};
    const float xs[] = {0, 0}, ys[] = {0, 0}, forces[] = {0.1f, 0.5f}, maxForces[] = {1, 2};
    view->handleTouchesMove(2, ids, xs, ys, forces, maxForces);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].ids, std::vector<int>{0});
    EXPECT_FLOAT_EQ(touch->getCurrentForce(), 0.5f);
    EXPECT_FLOAT_EQ(touch->getMaxForce(), 2.0f);
}

} // namespace
