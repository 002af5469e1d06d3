/*
 * Drives scroll views through jumps, timed scrolls and simulated touches, and checks where the
 * inner container ends up and which events were sent. makeView() puts a 40 x 40 view into the
 * scene with a listener that appends to a list shared by the fixture, and count() reads that list.
 * A timed scroll or a bounce-back moves as the view is updated, so tests step it by hand or with
 * settle(). Later tests cover the scroll bars, views removed by their own listeners and positions
 * that are not numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/platform/Device.h"
#include "engine/platform/GLView.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/ScrollViewBar.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

using Event = ScrollView::EventType;

class ScrollViewTest : public WidgetFixture {
protected:
    // A 40 x 40 view at the origin over content 40 x 200 (or as given).
    ScrollView* makeView(const Size& content = Size(40, 200),
                         ScrollView::Direction direction = ScrollView::Direction::VERTICAL)
    {
        ScrollView* view = ScrollView::create();
        view->setDirection(direction);
        view->setContentSize(Size(40, 40));
        // The container starts with its top edge at the view's top, so for a height of 200 its y
        // is 40 - 200 = -160, and 0 once the bottom is shown. The positions expected in the tests
        // count from this start.
        view->setInnerContainerSize(content);
        view->addEventListener([this](Ref*, Event e) { events.push_back(e); });
        scene->addChild(view);
        frame();
        // The setup may send events of its own; clearing them lets a test count only what it
        // causes.
        events.clear();
        return view;
    }
    int count(Event e) const
    {
        int n = 0;
        for (Event seen : events)
            n += seen == e;
        return n;
    }
    // Runs the view's automatic scroll to its end, in steps of dt.
    static void settle(ScrollView* view, float dt = 0.05f)
    {
        // The limit of 1000 steps, 50 seconds at the default dt, lets a scroll that never ends
        // fail the later checks rather than hang the run.
        for (int i = 0; i < 1000 && view->isAutoScrolling(); ++i)
            view->update(dt);
    }
    static Vec2 pos(ScrollView* view) { return view->getInnerContainerPosition(); }

    std::vector<Event> events;
};

TEST_F(ScrollViewTest, ContainerIsNeverSmallerThanTheViewAndStaysPinnedTopLeft)
{
    ScrollView* view = makeView(Size(10, 10));
    EXPECT_EQ(view->getInnerContainerSize(), Size(40, 40));
    view->setInnerContainerSize(Size(100, 300));
    EXPECT_EQ(view->getInnerContainerSize(), Size(100, 300));
    // 40 - 300 = -260: a resize keeps the top edges together, so y changes with the height.
    EXPECT_EQ(pos(view), Vec2(0, -260));
    EXPECT_EQ(view->getDescription(), "ScrollView");

    // Children go into the container.
    Widget* child = Widget::create();
    view->addChild(child, 0, "child");
    EXPECT_EQ(child->getParent(), view->getInnerContainer());
    EXPECT_EQ(view->getChildByName("child"), child);
    EXPECT_EQ(view->getChildrenCount(), 1u);
    view->removeAllChildren();
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 0u);
}

TEST_F(ScrollViewTest, JumpDestinations)
{
    struct Case {
        const char* name;
        void (*jump)(ScrollView*);
        ScrollView::Direction direction;
        // The lowest x is 40 - 100 = -60 and the lowest y 40 - 200 = -160. Vertical percent counts
        // down from the top, so 50 gives -160 + 0.5 x 160 = -80; horizontal percent counts from
        // the left, so 50 gives -30.
        Vec2 expected;
    };
    // View 40 x 40, content 100 x 200, starting at (0, -160).
    const Case cases[] = {
        {"bottom", [](ScrollView* v) { v->jumpToBottom(); }, ScrollView::Direction::VERTICAL, {0, 0}},
        {"top", [](ScrollView* v) { v->jumpToTop(); }, ScrollView::Direction::VERTICAL, {0, -160}},
        {"right", [](ScrollView* v) { v->jumpToRight(); }, ScrollView::Direction::HORIZONTAL, {-60, -160}},
        {"left", [](ScrollView* v) { v->jumpToLeft(); }, ScrollView::Direction::HORIZONTAL, {0, -160}},
        {"percent 50 vertical",
         [](ScrollView* v) { v->jumpToPercentVertical(50); },
         ScrollView::Direction::VERTICAL,
         {0, -80}},
        {"percent 100 horizontal",
         [](ScrollView* v) { v->jumpToPercentHorizontal(100); },
         ScrollView::Direction::HORIZONTAL,
         {-60, -160}},
        {"bottom right in both", [](ScrollView* v) { v->jumpToBottomRight(); }, ScrollView::Direction::BOTH, {-60, 0}},
        {"a corner on a vertical view does nothing",
         [](ScrollView* v) { v->jumpToBottomRight(); },
         ScrollView::Direction::VERTICAL,
         {0, -160}},
        {"percent both on a vertical view does nothing",
         [](ScrollView* v) { v->jumpToPercentBothDirection(Vec2(100, 100)); },
         ScrollView::Direction::VERTICAL,
         {0, -160}},
        {"percent both",
         [](ScrollView* v) { v->jumpToPercentBothDirection(Vec2(50, 100)); },
         ScrollView::Direction::BOTH,
         {-30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(100, 200), c.direction);
        c.jump(view);
        EXPECT_EQ(pos(view), c.expected);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTest, APercentPastAnEndIsSaidOnceAndWithoutBounceStopsAtTheEdge)
{
    struct Case {
        void (*call)(ScrollView*);
        // With bounce the jump to 150 percent is not cut off: -160 + 1.5 x 160 = 80, and the
        // spring then takes it back to 0. Without bounce the percent is held to 100. A nan counts
        // as 0 even with bounce on.
        bool bounce;
        ScrollView::Direction direction;
        Vec2 atOnce; // the position right after the call
        Vec2 settled; // and once any automatic scroll has ended
        const char* line;
    };
    // View 40 x 40, content 100 x 200, starting at (0, -160).
    const Case cases[] = {
        {[](ScrollView* v) { v->jumpToPercentVertical(150); },
         false,
         ScrollView::Direction::VERTICAL,
         {0, 0},
         {0, 0},
         "ScrollView:jumpToPercentVertical(150): it takes a number from 0 to 100; 100 is used"},
        {[](ScrollView* v) { v->jumpToPercentHorizontal(-50); },
         false,
         ScrollView::Direction::HORIZONTAL,
         {0, -160},
         {0, -160},
         "ScrollView:jumpToPercentHorizontal(-50): it takes a number from 0 to 100; 0 is used"},
        {[](ScrollView* v) { v->jumpToPercentBothDirection(Vec2(50, std::nanf(""))); },
         true,
         ScrollView::Direction::BOTH,
         {-30, -160},
         {-30, -160},
         "ScrollView:jumpToPercentBothDirection y(nan): it takes a number from 0 to 100; 0 is used"},
        {[](ScrollView* v) { v->scrollToPercentVertical(500, 1.0f, true); },
         false,
         ScrollView::Direction::VERTICAL,
         {0, -160},
         {0, 0},
         "ScrollView:scrollToPercentVertical(500): it takes a number from 0 to 100; 100 is used"},
        // With bounce on the content goes past the edge and springs back.
        {[](ScrollView* v) { v->jumpToPercentVertical(150); },
         true,
         ScrollView::Direction::VERTICAL,
         {0, 80},
         {0, 0},
         "ScrollView:jumpToPercentVertical(150): it takes a number from 0 to 100; with bounce on, the content goes "
         "past its edge and springs back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        ScrollView* view = makeView(Size(100, 200), c.direction);
        view->setBounceEnabled(c.bounce);
        c.call(view);
        // Read before any update: a jump has moved by now, a timed scroll still stands at its
        // start.
        EXPECT_EQ(pos(view), c.atOnce);
        settle(view);
        EXPECT_EQ(pos(view), c.settled);
        // Two more calls after the first; the log must still hold a single line.
        c.call(view);
        c.call(view);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTest, ScrollWithZeroSecondsArrivesAtTheNextUpdate)
{
    ScrollView* view = makeView();
    // Zero seconds does not mean a jump: the call only starts the scroll, and the next update
    // finishes it and sends the one event.
    view->scrollToBottom(0, true);
    EXPECT_TRUE(view->isAutoScrolling());
    view->update(0.016f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(pos(view), Vec2(0, 0));
    EXPECT_EQ(count(Event::AUTO_SCROLL_FINISHED), 1);
}

TEST_F(ScrollViewTest, EasedScrollMovesMostOfTheWayEarly)
{
    ScrollView* view = makeView();
    view->scrollToBottom(1.0f, true);
    view->update(0.5f); // (0.5 - 1)^5 + 1 = 0.96875 of the way
    EXPECT_NEAR(pos(view).y, -160 + 160 * 0.96875f, 0.01f);
    view->update(0.5f);
    EXPECT_EQ(pos(view), Vec2(0, 0));
    view->scrollToTop(1.0f, false);
    view->update(0.25f);
    EXPECT_NEAR(pos(view).y, -40, 0.01f) << "linear without easing";
}

TEST_F(ScrollViewTest, UnchangedPositionSendsNothing)
{
    ScrollView* view = makeView();
    view->setInnerContainerPosition(pos(view));
    EXPECT_TRUE(events.empty());
    view->setInnerContainerPosition(Vec2(0, -100));
    EXPECT_EQ(count(Event::POSITION_CHANGED), 1);
}

TEST_F(ScrollViewTest, BounceSpringsBackAndReportsOverscroll)
{
    ScrollView* view = makeView();
    view->setBounceEnabled(true);
    // Past the bottom edge (content pulled up too far).
    view->jumpToPercentVertical(150);
    EXPECT_GT(count(Event::BOTTOM_OVERSCROLL), 0);
    EXPECT_TRUE(view->isAutoScrolling()) << "a jump past an edge starts a bounce-back";
    // The events of the jump are dropped so the count below covers the bounce-back alone.
    events.clear();
    settle(view);
    EXPECT_NEAR(pos(view).y, 0, 0.01f);
    EXPECT_EQ(count(Event::AUTO_SCROLL_FINISHED), 1);
}

TEST_F(ScrollViewTest, WithoutBounceAFlingStopsAtTheEdge)
{
    ScrollView* view = makeView();
    // Percent 500 would put y at -160 + 5 x 160 = 640. The scroll ends at 0 instead and still
    // sends exactly one finished event.
    view->scrollToPercentVertical(500, 1.0f, true); // aims far past the bottom
    settle(view);
    EXPECT_EQ(pos(view), Vec2(0, 0));
    EXPECT_EQ(count(Event::AUTO_SCROLL_FINISHED), 1);
}

TEST_F(ScrollViewTest, DraggingTheViewMovesTheContentWithinItsEdges)
{
    ScrollView* view = makeView();
    TouchSender touch;
    touch.began(20, 10);
    touch.moved(20, 20); // content up by 10
    EXPECT_EQ(pos(view), Vec2(0, -150));
    EXPECT_GT(count(Event::DRAG_MOVED), 0);
    touch.moved(20, 0); // down by 20: past the top, stopped at the edge
    EXPECT_EQ(pos(view), Vec2(0, -160));
    EXPECT_GT(count(Event::TOP_REACHED), 0);
    touch.moved(20, 60); // the finger leaves the view: no sample
    EXPECT_EQ(pos(view), Vec2(0, -160));
    touch.moved(20, 30); // back inside: only this step counts
    EXPECT_EQ(pos(view), Vec2(0, -160));
    touch.ended(20, 30);
}

TEST_F(ScrollViewTest, WithBounceADragPastTheTopMovesAtHalfSpeed)
{
    ScrollView* view = makeView();
    view->setBounceEnabled(true);
    TouchSender touch;
    touch.began(20, 30);
    touch.moved(20, 20); // past the top by 10
    EXPECT_EQ(pos(view), Vec2(0, -170));
    // The first step began at the edge, so its 10 points counted in full. This one begins past it,
    // and 10 / 2 = 5 leads to -175.
    touch.moved(20, 10); // already past: half speed
    EXPECT_EQ(pos(view), Vec2(0, -175));
    EXPECT_GT(count(Event::TOP_OVERSCROLL), 0);
    touch.ended(20, 10);
    EXPECT_TRUE(view->isAutoScrolling());
    settle(view);
    EXPECT_NEAR(pos(view).y, -160, 0.01f);
}

TEST_F(ScrollViewTest, QuickReleaseFlingsSlowReleaseDoesNot)
{
    // The time between touch samples is set by advance(), so the speed of a drag does not depend
    // on how fast the test runs. The clock has to live through all the touches below.
    SteppedSampleClock clock;
    ScrollView* view = makeView();
    TouchSender touch;
    touch.began(20, 5);
    // Five moves of 2 points, 2 ms apart, make 1000 points a second. They leave y at -150, so
    // there is content left to fling through.
    for (int y = 7; y <= 15; y += 2) {
        SteppedSampleClock::advance(2);
        touch.moved(20, static_cast<float>(y));
    }
    touch.ended(20, 15);
    EXPECT_TRUE(view->isAutoScrolling());

    struct Case {
        const char* name;
        int pauseMs;
    };
    // 10 points in 500 ms are only 20 a second, too slow. With 0 ms there is no time to divide by,
    // so no speed can be worked out and no fling may start.
    const Case slow[] = {{"samples spanning half a second", 500}, {"samples in the same millisecond", 0}};
    for (const Case& c : slow) {
        SCOPED_TRACE(c.name);
        view->jumpToTop();
        touch.began(20, 5);
        SteppedSampleClock::advance(c.pauseMs);
        touch.moved(20, 15);
        touch.ended(20, 15);
        EXPECT_FALSE(view->isAutoScrolling()) << "no fling";
    }
}

TEST_F(ScrollViewTest, ChildPressBecomesADragPastTheCancelDistance)
{
    ScrollView* view = makeView();
    Widget* child = touchable(0, 150, 40, 40); // shown at the top of the view
    view->addChild(child);
    frame();
    TouchLog log;
    log.attach(child);
    GLView* glView = director->getOpenGLView();
    // The distance is fixed in inches on the screen: inches times dots per inch gives pixels, and
    // the view's scale turns them into points. At 160 dpi and scale 1 it is 7 points.
    const float threshold = 0.04375f * static_cast<float>(Device::getDPI()) / glView->getScaleY();

    TouchSender touch;
    touch.began(20, 5);
    touch.moved(20, 5 + threshold - 0.1f);
    EXPECT_TRUE(child->isHighlighted());
    EXPECT_EQ(pos(view), Vec2(0, -160)) << "below the distance the content stays";
    // Passing the distance takes the press away from the child. Only this step of 0.2 moves the
    // content; the way already covered is not made up, which would make the content jump.
    touch.moved(20, 5 + threshold + 0.1f);
    EXPECT_FALSE(child->isHighlighted());
    EXPECT_NEAR(pos(view).y, -160 + 0.2f, 0.01f) << "the content follows the last step";
    touch.ended(20, 5 + threshold + 0.1f);
    EXPECT_EQ(log.clicks, 0);
    EXPECT_EQ(log.phases.back(), 'C');
}

TEST_F(ScrollViewTest, AcrossTheAxisAChildKeepsItsPress)
{
    ScrollView* view = makeView();
    Widget* child = touchable(0, 150, 40, 40);
    view->addChild(child);
    frame();
    TouchLog log;
    log.attach(child);
    TouchSender touch;
    touch.began(5, 5);
    // Only movement along the scroll axis counts towards taking the press over, so the child still
    // gets its click.
    touch.moved(35, 5); // 30 points sideways in a vertical view
    EXPECT_TRUE(child->isHighlighted());
    touch.ended(35, 5);
    EXPECT_EQ(log.clicks, 1);
    EXPECT_EQ(pos(view), Vec2(0, -160));
}

TEST_F(ScrollViewTest, FreshViewHasFiniteBars)
{
    ScrollView* view = ScrollView::create(); // 0 x 0, content 0 x 0
    // A ratio of view size to content size would be 0 / 0 here, which is nan, yet the bars must
    // have a finite place. A new view has no horizontal bar, so null is skipped.
    for (ScrollViewBar* bar : {view->getVerticalScrollBar(), view->getHorizontalScrollBar()}) {
        if (!bar)
            continue;
        EXPECT_TRUE(std::isfinite(bar->getPositionX()));
        EXPECT_TRUE(std::isfinite(bar->getPositionY()));
    }
    ASSERT_NE(view->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(view->getHorizontalScrollBar(), nullptr);
    // The per-bar accessors of a missing bar do nothing.
    view->setScrollBarPositionFromCornerForHorizontal(Vec2(3, 4));
    EXPECT_EQ(view->getScrollBarPositionFromCornerForHorizontal(), Vec2::ZERO);
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getScrollBarWidth(), 0.0f);
    EXPECT_EQ(view->getScrollBarOpacity(), 255);
    Widget* copy = view->clone();
    EXPECT_NE(copy, nullptr);
}

TEST_F(ScrollViewTest, BarLengthFollowsTheVisiblePart)
{
    ScrollView* view = makeView(Size(40, 40));
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    bar->setPositionFromCorner(Vec2(5, 5));
    bar->onContentMoved(Vec2::ZERO);
    // Content as large as the view: the bar starts at the end margin.
    EXPECT_FLOAT_EQ(bar->getPositionY(), 5);
    EXPECT_FLOAT_EQ(bar->getPositionX(), 35);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102) << "shown on movement";
    // After 0.1 s half of 102 is left. The next 0.2 s run past the end of the fade, so the opacity
    // has to stop at 0 rather than wrap below it.
    bar->update(0.1f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 51);
    bar->update(0.2f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
}

TEST_F(ScrollViewTest, EndlessAutoHideTimeKeepsTheBarShown)
{
    ScrollView* view = makeView(Size(40, 40));
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Infinity divided by infinity is nan, so a fade worked out as time left over total time would
    // need this case apart. Half a second of updates must leave 102, where the default time has
    // faded the bar out after 0.3 s.
    view->setScrollBarAutoHideTime(std::numeric_limits<float>::infinity());
    bar->onContentMoved(Vec2::ZERO);
    for (int i = 0; i < 5; ++i)
        bar->update(0.1f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
}

TEST_F(ScrollViewTest, ListenersMayRemoveTheViewDuringTheirEvent)
{
    for (Event trigger :
         {Event::POSITION_CHANGED, Event::DRAG_MOVED, Event::AUTO_SCROLL_FINISHED, Event::TOP_OVERSCROLL}) {
        SCOPED_TRACE(static_cast<int>(trigger));
        ScrollView* view = makeView();
        view->setBounceEnabled(true);
        bool removed = false;
        view->addEventListener([&, trigger, view](Ref*, Event e) {
            // The flag keeps the removal to a single time, since the same event can come again.
            if (e == trigger && !removed) {
                removed = true;
                view->removeFromParent();
            }
        });
        drainPool(); // only the scene holds the view
        // Taken after the pool is drained, so this is the hold that remains once the listener has
        // removed the view; the loop below still calls it.
        view->retain(); // the test still drives its automatic scroll
        TouchSender touch;
        touch.began(20, 30);
        // From 30 to 10 takes the content past the top: moved, dragged, overscrolled. The release
        // then starts the spring back, whose end is the fourth trigger, so one gesture serves all
        // four cases.
        touch.moved(20, 10);
        touch.ended(20, 10);
        for (int i = 0; i < 100 && view->isAutoScrolling(); ++i)
            view->update(0.1f);
        EXPECT_TRUE(removed);
        view->release();
    }
}

} // namespace

// A position of no number, set by a script on either road, does not stick:
// the next move starts from 0 on that axis.
TEST_F(ScrollViewTest, APositionOfNoNumberDoesNotStick)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Move {
        const char* what;
        void (*move)(ScrollView*);
        Vec2 expected;
    };
    const Move moves[] = {
        {"jumpToTop", [](ScrollView* v) { v->jumpToTop(); }, Vec2(0, -160)},
        {"jumpToPercentVertical(50)", [](ScrollView* v) { v->jumpToPercentVertical(50); }, Vec2(0, -80)},
        {"scrollToBottom", [](ScrollView* v) { v->scrollToBottom(0.1f, false); }, Vec2(0, 0)},
    };
    // The first value spoils only y, the second both axes. The moves are vertical and do not aim
    // at an x, so an expected x of 0 shows that the bad axis was reset.
    for (const Vec2& bad : {Vec2(0, nan), Vec2(nan, inf)}) {
        // The inner container is a node of its own and can be moved past the view's setter, so a
        // check in that setter alone would miss the second road.
        for (bool direct : {false, true}) {
            for (const Move& m : moves) {
                SCOPED_TRACE(std::string(m.what) + (direct ? " after the inner container moved" : ""));
                ScrollView* view = makeView();
                if (direct)
                    view->getInnerContainer()->setPosition(bad);
                else
                    view->setInnerContainerPosition(bad);
                m.move(view);
                settle(view);
                // nan is unequal to everything, itself included, so a leftover would fail here.
                EXPECT_EQ(pos(view), m.expected);
                view->removeFromParent();
            }
        }
    }
}
