/*
 * Sends touches through the event dispatcher to widgets in a running scene and checks who hears
 * which phase. A TouchLog records what a widget's own callbacks receive, and an InterceptRecorder
 * records what the widget hands up to its parent; the two differ when a touch is released outside
 * or cancelled. Further tests cover presses that must not be claimed, swallowing between
 * overlapping widgets, and callbacks that destroy widgets in the middle of a dispatch. Widgets
 * must be in the scene before the first touch is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "WidgetFixture.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/widgets/Layout.h"

using namespace ge;
using namespace ge::ui;

namespace {

// A parent widget that records the phases handed up to it.
class InterceptRecorder : public Widget {
public:
    // The result belongs to the autorelease pool; adding it to the scene is what keeps it alive.
    static InterceptRecorder* create()
    {
        auto* w = new InterceptRecorder();
        w->init();
        w->autorelease();
        return w;
    }
    std::string seen;
    Widget* lastSender = nullptr;
    // Records the phase as a letter, B, M, E or C, by using the enum value as an index from 0 to
    // 3, so it depends on the order of TouchEventType. The base call keeps the normal handling in
    // place.
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override
    {
        seen += "BMEC"[static_cast<int>(type)];
        // Stays the widget that was touched, which lets a parent tell its children apart.
        lastSender = sender;
        Widget::interceptTouchEvent(type, sender, touch);
    }
};

using WidgetTouchTest = WidgetFixture;

TEST_F(WidgetTouchTest, PressAndReleaseInsideClicks)
{
    Widget* w = touchable(10, 10, 20, 20);
    scene->addChild(w);
    TouchLog log;
    log.attach(w);
    std::string order;
    w->addTouchEventListener([&](Ref*, Widget::TouchEventType type) {
        // The focus is read inside the callback, because a check after the release could not show
        // that the widget was focused before ENDED was reported.
        if (type == Widget::TouchEventType::ENDED)
            order += w->isFocused() ? "focused-before-ended" : "not-focused";
    });
    TouchSender touch;
    touch.began(15, 15);
    EXPECT_TRUE(w->isHighlighted());
    touch.ended(16, 16);
    EXPECT_FALSE(w->isHighlighted());
    EXPECT_EQ(order, "focused-before-ended");
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), w);
    EXPECT_EQ(w->getTouchBeganPosition(), Vec2(15, 15));
    EXPECT_EQ(w->getTouchEndPosition(), Vec2(16, 16));

    // A fresh log sees only the second press, so exactly one began, one ended and one click are
    // expected.
    TouchLog second;
    second.attach(w);
    touch.began(15, 15);
    touch.ended(15, 15);
    EXPECT_EQ(second.phases, "BE");
    EXPECT_EQ(second.clicks, 1);
}

TEST_F(WidgetTouchTest, MovingOffCancelsButParentsSeeTheRelease)
{
    InterceptRecorder* parent = InterceptRecorder::create();
    parent->setAnchorPoint(Vec2::ZERO);
    scene->addChild(parent);
    Widget* w = touchable(10, 10, 20, 20);
    parent->addChild(w);
    TouchLog log;
    log.attach(w);
    TouchSender touch;
    touch.began(15, 15);
    // The widget covers 10 to 30 on both axes, so (50, 50) is off it and (20, 20) is on it. Being
    // off the widget changes the highlight but does not end the press: the moves are still
    // reported.
    touch.moved(50, 50);
    EXPECT_FALSE(w->isHighlighted());
    touch.moved(20, 20);
    EXPECT_TRUE(w->isHighlighted()) << "moving back on highlights again within the same press";
    touch.moved(50, 50);
    touch.ended(50, 50);
    // The same release reaches the parent as ended but the widget as cancelled, since the touch
    // was last outside it. That is also why there is no click.
    EXPECT_EQ(parent->seen, "BMMME");
    EXPECT_EQ(parent->lastSender, w);
    EXPECT_EQ(log.phases, "BMMMC");
    EXPECT_EQ(log.clicks, 0);

    // Without propagation the parent hears nothing.
    parent->seen.clear();
    w->setPropagateTouchEvents(false);
    touch.began(15, 15);
    touch.ended(15, 15);
    EXPECT_EQ(parent->seen, "");
}

TEST_F(WidgetTouchTest, CancelIsReportedButNotHandedUp)
{
    InterceptRecorder* parent = InterceptRecorder::create();
    scene->addChild(parent);
    Widget* w = touchable(10, 10, 20, 20);
    parent->addChild(w);
    TouchLog log;
    log.attach(w);
    TouchSender touch;
    touch.began(15, 15);
    touch.cancelled(15, 15);
    EXPECT_EQ(log.phases, "BC");
    // The parent hears the press but not the cancel, so a parent that starts something on began
    // can't count on a closing phase here.
    EXPECT_EQ(parent->seen, "B");
    EXPECT_FALSE(w->isHighlighted());
}

// Each case builds a tree in which the press at (15, 15) must not be claimed.
struct RefusedCase {
    const char* name;
    // Must add the target to the scene itself, directly or below other nodes. The lambdas in the
    // table capture nothing, which is what lets them convert to this plain function pointer.
    void (*build)(Scene* scene, Widget* target);
};

const RefusedCase kRefused[] = {
    {"invisible widget",
     [](Scene* scene, Widget* w) {
         w->setVisible(false);
         scene->addChild(w);
     }},
    {"disabled widget",
     [](Scene* scene, Widget* w) {
         w->setEnabled(false);
         scene->addChild(w);
     }},
    {"under a disabled widget past a plain node",
     [](Scene* scene, Widget* w) {
         // The disabled widget is not the target's direct parent, so the search for a disabled
         // ancestor has to continue through the plain node.
         Widget* top = Widget::create();
         top->setEnabled(false);
         Node* plain = Node::create();
         top->addChild(plain);
         plain->addChild(w);
         scene->addChild(top);
     }},
    {"under an invisible node",
     [](Scene* scene, Widget* w) {
         Node* plain = Node::create();
         plain->setVisible(false);
         plain->addChild(w);
         scene->addChild(plain);
     }},
    {"outside the enclosing clipping layout",
     [](Scene* scene, Widget* w) {
         // The target covers (15, 15), but the layout ends at 12, so the press falls on a part
         // that is clipped away.
         Layout* clip = Layout::create();
         clip->setContentSize(Size(12, 12));
         clip->setClippingEnabled(true);
         clip->addChild(w);
         scene->addChild(clip);
     }},
    {"inside the inner clipping layout but outside the outer one",
     [](Scene* scene, Widget* w) {
         // The inner layout contains x = 15 and only the outer one, 12 wide, excludes it. Testing
         // just the nearest clipping layout would wrongly let the press through.
         Layout* outer = Layout::create();
         outer->setContentSize(Size(12, 64));
         outer->setClippingEnabled(true);
         Layout* inner = Layout::create();
         inner->setContentSize(Size(64, 64));
         inner->setClippingEnabled(true);
         inner->setClippingType(Layout::ClippingType::SCISSOR);
         outer->addChild(inner);
         inner->addChild(w);
         scene->addChild(outer);
     }},
};

TEST_F(WidgetTouchTest, PressesThatAreNotClaimed)
{
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.name);
        // Clears the tree of the preceding case, whose widgets could otherwise take part in this
        // press.
        scene->removeAllChildren();
        // A listener behind every widget sees the touches nobody claimed.
        int behind = 0;
        auto* fallback = EventListenerTouchOneByOne::create();
        // Counts the press and returns false, so this listener does not claim the touch either and
        // hears no later phases of it.
        fallback->touchBegan = [&](Touch*, Event*) {
            ++behind;
            return false;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(fallback, 100);
        Widget* w = touchable(10, 10, 20, 20);
        TouchLog log;
        log.attach(w);
        c.build(scene, w);
        TouchSender touch;
        touch.began(15, 15);
        touch.ended(15, 15);
        EXPECT_EQ(log.phases, "");
        // Together with the empty log this shows that the target neither reported the press nor
        // swallowed it on the way.
        EXPECT_EQ(behind, 1);
        // The callback refers to the counter of this loop pass, so the listener has to be gone
        // before the pass ends.
        director->getEventDispatcher()->removeEventListener(fallback);
    }
}

TEST_F(WidgetTouchTest, NestedClippingLayoutsBothContainingThePointAllowThePress)
{
    Layout* outer = Layout::create();
    outer->setContentSize(Size(40, 40));
    outer->setClippingEnabled(true);
    Layout* inner = Layout::create();
    inner->setContentSize(Size(20, 20));
    // In scene coordinates the inner layout now covers 5 to 25, the outer 0 to 40 and the widget 5
    // to 35, so the press at (10, 10) lies in all three.
    inner->setPosition(Vec2(5, 5));
    inner->setClippingEnabled(true);
    outer->addChild(inner);
    Widget* w = touchable(0, 0, 30, 30);
    inner->addChild(w);
    scene->addChild(outer);
    TouchLog log;
    log.attach(w);
    TouchSender touch;
    touch.began(10, 10);
    touch.ended(10, 10);
    EXPECT_EQ(log.phases, "BE");
    EXPECT_TRUE(w->isAffectedByClipping());
}

TEST_F(WidgetTouchTest, TheFrontWidgetSwallowsUnlessTold)
{
    Widget* back = touchable(0, 0, 40, 40);
    Widget* front = touchable(0, 0, 40, 40);
    scene->addChild(back);
    // Both widgets cover the same area, and the one added later is in front and gets the touch
    // first.
    scene->addChild(front);
    TouchLog backLog, frontLog;
    backLog.attach(back);
    frontLog.attach(front);
    TouchSender touch;
    touch.began(5, 5);
    touch.ended(5, 5);
    EXPECT_EQ(frontLog.phases, "BE");
    EXPECT_EQ(backLog.phases, "");

    // Takes effect because touch is already enabled on this widget; now the same press also
    // reaches the one behind.
    front->setSwallowTouches(false);
    EXPECT_FALSE(front->isSwallowTouches());
    touch.began(5, 5);
    touch.ended(5, 5);
    EXPECT_EQ(backLog.phases, "BE");
}

TEST_F(WidgetTouchTest, SwallowSettingBeforeTouchIsEnabledIsLost)
{
    Widget* w = Widget::create();
    w->setSwallowTouches(false);
    // Enabling touch switches swallowing on whatever was set before, and disabling it switches
    // swallowing off. To let touches through, call setSwallowTouches(false) after
    // setTouchEnabled(true).
    w->setTouchEnabled(true);
    EXPECT_TRUE(w->isSwallowTouches());
    w->setTouchEnabled(false);
    EXPECT_FALSE(w->isSwallowTouches());
}

// A callback that takes the widget (or its parent) out of the tree, dropping
// the last reference, during the widget's own dispatch.
TEST_F(WidgetTouchTest, CallbacksMayRemoveTheWidgetOrItsParentDuringDispatch)
{
    // Runs 0 to 3 for began, moved, ended and cancelled, each once with the widget and once with
    // its parent removed, eight passes in all.
    for (int phase = 0; phase < 4; ++phase) {
        for (bool removeParent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << (removeParent ? " parent" : " widget"));
            Widget* parent = Widget::create();
            parent->setAnchorPoint(Vec2::ZERO);
            scene->addChild(parent);
            Widget* w = touchable(10, 10, 20, 20);
            parent->addChild(w);
            int calls = 0;
            // Makes the removal happen once. After it the widget and its parent may be destroyed,
            // so a second removal, such as from a click after ENDED, would go through a dead
            // pointer.
            bool removed = false;
            auto removeOnce = [&, removeParent] {
                if (removed)
                    return;
                removed = true;
                (removeParent ? static_cast<Node*>(parent) : static_cast<Node*>(w))->removeFromParent();
            };
            w->addTouchEventListener([&, phase](Ref*, Widget::TouchEventType type) {
                ++calls;
                if (static_cast<int>(type) == phase)
                    removeOnce();
            });
            w->addClickEventListener([&](Ref*) { removeOnce(); });
            drainPool(); // only the tree holds them now
            TouchSender touch;
            touch.began(15, 15);
            // Each pass sends the events that lead to its phase: a move only for phase 1, and a
            // cancel in place of the release for phase 3. The point (16, 16) is inside the widget,
            // so the release is reported as ended and not as cancelled.
            if (phase == 1)
                touch.moved(16, 16);
            if (phase == 3)
                touch.cancelled(16, 16);
            else
                touch.ended(16, 16);
            frame();
            // Only a lower bound, because the number of calls depends on the phase in which the
            // widget disappears.
            EXPECT_GE(calls, 1);
            // Shows that the chosen phase was really reported; without it a pass that never
            // removed anything would look like a success.
            EXPECT_TRUE(removed);
            // When only the widget was removed, its parent is still in the scene and has to go
            // before the next pass.
            scene->removeAllChildren();
        }
    }
}

} // namespace
