#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "WidgetFixture.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/platform/GLView.h"
#include "engine/widgets/LayoutBoxes.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/ScrollView.h"

using namespace ge;
using namespace ge::ui;

namespace {

using Dir = Widget::FocusDirection;

class LayoutFocusTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        auto* listener = EventListenerFocus::create();
        listener->focusChanged = [this](Widget* lost, Widget* gained) { events.emplace_back(lost, gained); };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        Widget::enableDpadNavigation(false);
        WidgetFixture::TearDown();
    }

    // A 10 x 10 widget named for the test's messages.
    static Widget* item(const char* name, bool focusEnabled = true)
    {
        Widget* w = Widget::create();
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(10, 10));
        w->setName(name);
        w->setFocusEnabled(focusEnabled);
        return w;
    }
    static std::string focusedName()
    {
        Widget* w = Widget::getCurrentFocusedWidget();
        return w ? w->getName() : "(none)";
    }
    // Lays the tree out now and focuses one widget.
    void start(Layout* root, Widget* focused)
    {
        scene->addChild(root);
        frame();
        focused->requestFocus();
        events.clear();
    }
    Widget* move(Dir direction)
    {
        Widget* from = Widget::getCurrentFocusedWidget();
        return from->findNextFocusedWidget(direction, from);
    }

    std::vector<std::pair<Widget*, Widget*>> events;
};

TEST_F(LayoutFocusTest, MovesAlongAHorizontalLayout)
{
    HBox* box = HBox::create(Size(30, 10));
    Widget *a = item("a"), *b = item("b"), *c = item("c");
    box->addChild(a);
    box->addChild(b);
    box->addChild(c);
    start(box, b);
    EXPECT_EQ(move(Dir::RIGHT), c);
    EXPECT_EQ(focusedName(), "c");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, b);
    EXPECT_EQ(events[0].second, c);
    EXPECT_FALSE(b->isFocused());
    move(Dir::LEFT);
    move(Dir::LEFT);
    EXPECT_EQ(focusedName(), "a");
    move(Dir::LEFT); // the first, no loop, nothing outside: stays
    EXPECT_EQ(focusedName(), "a");
    box->setLoopFocus(true);
    move(Dir::LEFT);
    EXPECT_EQ(focusedName(), "c");
    move(Dir::RIGHT);
    EXPECT_EQ(focusedName(), "a");
}

TEST_F(LayoutFocusTest, LeavingTheEndHandsTheSearchToTheParentLayout)
{
    HBox* outer = HBox::create(Size(40, 10));
    HBox* inner = HBox::create(Size(30, 10));
    Widget *a = item("a"), *b = item("b"), *c = item("c"), *d = item("d");
    inner->addChild(a);
    inner->addChild(b);
    inner->addChild(c);
    outer->addChild(inner);
    outer->addChild(d);
    start(outer, c);
    move(Dir::RIGHT);
    EXPECT_EQ(focusedName(), "d");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().first, c) << "the widget that had focus is reported as losing it";

    c->requestFocus();
    inner->setLoopFocus(true);
    move(Dir::RIGHT);
    EXPECT_EQ(focusedName(), "a");
}

TEST_F(LayoutFocusTest, WidgetsThatTakeNoFocusAreSkippedSilently)
{
    HBox* box = HBox::create(Size(30, 10));
    Widget *a = item("a"), *b = item("b", false), *c = item("c");
    box->addChild(a);
    box->addChild(b);
    box->addChild(c);
    start(box, a);
    move(Dir::RIGHT);
    EXPECT_EQ(focusedName(), "c");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, c);
}

TEST_F(LayoutFocusTest, CrossAxisMoveGoesToTheEnclosingLayout)
{
    VBox* column = VBox::create(Size(20, 20));
    Widget* top = item("top");
    HBox* row = HBox::create(Size(20, 10));
    Widget *x = item("x"), *y = item("y");
    row->addChild(x);
    row->addChild(y);
    column->addChild(top);
    column->addChild(row);
    start(column, y);
    move(Dir::UP);
    EXPECT_EQ(focusedName(), "top");
}

TEST_F(LayoutFocusTest, EnteringALayoutPicksTheNearestOrFarthestChild)
{
    // A row p q r above a widget z at the right edge.
    VBox* column = VBox::create(Size(30, 20));
    HBox* row = HBox::create(Size(30, 10));
    Widget *p = item("p"), *q = item("q"), *r = item("r"), *z = item("z");
    row->addChild(p);
    row->addChild(q);
    row->addChild(r);
    auto* right = LinearLayoutParameter::create();
    right->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    z->setLayoutParameter(right);
    column->addChild(row);
    column->addChild(z);
    start(column, z);
    move(Dir::UP); // from below: the nearest child
    EXPECT_EQ(focusedName(), "r");

    z->requestFocus();
    column->setLoopFocus(true);
    move(Dir::DOWN); // wraps round, entering from the far side: the farthest child
    EXPECT_EQ(focusedName(), "p");
}

TEST_F(LayoutFocusTest, EqualDistancesPickTheEarlierChild)
{
    VBox* column = VBox::create(Size(20, 20));
    HBox* row = HBox::create(Size(20, 10));
    Widget *p = item("p"), *q = item("q"), *z = item("z");
    row->addChild(p);
    row->addChild(q);
    auto* centre = LinearLayoutParameter::create();
    centre->setGravity(LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL);
    z->setLayoutParameter(centre);
    column->addChild(row);
    column->addChild(z);
    start(column, z);
    move(Dir::UP);
    EXPECT_EQ(focusedName(), "p");
}

TEST_F(LayoutFocusTest, RelativeAndAbsoluteLayoutsKeepFocus)
{
    for (Layout::Type type : {Layout::Type::RELATIVE, Layout::Type::ABSOLUTE}) {
        Layout* box = Layout::create();
        box->setLayoutType(type);
        Widget *a = item("a"), *b = item("b");
        box->addChild(a);
        box->addChild(b);
        start(box, a);
        for (Dir d : {Dir::LEFT, Dir::RIGHT, Dir::UP, Dir::DOWN})
            EXPECT_EQ(move(d), a);
        EXPECT_TRUE(events.empty());
        box->removeFromParent();
    }
}

TEST_F(LayoutFocusTest, WalkPastAPlainNodeEnds)
{
    // Stepping left from c: b takes no focus, and the only widget at or
    // after the plain node's position is b again.
    HBox* box = HBox::create(Size(30, 10));
    Widget *b = item("b", false), *c = item("c");
    box->addChild(Node::create());
    box->addChild(b);
    box->addChild(c);
    start(box, c);
    EXPECT_EQ(move(Dir::LEFT), c);
    EXPECT_EQ(focusedName(), "c");
    box->setLoopFocus(true);
    EXPECT_EQ(move(Dir::LEFT), c);
    EXPECT_EQ(move(Dir::RIGHT), c);
}

TEST_F(LayoutFocusTest, FocusEventRules)
{
    HBox* box = HBox::create(Size(30, 10));
    Widget *a = item("a"), *b = item("b"), *x = item("x");
    box->addChild(a);
    box->addChild(b);
    box->addChild(x);
    start(box, a);
    a->dispatchFocusEvent(a, a);
    EXPECT_TRUE(events.empty());
    b->dispatchFocusEvent(x, b); // x holds no focus: a is reported as losing
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, a);
    EXPECT_EQ(events[0].second, b);
    EXPECT_FALSE(a->isFocused());
}

TEST_F(LayoutFocusTest, ArrowKeyReleaseMovesFocus)
{
    VBox* column = VBox::create(Size(10, 20));
    Widget *a = item("a"), *b = item("b");
    column->addChild(a);
    column->addChild(b);
    start(column, a);
    Widget::enableDpadNavigation(true);
    EXPECT_TRUE(Widget::isDpadNavigationEnabled());
    // The keys come in through the GL view, as a host delivers them.
    auto send = [this](int code, bool pressed) { director->getOpenGLView()->handleKey(code, pressed); };
    send(Widget::KEY_DPAD_DOWN, true);
    EXPECT_EQ(focusedName(), "a") << "a press alone does nothing";
    send(Widget::KEY_DPAD_DOWN, false);
    EXPECT_EQ(focusedName(), "b");
    send(65, false); // not a direction
    EXPECT_EQ(focusedName(), "b");
    send(Widget::KEY_DPAD_UP, false);
    EXPECT_EQ(focusedName(), "a");
    Widget::enableDpadNavigation(false);
    send(Widget::KEY_DPAD_DOWN, false);
    EXPECT_EQ(focusedName(), "a");
}

TEST_F(LayoutFocusTest, DestroyingTheFocusedWidgetDuringAFocusCallbackIsSafe)
{
    VBox* column = VBox::create(Size(10, 20));
    Widget *a = item("a"), *b = item("b");
    column->addChild(a);
    column->addChild(b);
    start(column, a);
    Widget::enableDpadNavigation(true);
    // b's focus handler takes the whole column out of the scene and its
    // focus with it: the controller goes, the key handler must not touch it.
    b->onFocusChanged = [&](Widget* lost, Widget* gained) {
        b->onFocusChange(lost, gained);
        column->removeFromParent();
    };
    EventKeyboard key(static_cast<EventKeyboard::KeyCode>(Widget::KEY_DPAD_DOWN), false);
    director->getEventDispatcher()->dispatchEvent(&key);
    drainPool();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    EXPECT_FALSE(Widget::isDpadNavigationEnabled());
    director->getEventDispatcher()->dispatchEvent(&key); // nothing left to move
}

TEST_F(LayoutFocusTest, AnEmptyFocusableLayoutEndsTheSearch)
{
    // The inner layout has nothing to focus and hands the search back to its
    // box, which would hand it down to the same layout again without end.
    VBox* column = VBox::create(Size(10, 20));
    HBox* row = HBox::create(Size(10, 10));
    Widget* a = item("a");
    row->addChild(Layout::create());
    column->addChild(a);
    column->addChild(row);
    start(column, a);
    EXPECT_EQ(move(Dir::DOWN), a);
    EXPECT_EQ(focusedName(), "a");
    EXPECT_TRUE(events.empty());
    // The arrow key runs the same search, and a later one still works.
    Widget::enableDpadNavigation(true);
    director->getOpenGLView()->handleKey(Widget::KEY_DPAD_DOWN, false);
    EXPECT_EQ(focusedName(), "a");
    row->addChild(item("b"));
    frame();
    director->getOpenGLView()->handleKey(Widget::KEY_DPAD_DOWN, false);
    EXPECT_EQ(focusedName(), "b");
}

// A widget hands the search to a current widget that is a layout with no
// layout above it, and a scroll view of no box layout hands it to the plain
// widget's search: with a script's scroll view as the current widget, each
// hands the search to itself. The search ends instead of overflowing the
// stack, with focus where it was.
TEST_F(LayoutFocusTest, AScrollViewHandingTheSearchToItselfEndsIt)
{
    ScrollView* view = ScrollView::create();
    ScrollView* other = ScrollView::create();
    EXPECT_EQ(view->findNextFocusedWidget(Dir::UP, other), other);
}

TEST_F(LayoutFocusTest, NoCurrentWidgetFindsNothing)
{
    HBox* box = HBox::create(Size(20, 10));
    box->addChild(item("a"));
    scene->addChild(box);
    EXPECT_EQ(box->findNextFocusedWidget(Dir::RIGHT, nullptr), nullptr);
}

} // namespace
