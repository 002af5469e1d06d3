/*
 * Checks how a page view sizes its pages, moves between them and reports turns. Most tests build a
 * 40 by 40 view through the shared fixture, whose listener counts turns, then drive it by jumps,
 * scrolls or timed drags. Automatic scrolling is stepped by hand until it stops, and after that
 * the tests read the page index, the container's position and the turn count. The container moves
 * left as the index grows, by one view width per page. The remaining tests cover the indicator
 * dots, layout by percentages and a listener that removes the view.
 */
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/PageViewIndicator.h"

using namespace ge;
using namespace ge::ui;

namespace {

class PageViewTest : public WidgetFixture {
protected:
    // A 40 x 40 page view at the origin with n pages.
    PageView* makePages(int n)
    {
        PageView* view = PageView::create();
        view->setContentSize(Size(40, 40));
        for (int i = 0; i < n; ++i)
            view->addPage(Layout::create());
        // The listener is in place before the first frame, so a turn sent by the first layout
        // would be counted too.
        view->addEventListener([this](Ref*, PageView::EventType) { ++turns; });
        scene->addChild(view);
        frame();
        return view;
    }
    // Steps the view until its automatic scroll ends. The limit of 200 steps, ten seconds of
    // scroll time, keeps a scroll that does not end from hanging the test.
    static void settle(ScrollView* view)
    {
        for (int i = 0; i < 200 && view->isAutoScrolling(); ++i)
            view->update(0.05f);
    }
    // A horizontal drag of three steps of dx, pauseMs apart on the sample clock.
    static void drag(float dx, int pauseMs)
    {
        TouchSender touch;
        float x = 20;
        touch.began(x, 20);
        for (int i = 0; i < 3; ++i) {
            // The clock moves before each touch sample because the flick speed comes from distance
            // over sample time. With dx = -4 the finger goes from 20 to 16, 12 and 8, which stays
            // inside the view.
            SteppedSampleClock::advance(pauseMs);
            x += dx;
            touch.moved(x, 20);
        }
        touch.ended(x, 20);
    }

    int turns = 0;
    SteppedSampleClock clock;
};

TEST_F(PageViewTest, PagesTakeTheViewSize)
{
    PageView* view = makePages(3);
    EXPECT_EQ(view->getDescription(), "PageView");
    EXPECT_EQ(view->getDirection(), ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(view->getItem(2)->getContentSize(), Size(40, 40));
    EXPECT_EQ(view->getInnerContainerSize(), Size(120, 40));
    EXPECT_EQ(view->getCurrentPageIndex(), -1) << "known once the content first moves";
    view->setCurrentPageIndex(1);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
}

TEST_F(PageViewTest, JumpingToAPageSendsNoTurnScrollingDoes)
{
    PageView* view = makePages(5);
    view->setCurrentPageIndex(3);
    // Three pages of width 40 to the left: -3 * 40 = -120.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-120, 0));
    EXPECT_EQ(view->getCurrentPageIndex(), 3);
    EXPECT_EQ(turns, 0);
    view->scrollToPage(1);
    settle(view);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_EQ(turns, 1) << "before any press the gesture start page is -1";
    view->setCurrentPageIndex(99); // out of range: nothing
    view->scrollToPage(-4);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
}

// Each step of the drag covers 4 points, so the pause alone decides whether the gesture is a flick
// that turns the page or a slow drag.
TEST_F(PageViewTest, QuickFlickTurnsSlowDragSettlesBack)
{
    PageView* view = makePages(5);
    view->setCurrentPageIndex(2);
    drag(-4, 5); // 800 points per second to the left
    settle(view);
    EXPECT_EQ(view->getCurrentPageIndex(), 3);
    EXPECT_EQ(turns, 1);

    // The drag covers 12 points at most, less than half a page, so page 3 is still the nearest to
    // the centre and the container returns to -120.
    drag(-4, 10); // 400 points per second: back to the page nearest the centre
    settle(view);
    EXPECT_EQ(view->getCurrentPageIndex(), 3);
    EXPECT_EQ(turns, 1) << "settling back on the same page is no turn";
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-120, 0));

    drag(4, 5); // flick right: the previous page
    settle(view);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
}

// There is no page after index 2, so the flick has to settle at the end of the content, 40 - 120 =
// -80.
TEST_F(PageViewTest, FlickOnTheLastPageStaysThere)
{
    PageView* view = makePages(3);
    view->setCurrentPageIndex(2);
    drag(-4, 5);
    settle(view);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-80, 0));
}

TEST_F(PageViewTest, IndicatorDotsFollowThePages)
{
    PageView* view = makePages(3);
    view->setIndicatorEnabled(true);
    PageViewIndicator* indicator = view->getIndicator();
    ASSERT_NE(indicator, nullptr);
    ASSERT_EQ(indicator->getDotCount(), 3u);
    // The dots lie 55 apart and are centred on 0, so three of them stand at -55, 0 and 55, and the
    // highlight for the last page is at 55.
    EXPECT_FLOAT_EQ(indicator->getDots().at(0)->getPositionX(), -55);
    EXPECT_FLOAT_EQ(indicator->getDots().at(1)->getPositionX(), 0);
    EXPECT_FLOAT_EQ(indicator->getDots().at(2)->getPositionX(), 55);
    EXPECT_EQ(view->getIndicatorPosition(), Vec2(20, 4));
    EXPECT_EQ(view->getIndicatorSelectedIndexColor(), Color3B(100, 100, 255));

    view->setIndicatorIndexNodesColor(Color3B(1, 2, 3));
    EXPECT_EQ(indicator->getDots().at(1)->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(indicator->getHighlightDot()->getColor(), Color3B(100, 100, 255));

    view->setCurrentPageIndex(2);
    EXPECT_FLOAT_EQ(indicator->getHighlightDot()->getPositionX(), 55);
    // The pointer is kept to tell which dot goes: after the removal the former second dot must be
    // the first one.
    Sprite* second = indicator->getDots().at(1);
    view->removePageAtIndex(0);
    EXPECT_EQ(indicator->getDotCount(), 2u);
    EXPECT_EQ(indicator->getDots().at(0), second) << "the first dot goes";

    view->setIndicatorEnabled(false);
    // Once the indicator is gone, its getters answer with default values and do not reach for a
    // missing object.
    EXPECT_EQ(view->getIndicator(), nullptr);
    EXPECT_EQ(view->getIndicatorPosition(), Vec2::ZERO);
    EXPECT_EQ(view->getIndicatorIndexNodesScale(), 1.0f);
}

TEST_F(PageViewTest, LayoutComponentLaysThePagesOut)
{
    Layout* parent = Layout::create();
    parent->setContentSize(Size(60, 60));
    PageView* view = PageView::create();
    view->addPage(Layout::create());
    view->addPage(Layout::create());
    parent->addChild(view);
    scene->addChild(parent);
    LayoutComponent* component = LayoutComponent::bindLayoutComponent(view);
    component->setPercentWidthEnabled(true);
    component->setPercentHeightEnabled(true);
    // Half of the parent's 60 gives a view of 30 by 30. The refresh reaches the pages at once,
    // without a frame, and two pages of 30 make a container of 60.
    component->setPercentContentSize(Vec2(0.5f, 0.5f));
    component->refreshLayout();
    EXPECT_EQ(view->getContentSize(), Size(30, 30));
    EXPECT_EQ(view->getItem(1)->getContentSize(), Size(30, 30));
    EXPECT_EQ(view->getInnerContainerSize(), Size(60, 30));
}

TEST_F(PageViewTest, PageListenerMayRemoveTheView)
{
    PageView* view = makePages(3);
    int calls = 0;
    view->addEventListener([&](Ref*, PageView::EventType) {
        ++calls;
        view->removeFromParent();
    });
    drainPool();
    // The listener takes the view out of the scene during an update, and settle still asks it
    // whether it is scrolling. The test's own reference covers that time and is given back at the
    // end.
    view->retain(); // the test drives the automatic scroll
    view->scrollToPage(2);
    settle(view);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view->getParent(), nullptr);
    view->release();
}

} // namespace
