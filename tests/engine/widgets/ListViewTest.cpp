/*
 * Exercises a list of items: its geometry, index checks, selection, nearest-item search, jumps and
 * touch. Most tests start from a vertical list 40 x 100 that is already in the scene and laid out
 * by one frame. The inner container holds the items from top to bottom and is moved behind the
 * view, so a container y of 100 less the content height shows the first item. Changes to the items
 * are laid out at the next frame or by the next jump. Several tests let a listener destroy items
 * or the list in the middle of a call; they drain the pool first, so that a pending release cannot
 * keep the objects alive and hide a mistake.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WidgetFixture.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/ListView.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

// Builds items and lists that are held by the autorelease pool and their parents alone; the
// pointers returned here own nothing.
class ListViewTest : public WidgetFixture {
protected:
    static Widget* item(float w, float h, const char* name = "")
    {
        Widget* widget = Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(w, h));
        widget->setName(name);
        return widget;
    }
    // A vertical list 40 x 100 holding items of the given heights.
    ListView* verticalList(std::initializer_list<float> heights, float margin = 0)
    {
        ListView* list = ListView::create();
        list->setContentSize(Size(40, 100));
        list->setItemsMargin(margin);
        // Items are named after their index, "0", "1" and so on, which is how the log messages
        // checked below refer to them.
        int i = 0;
        for (float h : heights)
            list->pushBackCustomItem(item(40, h, std::to_string(i++).c_str()));
        scene->addChild(list);
        // The frame runs the pending layout, so callers can read positions and container size at
        // once.
        frame();
        return list;
    }
};

TEST_F(ListViewTest, VerticalGeometryWithMargins)
{
    ListView* list = verticalList({40, 50, 60}, 10);
    // The height is 40 + 10 + 50 + 10 + 60 = 170, with margins between items only. To show the
    // top, the container sits at 100 - 170 = -70. The item tops follow from 170: less 40 and 10 is
    // 120, less 50 and 10 is 60.
    EXPECT_EQ(list->getInnerContainerSize(), Size(40, 170));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -70));
    // Items anchored at their centre, top to bottom, the first without a margin.
    EXPECT_FLOAT_EQ(list->getItem(0)->getTopBoundary(), 170);
    EXPECT_FLOAT_EQ(list->getItem(1)->getTopBoundary(), 120);
    EXPECT_FLOAT_EQ(list->getItem(2)->getTopBoundary(), 60);
    auto* first = static_cast<LinearLayoutParameter*>(list->getItem(0)->getLayoutParameter());
    EXPECT_EQ(first->getMargin().top, 0);
    for (std::int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(list->getItem(i)->getLocalZOrder(), i);
}

TEST_F(ListViewTest, EmptyListKeepsTheViewSize)
{
    ListView* list = verticalList({}, 10);
    // The margin of 10 adds nothing without items, and the container does not get smaller than the
    // view.
    EXPECT_EQ(list->getInnerContainerSize(), Size(40, 100));
}

TEST_F(ListViewTest, HorizontalGeometryAndGravity)
{
    struct Case {
        ListView::Gravity gravity;
        float y;
    };
    const Case cases[] = {
        {ListView::Gravity::TOP, 35}, {ListView::Gravity::BOTTOM, 5}, {ListView::Gravity::CENTER_VERTICAL, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gravity));
        ListView* list = ListView::create();
        list->setDirection(ScrollView::Direction::HORIZONTAL);
        list->setContentSize(Size(40, 40));
        list->setGravity(c.gravity);
        list->setItemsMargin(5);
        list->pushBackCustomItem(item(30, 10));
        list->pushBackCustomItem(item(30, 10));
        scene->addChild(list);
        frame();
        // Two items of 30 and one margin of 5 make 65. The second item's centre is at 30 + 5 + 15
        // = 50. Vertically, an item 10 high in a view of 40 has its centre at 35, 5 or 20,
        // depending on the gravity.
        EXPECT_EQ(list->getInnerContainerSize(), Size(65, 40));
        EXPECT_EQ(list->getItem(1)->getPosition(), Vec2(50, c.y));
        // Takes this round's list out of the scene, so that the next case is laid out alone.
        list->removeFromParent();
    }
}

TEST_F(ListViewTest, IndicesOutOfRangeAreIgnoredAndSaidOnceForEachSide)
{
    ListView* list = verticalList({10, 10});
    // Created after the list is built, so that it holds just the messages of the calls below.
    LogCapture log;
    EXPECT_EQ(list->getItem(-1), nullptr);
    EXPECT_EQ(list->getItem(2), nullptr);
    list->removeItem(5);
    list->removeItem(-3);
    EXPECT_EQ(list->getItems().size(), 2u);
    // Inserting accepts one index more than reading does: 2 would append to the two items, 3 is
    // past the end.
    EXPECT_FALSE(list->insertCustomItem(item(10, 10), 3));
    EXPECT_FALSE(list->insertCustomItem(item(10, 10), -1));
    // A null item is refused with the return value alone; it leaves no line in the log. The same
    // goes for getIndex with null or with a stranger, and for the default items without a model.
    EXPECT_FALSE(list->insertCustomItem(nullptr, 0));
    EXPECT_FALSE(list->insertCustomItem(list->getItem(0), 0)) << "already in a tree";
    list->pushBackCustomItem(list->getItem(1)); // refused by the container: no second entry
    EXPECT_EQ(list->getItems().size(), 2u);
    list->setCurSelectedIndex(9);
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
    list->jumpToItem(7, Vec2::ZERO, Vec2::ZERO);
    list->scrollToItem(-2, Vec2::ZERO, Vec2::ZERO);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_EQ(list->getIndex(nullptr), -1);
    EXPECT_EQ(list->getIndex(item(1, 1)), -1);
    list->pushBackDefaultItem(); // no model: nothing
    list->insertDefaultItem(0);
    EXPECT_EQ(list->getItems().size(), 2u);
    const std::vector<std::string> said = {
        "ListView (no name): getItem: index -1 is outside 0 to 1 (it holds 2 items); nil is returned",
        "ListView (no name): getItem: index 2 is outside 0 to 1 (it holds 2 items); nil is returned",
        "ListView (no name): removeItem: index 5 is outside 0 to 1 (it holds 2 items); nothing is removed",
        "ListView (no name): removeItem: index -3 is outside 0 to 1 (it holds 2 items); nothing is removed",
        "ListView (no name): insertCustomItem: index 3 is outside 0 to 2 (it holds 2 items); the item is not added",
        "ListView (no name): insertCustomItem: index -1 is outside 0 to 2 (it holds 2 items); the item is not added",
        "ListView (no name): insertCustomItem: item '0' is already in this list (added twice); left where it is",
        "ListView (no name): pushBackCustomItem: item '1' is already in this list (added twice); left where it is",
        "ListView (no name): setCurSelectedIndex: index 9 is outside 0 to 1 (it holds 2 items); the selection stays",
        "ListView (no name): jumpToItem: index 7 is outside 0 to 1 (it holds 2 items); the view does not move",
        "ListView (no name): scrollToItem: index -2 is outside 0 to 1 (it holds 2 items); the view does not move",
    };
    // Compares the order as well as the wording. Each method reports once for each side, so an
    // index below 0 does not use up the message for one past the end.
    EXPECT_EQ(log.lines(), said);
    // The same mistakes again, with other indices past the same ends: nothing more.
    list->getItem(-7);
    list->getItem(40);
    list->removeItem(6);
    list->scrollToItem(-1, Vec2::ZERO, Vec2::ZERO);
    // Removing the last item of an empty list is no mistake.
    list->removeLastItem();
    list->removeLastItem();
    list->removeLastItem(); // on an empty list
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_EQ(log.lines(), said);
}

TEST_F(ListViewTest, SelectionFollowsInsertsAndRemovals)
{
    ListView* list = verticalList({10, 10, 10});
    std::vector<int> selections;
    list->addEventListener([&](Ref*, ListView::EventType e) { selections.push_back(static_cast<int>(e)); });
    list->setCurSelectedIndex(1);
    // Selecting through the setter sends the single event 1, without the event 0 that a press
    // sends first.
    EXPECT_EQ(selections, std::vector<int>{1});
    // The selection sticks to the item, not to the number. Inserting at 1 moves the selected item
    // to 2, removing item 0 brings it back to 1, and removing the item itself leaves -1.
    list->insertCustomItem(item(10, 10), 1);
    EXPECT_EQ(list->getCurSelectedIndex(), 2);
    list->removeItem(0);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    list->removeItem(1);
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
}

TEST_F(ListViewTest, ModelItemsAreClones)
{
    ListView* list = verticalList({});
    Widget* model = item(40, 20, "model");
    list->setItemModel(model);
    list->pushBackDefaultItem();
    list->insertDefaultItem(0);
    ASSERT_EQ(list->getItems().size(), 2u);
    EXPECT_NE(list->getItem(0), model);
    EXPECT_EQ(list->getItem(0)->getName(), "model");
    EXPECT_EQ(list->getItem(1)->getContentSize(), Size(40, 20));

    ListView* copy = static_cast<ListView*>(list->clone());
    EXPECT_EQ(copy->getItems().size(), 2u);
    // The items are copied, but the model is shared: both lists point to the same widget, so a
    // change to it affects the default items either list adds later.
    EXPECT_EQ(copy->getItemModel(), model);
}

TEST_F(ListViewTest, NearestItemsAndTheirTies)
{
    ListView* list = verticalList({50, 50, 50, 50}); // content 200, showing the top 100
    // At the start the view shows container y 100 to 200, which holds items 0 and 1.
    EXPECT_EQ(list->getTopmostItemInCurrentView(), list->getItem(0));
    EXPECT_EQ(list->getBottommostItemInCurrentView(), list->getItem(1));
    EXPECT_EQ(list->getLeftmostItemInCurrentView(), nullptr) << "only a horizontal list has a leftmost item";
    // The view centre (container y 150) lies between items 0 and 1 at equal distance.
    EXPECT_EQ(list->getCenterItemInCurrentView(), list->getItem(0));
    list->jumpToBottom();
    EXPECT_EQ(list->getCenterItemInCurrentView(), list->getItem(2));
    // A position far outside the content still yields an item, the nearest one, rather than null.
    EXPECT_EQ(list->getClosestItemToPosition(Vec2(20, -1000), Vec2(0.5f, 0.5f)), list->getItem(3));
}

TEST_F(ListViewTest, JumpAndScrollToAnItem)
{
    ListView* list = verticalList({50, 50, 50, 50});
    // Item 2 has its centre at container y 75; to bring it to the view centre at 50 the container
    // moves to 50 - 75 = -25. Item 3 would need 50 - 25 = 25, but the container may not go above
    // 0.
    list->jumpToItem(2, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -25));
    list->jumpToItem(3, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)); // clamped without bounce
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    list->scrollToItem(0, Vec2(0, 1), Vec2(0, 1), 0.5f);
    // The bound of 20 steps, two seconds in all, keeps a scroll that never ends from hanging the
    // test; the scroll itself is asked to take 0.5 seconds.
    for (int i = 0; i < 20 && list->isAutoScrolling(); ++i)
        list->update(0.1f);
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -100));
}

TEST_F(ListViewTest, MagneticCentreSettlesOnTheNearestItem)
{
    ListView* list = verticalList({50, 50, 50, 50});
    list->setScrollDuration(0.5f);
    list->setScrollDuration(-1); // ignored
    EXPECT_EQ(list->getScrollDuration(), 0.5f);
    // No frame runs before the loop, so setting the type is what gets the view moving. Items 0 and
    // 1 are equally near and the lower index is chosen. Its centre at 175 asks for 50 - 175 =
    // -125, which is 25 beyond the usual limit of -100.
    list->setMagneticType(ListView::MagneticType::CENTER);
    // The first item is centred, past the top edge: allowed out of boundary.
    for (int i = 0; i < 20 && list->isAutoScrolling(); ++i)
        list->update(0.1f);
    EXPECT_NEAR(list->getInnerContainerPosition().y, -125, 0.01f);
    // Without the wider limits the list would count as pulled 25 past its edge.
    EXPECT_FLOAT_EQ(list->getOverscroll(Vec2::ZERO).y, 0) << "the widened edges hold the first item centred";
}

TEST_F(ListViewTest, PressingAnItemReportsItsSelection)
{
    ListView* list = verticalList({50, 50});
    list->setPosition(Vec2(0, 0));
    for (std::int64_t i = 0; i < 2; ++i)
        list->getItem(i)->setTouchEnabled(true);
    frame();
    std::vector<int> selections;
    list->addEventListener([&](Ref*, ListView::EventType e) { selections.push_back(static_cast<int>(e)); });
    TouchSender touch;
    touch.began(20, 25); // the second item shows at the bottom half
    touch.ended(20, 25);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    // Event 0 comes with the press and event 1 with the release.
    EXPECT_EQ(selections, (std::vector<int>{0, 1}));

    // A drag past the cancel distance takes the highlight: no end of selection.
    selections.clear();
    // Both points lie on the second item, which covers y 0 to 50, so the missing event 1 is due to
    // the 30 units of movement and not to leaving the item.
    touch.began(20, 10);
    touch.moved(20, 40);
    touch.ended(20, 40);
    EXPECT_EQ(selections, std::vector<int>{0});
}

TEST_F(ListViewTest, SelectionListenerMayClearOrRemoveTheList)
{
    for (bool removeList : {false, true}) {
        SCOPED_TRACE(removeList ? "list removed" : "items cleared");
        ListView* list = verticalList({50, 50});
        for (std::int64_t i = 0; i < 2; ++i)
            list->getItem(i)->setTouchEnabled(true);
        frame();
        int calls = 0;
        list->addEventListener([&, removeList](Ref*, ListView::EventType) {
            ++calls;
            if (removeList)
                list->removeFromParent();
            else
                list->removeAllItems();
        });
        drainPool(); // only the tree holds the list and its items
        TouchSender touch;
        touch.began(20, 25);
        touch.ended(20, 25);
        // The press alone reaches the listener. After it cleared the items or dropped the list,
        // the release must not report a selection for something that is gone.
        EXPECT_EQ(calls, 1);
        if (!removeList) // a removed list is gone by now
            EXPECT_TRUE(list->getItems().empty());
        // Removes a list that is still there, because its listener refers to variables that end
        // with this round.
        scene->removeAllChildren();
    }
}

// A recycling list clears its items when the layout moves the container; the
// jump that started the layout must not use the item it looked up before.
TEST_F(ListViewTest, ScrollListenerClearingTheItemsDuringAJumpStopsIt)
{
    ListView* list = verticalList({40, 40, 40, 40, 40});
    drainPool(); // only the list holds the items
    const WeakHandle<Widget> target = list->getItem(2);
    // These items are not laid out yet. The jump has to do that first, and the content growing
    // from 200 to 400 moves the container, which is what fires the listener.
    for (int i = 0; i < 5; ++i)
        list->pushBackCustomItem(item(40, 40));
    // A value the container does not take, so the last check also fails if the listener never ran.
    Vec2 afterClearing(1, 1);
    // The base class has to be named: ListView declares its own addEventListener for item events,
    // which hides this one. The check for remaining items keeps the listener from clearing again
    // when the removal itself moves the container.
    list->ScrollView::addEventListener([&](Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::POSITION_CHANGED && !list->getItems().empty()) {
            list->removeAllItems();
            afterClearing = list->getInnerContainerPosition();
        }
    });
    list->jumpToItem(2, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_EQ(list->getInnerContainerPosition(), afterClearing) << "no jump to the freed item";
}

// A jump lays the list out first, and the layout's scroll event may take
// the list out of the scene, its only owner: the jump goes on with the list
// (the sanitizer build shows the use of freed memory otherwise), which stays
// until the frame ends.
TEST_F(ListViewTest, ScrollListenerDroppingTheListDuringAJumpLeavesItToTheFrameEnd)
{
    // Each entry reaches the layout by a different jump, since each of them must keep the list
    // alive by itself.
    const std::pair<const char*, std::function<void(ListView*)>> jumps[] = {
        {"jumpToBottom", [](ListView* list) { list->jumpToBottom(); }},
        {"jumpToTop", [](ListView* list) { list->jumpToTop(); }},
        {"jumpToBottomLeft", [](ListView* list) { list->jumpToBottomLeft(); }},
        {"jumpToPercentVertical", [](ListView* list) { list->jumpToPercentVertical(50); }},
        {"jumpToItem", [](ListView* list) { list->jumpToItem(1, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)); }},
    };
    for (const auto& [name, jump] : jumps) {
        SCOPED_TRACE(name);
        ListView* list = verticalList({40, 40});
        list->ScrollView::addEventListener([list](Ref*, ScrollView::EventType) { list->removeFromParent(); });
        // The two items of 40 fit the view of 100; the third makes 120, so the container has to
        // change and the listener is called during the jump.
        list->pushBackCustomItem(item(40, 40)); // the next jump lays the list out
        drainPool(); // only the scene holds the list
        const WeakHandle<ListView> weak = list;
        jump(list);
        ASSERT_NE(weak.get(), nullptr) << "held until the frame ends";
        EXPECT_EQ(list->getParent(), nullptr);
        // Draining stands in for the end of the frame. The list must be gone afterwards, which
        // shows that the jump only delayed its release and did not leak it.
        drainPool();
        EXPECT_EQ(weak.get(), nullptr);
    }
}

TEST_F(ListViewTest, ItemRemovedThroughItsOwnCallLeavesTheList)
{
    ListView* list = verticalList({40, 40, 40});
    list->setCurSelectedIndex(2);
    Widget* last = list->getItem(2);
    // The item leaves through its parent and not through removeItem, so the list has to bring its
    // own item array and the selected index, here from 2 to 1, back in line.
    list->getItem(1)->removeFromParent();
    frame();
    ASSERT_EQ(list->getItems().size(), 2u);
    EXPECT_EQ(list->getChildrenCount(), 2u);
    EXPECT_EQ(list->getItem(1), last);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    EXPECT_EQ(list->getInnerContainerSize(), Size(40, 100)) << "two rows fit the view";
    // The remaining 80 of content starts at the top of the 100 high container, so the second row's
    // top is at 100 - 40 = 60.
    EXPECT_FLOAT_EQ(last->getTopBoundary(), 60);
}

} // namespace
