// The extension scroll view: container limits and insets, offsets with and
// without bounce, the drag threshold and momentum through the event
// dispatcher, zoom limits, and clipping to the view.
#include <gtest/gtest.h>

#include "engine/extensions/ScrollView.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Layer.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::ScrollView;

namespace {

struct Reports : ge::extension::ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

} // namespace

class ExtensionScrollViewTest : public ControlFixture {
protected:
    // A 40 x 40 view at (12, 12) onto a 40 x 120 container.
    ScrollView* addView()
    {
        ScrollView* view = ScrollView::create(ge::Size(40, 40));
        view->setPosition(ge::Vec2(12, 12));
        view->setContentSize(ge::Size(40, 120));
        view->setDirection(ScrollView::Direction::VERTICAL);
        view->setDelegate(&reports);
        scene->addChild(view);
        return view;
    }
    void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            director->getScheduler()->update(1.0f / 60);
    }

    Reports reports;
    TouchSender touch;
};

TEST_F(ExtensionScrollViewTest, LimitsInsetsAndOffsets)
{
    ScrollView* view = ScrollView::create(ge::Size(100, 100));
    view->setContentSize(ge::Size(100, 300));
    EXPECT_EQ(view->getViewSize(), ge::Size(100, 100));
    EXPECT_EQ(view->getContentSize(), ge::Size(100, 300));
    EXPECT_EQ(view->minContainerOffset(), ge::Vec2(0, -200));
    EXPECT_EQ(view->maxContainerOffset(), ge::Vec2(0, 0));

    struct Case {
        bool bounceable;
        ge::Vec2 asked, got;
    };
    const Case cases[] = {
        {false, {0, 50}, {0, 0}},      {true, {0, 50}, {0, 50}},       {false, {0, -250}, {0, -200}},
        {false, {-10, -20}, {0, -20}}, {true, {-10, -20}, {-10, -20}},
    };
    for (const Case& c : cases) {
        view->setBounceable(c.bounceable);
        view->setContentOffset(c.asked);
        EXPECT_EQ(view->getContentOffset(), c.got) << c.asked.y;
    }

    // Zoom stays within its limits; a clamped scale equal to the current
    // one is no zoom.
    view->setDelegate(&reports);
    view->setZoomScale(3);
    EXPECT_EQ(view->getZoomScale(), 1.0f);
    EXPECT_EQ(reports.zooms, 0);
    view->setMaxScale(2);
    view->applyTweenValue(1.5f, "any key");
    EXPECT_EQ(view->getZoomScale(), 1.5f);
    EXPECT_EQ(reports.zooms, 1);
}

TEST_F(ExtensionScrollViewTest, DragStartsPastTheThresholdThenScrollsAndSettles)
{
    ScrollView* view = addView();
    const float start = view->getContentOffset().y;
    ASSERT_EQ(start, 0.0f);
    touch.began(30, 20);
    touch.moved(30, 23); // 3 points: under the 7-point threshold at 160 dpi
    touch.moved(30, 26);
    EXPECT_FALSE(view->isTouchMoved());
    EXPECT_EQ(view->getContentOffset().y, start);
    touch.moved(30, 28); // 8 points from the start: the drag starts, no move yet
    EXPECT_TRUE(view->isTouchMoved());
    EXPECT_EQ(view->getContentOffset().y, start);
    touch.moved(30, 38); // from inside the limits: the full 10 points
    EXPECT_FLOAT_EQ(view->getContentOffset().y, 10.0f);
    touch.moved(38, 48); // beyond the edge: about a third; x is dropped in vertical mode
    EXPECT_FLOAT_EQ(view->getContentOffset().y, 13.5f);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, 0.0f);

    // Released beyond the edge, it springs back inside over 0.15 s.
    touch.ended(38, 48);
    step(60);
    EXPECT_EQ(view->getContentOffset(), ge::Vec2(0, 0));
    EXPECT_FALSE(view->isDragging());
}

TEST_F(ExtensionScrollViewTest, MomentumDecaysAndStaysWithinTheLimits)
{
    ScrollView* view = addView();
    view->setContentOffset(ge::Vec2(0, -40));
    touch.began(30, 20);
    touch.moved(30, 10); // starts the drag
    touch.moved(30, 0); // a 10-point step downwards
    EXPECT_FLOAT_EQ(view->getContentOffset().y, -50.0f);
    touch.ended(30, 0);
    step(5);
    EXPECT_LT(view->getContentOffset().y, -50.0f); // still moving
    step(240);
    const float y = view->getContentOffset().y;
    EXPECT_GE(y, view->minContainerOffset().y);
    EXPECT_LE(y, view->maxContainerOffset().y);
    EXPECT_GT(reports.scrolls, 5);
}

TEST_F(ExtensionScrollViewTest, PinchAndExtraFingers)
{
    ScrollView* view = addView();
    view->setMaxScale(4);
    TouchSender second(1), third(2), fourth(3);
    touch.began(20, 30);
    second.began(40, 30);
    EXPECT_FALSE(view->isDragging()); // a pinch, not a drag
    second.moved(50, 30); // the fingers from 20 to 30 apart
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.5f);
    EXPECT_EQ(reports.zooms, 1);
    third.began(30, 30); // claimed, but neither drags nor zooms
    fourth.began(30, 35); // refused
    second.moved(51, 30);
    EXPECT_EQ(reports.zooms, 1);
    second.ended(50, 30);
    third.ended(30, 30);
    touch.moved(30, 10); // one finger left: no drag resumes
    EXPECT_FALSE(view->isDragging());
    touch.ended(30, 10);
}

TEST_F(ExtensionScrollViewTest, DrawsOnlyInsideTheView)
{
    ScrollView* view = addView();
    ge::Sprite* content = solid(40, 120, {255, 0, 0, 255});
    content->setAnchorPoint(ge::Vec2::ZERO);
    view->addChild(content);
    EXPECT_EQ(content->getParent(), view->getContainer());
    view->setContentOffset(ge::Vec2(-10, -10), false);
    frame();
    EXPECT_TRUE(rgbIs(pixel(30, 30), 255, 0, 0));
    EXPECT_TRUE(rgbIs(pixel(30, 56), 0, 0, 0)); // above the view: clipped
    EXPECT_TRUE(rgbIs(pixel(6, 30), 0, 0, 0));
    view->setClippingToBounds(false);
    frame();
    EXPECT_TRUE(rgbIs(pixel(30, 56), 255, 0, 0));
}

TEST_F(ExtensionScrollViewTest, RemovingAllChildrenKeepsTheContainer)
{
    ScrollView* view = addView();
    const ge::WeakHandle<ge::Node> container = view->getContainer();
    const ge::WeakHandle<ge::Node> old = solid(40, 120, {0, 255, 0, 255});
    view->addChild(old);
    frame();
    view->removeAllChildren();
    drainPool();
    EXPECT_EQ(old.get(), nullptr);
    ASSERT_NE(container.get(), nullptr);
    EXPECT_EQ(container->getParent(), view);
    EXPECT_EQ(container->getChildrenCount(), 0u);
    // The emptied view scrolls and shows what is added next.
    view->setContentOffset(ge::Vec2(0, -10), false);
    EXPECT_EQ(view->getContentOffset(), ge::Vec2(0, -10));
    ge::Sprite* content = solid(40, 120, {255, 0, 0, 255});
    content->setAnchorPoint(ge::Vec2::ZERO);
    view->addChild(content);
    EXPECT_EQ(content->getParent(), container.get());
    frame();
    EXPECT_TRUE(rgbIs(pixel(30, 30), 255, 0, 0));
}

// A container is kept only if the view takes it as its child: not the view
// itself, a node that holds the view, nor a node with a parent.
TEST_F(ExtensionScrollViewTest, ARefusedContainerChangesNothing)
{
    ScrollView* view = addView();
    ge::Node* container = view->getContainer();
    ge::Node* content = ge::Node::create();
    view->addChild(content);
    ge::Node* holder = ge::Node::create();
    ge::Node* elsewhere = ge::Node::create();
    holder->addChild(elsewhere);
    for (ge::Node* refused : {static_cast<ge::Node*>(view), static_cast<ge::Node*>(scene), elsewhere}) {
        view->setContainer(refused);
        EXPECT_EQ(view->getContainer(), container);
        EXPECT_EQ(content->getParent(), container);
        EXPECT_EQ(view->getParent(), scene);
        EXPECT_EQ(elsewhere->getParent(), holder);
        EXPECT_EQ(view->getContentSize(), ge::Size(40, 120));
    }
    EXPECT_EQ(ScrollView::create(ge::Size(40, 40), elsewhere), nullptr);

    // One it can take replaces the container and what the old one held.
    ge::Node* next = ge::Node::create();
    view->setContainer(next);
    EXPECT_EQ(view->getContainer(), next);
    EXPECT_EQ(next->getParent(), view);
    EXPECT_EQ(content->getParent(), nullptr);
    EXPECT_EQ(container->getParent(), nullptr);
}

// Children wholly outside the view are left out of the frame while it clips.
// Whether the view shows a node of its container; no node is not shown.
TEST_F(ExtensionScrollViewTest, TellsWhichNodesTheViewShows)
{
    ScrollView* view = addView();
    view->setContentOffset(ge::Vec2(0, 0), false);
    auto node = [view](float y) {
        auto* child = ge::LayerColor::create(ge::Color4B(0, 0, 255, 255), 10, 10);
        child->setPosition(ge::Vec2(0, y));
        view->addChild(child);
        return child;
    };
    const struct {
        const char* what;
        ge::Node* node;
        bool shown;
    } cases[] = {{"inside", node(5), true}, {"past the view", node(100), false}, {"no node", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->isNodeVisible(c.node), c.shown);
    }
}

TEST_F(ExtensionScrollViewTest, DrawsOnlyTheChildrenTheViewShows)
{
    constexpr int kChildren = 100;
    ScrollView* view = addView();
    view->setContentSize(ge::Size(40, 40.0f * kChildren));
    for (int i = 0; i < kChildren; ++i) {
        auto* child = ge::LayerColor::create(ge::Color4B(0, 0, 255, 255), 40, 40);
        child->setPosition(ge::Vec2(0, 40.0f * i));
        view->addChild(child);
    }
    view->setContentOffset(ge::Vec2(0, -100), false);
    // The batches the renderer drew (the count a frame's statistics show).
    auto drawCalls = [this] {
        frame();
        return director->getRenderer()->getDrawnBatches();
    };
    EXPECT_LE(drawCalls(), 4);
    EXPECT_TRUE(rgbIs(pixel(30, 30), 0, 0, 255));
    view->setClippingToBounds(false);
    EXPECT_GE(drawCalls(), kChildren);
}
