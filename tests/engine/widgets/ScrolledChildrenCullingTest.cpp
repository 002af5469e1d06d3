// Scroll, list and page views leave the children wholly outside their clip
// out of a frame: a long list costs the draw calls of the rows it shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WidgetFixture.h"
#include "engine/renderer/Renderer.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"

using namespace ge;
using namespace ge::ui;

namespace {

class ScrolledChildrenCullingTest : public WidgetFixture {
protected:
    // A row of one solid colour: one draw call.
    static Layout* row(float w, float h, const Color3B& colour = Color3B(200, 60, 60))
    {
        Layout* layout = Layout::create();
        layout->setContentSize(Size(w, h));
        layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        layout->setBackGroundColor(colour);
        return layout;
    }
    // The batches the renderer drew (the count a frame's statistics show).
    std::int64_t drawCallsOfAFrame()
    {
        frame();
        return director->getRenderer()->getDrawnBatches();
    }
};

TEST_F(ScrolledChildrenCullingTest, OnlyTheShownRowsAreDrawn)
{
    constexpr int kRows = 200;
    struct Case {
        const char* kind;
        std::function<ScrollView*()> make;
    };
    const Case cases[] = {
        {"scroll view",
         [] {
             ScrollView* view = ScrollView::create();
             view->setInnerContainerSize(Size(40, 10 * kRows));
             for (int i = 0; i < kRows; ++i) {
                 Layout* r = row(40, 10);
                 r->setPosition(Vec2(0, 10.0f * i));
                 view->addChild(r);
             }
             return view;
         }},
        {"list view",
         [] {
             ListView* list = ListView::create();
             for (int i = 0; i < kRows; ++i)
                 list->pushBackCustomItem(row(40, 10));
             return list;
         }},
        {"page view",
         [] {
             PageView* pages = PageView::create();
             pages->setIndicatorEnabled(false);
             for (int i = 0; i < kRows; ++i)
                 pages->addPage(row(40, 40));
             return pages;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        scene->removeAllChildren();
        ScrollView* view = c.make();
        view->setContentSize(Size(40, 40));
        view->setScrollBarEnabled(false);
        scene->addChild(view);
        frame();
        const std::int64_t clipped = drawCallsOfAFrame();
        EXPECT_LE(clipped, 12);
        EXPECT_GE(clipped, 1);
        EXPECT_RGB(pixel(20, 20), 200, 60, 60);
        // Unclipped, every row can show and is drawn.
        view->setClippingEnabled(false);
        EXPECT_GE(drawCallsOfAFrame(), kRows);
    }
}

// Rows left out while the list moved come back at their new places, even
// when nothing moves in the frame that shows them again.
TEST_F(ScrolledChildrenCullingTest, RowsLeftOutOfAMoveComeBackInPlace)
{
    ListView* list = ListView::create();
    list->setContentSize(Size(40, 20));
    list->setScrollBarEnabled(false);
    list->pushBackCustomItem(row(40, 20, Color3B(255, 0, 0)));
    list->pushBackCustomItem(row(40, 20, Color3B(0, 255, 0)));
    list->pushBackCustomItem(row(40, 20, Color3B(0, 0, 255)));
    scene->addChild(list);
    frame();
    EXPECT_RGB(pixel(20, 10), 255, 0, 0);
    list->jumpToBottom();
    frame();
    EXPECT_RGB(pixel(20, 10), 0, 0, 255);
    EXPECT_RGB(pixel(20, 30), 0, 0, 0) << "clipped";
    frame();
    list->setClippingEnabled(false);
    frame();
    EXPECT_RGB(pixel(20, 10), 0, 0, 255);
    EXPECT_RGB(pixel(20, 30), 0, 255, 0);
    EXPECT_RGB(pixel(20, 50), 255, 0, 0);
}

// A row wholly outside the view is still drawn when a part of it reaches in
// (a badge, a glow, a shadow), also through a node without a size.
TEST_F(ScrolledChildrenCullingTest, ARowWhosePartReachesIntoTheViewIsDrawn)
{
    ListView* list = ListView::create();
    list->setContentSize(Size(40, 20));
    list->setScrollBarEnabled(false);
    list->pushBackCustomItem(row(40, 20, Color3B(255, 0, 0)));
    list->pushBackCustomItem(row(40, 20, Color3B(0, 255, 0)));
    // The third row lies a whole row below the view; its badge reaches up
    // over the row between into the view.
    Layout* below = row(40, 20, Color3B(0, 255, 0));
    Node* holder = Node::create();
    holder->setPosition(Vec2(0, 40));
    holder->addChild(row(40, 10, Color3B(0, 0, 255)));
    below->addChild(holder);
    list->pushBackCustomItem(below);
    scene->addChild(list);
    frame();
    EXPECT_RGB(pixel(20, 5), 0, 0, 255) << "the badge of the row below the view";
    EXPECT_RGB(pixel(20, 15), 255, 0, 0);
}

} // namespace
