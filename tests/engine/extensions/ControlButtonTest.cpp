// The push button through the real event dispatcher: the touch event
// sequences, per-state fallback and the highlight zoom.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTransform.h"
#include "engine/extensions/ControlButton.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/text/Label.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/widgets/WidgetFixture.h"

using ge::extension::Control;
using ge::extension::ControlButton;
using Ev = Control::EventType;

namespace {

// Covers bits 0 to 7, one for each name in EventNames::onEvent, so a single registration receives
// every event the log can spell.
constexpr int kAllTouchEvents = 0xFF;

// Names the events a button sends, in order.
class EventNames : public ge::Ref {
public:
    void onEvent(ge::Ref*, Ev e)
    {
        // Position i names the event whose value is 1 << i, so this order has to follow the bit
        // order of EventType: a value of 4 is 1 << 2 and logs "out ".
        static const char* const names[] = {"down", "in", "out", "enter", "exit", "upIn", "upOut", "cancel"};
        for (int i = 0; i < 8; ++i)
            if (static_cast<int>(e) == 1 << i)
                log += std::string(names[i]) + " ";
    }
    void listen(Control* control)
    {
        control->addTargetForEvents(this, static_cast<Control::ActionHandler>(&EventNames::onEvent), kAllTouchEvents);
    }
    // Each name is followed by a space, so the strings compared with it end in one too.
    std::string log;
};

} // namespace

// GoogleTest builds a new fixture for each test, so the log starts empty every time.
class ControlButtonTest : public WidgetFixture {
protected:
    // A 20 x 20 button centred at (32, 32): it covers 22..42 on both axes.
    ControlButton* addButton()
    {
        ControlButton* button = ControlButton::create(ge::Label::createWithSystemFont("", "Helvetica", 12),
                                                      ge::ui::Scale9Sprite::create(), true);
        // The title is empty, so the size is set here; the touch points in the tests rely on it.
        button->setPreferredSize(ge::Size(20, 20));
        button->setPosition(ge::Vec2(32, 32));
        scene->addChild(button);
        names.listen(button);
        return button;
    }

    EventNames names;
    TouchSender touch;
};

TEST_F(ControlButtonTest, DragOutAndBackSendsTheEventSequence)
{
    ControlButton* button = addButton();
    ASSERT_EQ(button->getContentSize(), ge::Size(20, 20));
    touch.began(32, 32);
    EXPECT_TRUE(button->isPushed());
    EXPECT_EQ(button->getState(), static_cast<int>(Control::State::HIGHLIGHTED));
    // The move that crosses the edge at 42 logs "exit"; the next one, already outside, logs "out".
    // Coming back works the same way, with "enter" for the crossing and "in" for the move after
    // it.
    touch.moved(50, 50);
    touch.moved(55, 55);
    touch.moved(33, 33);
    touch.moved(34, 34);
    touch.ended(34, 34);
    EXPECT_EQ(names.log, "down exit out enter in upIn ");
    EXPECT_FALSE(button->isPushed());
    EXPECT_EQ(button->getState(), static_cast<int>(Control::State::NORMAL));
}

TEST_F(ControlButtonTest, EndOutsideAndCancelAndRefusals)
{
    ControlButton* button = addButton();
    touch.began(32, 32);
    // No move comes first, so the release point alone decides on "upOut", and no "exit" is logged
    // before it.
    touch.ended(60, 60);
    touch.began(32, 32);
    // The point is inside the button, yet a cancelled touch logs "cancel" and not "upIn".
    touch.cancelled(32, 32);
    EXPECT_EQ(names.log, "down upOut down cancel ");
    EXPECT_FALSE(button->isHighlighted());

    names.log.clear();
    touch.began(10, 10); // outside
    touch.ended(10, 10);
    button->setEnabled(false);
    touch.began(32, 32);
    touch.ended(32, 32);
    // Enabled again so that the last press below is refused only because of the hidden parent.
    button->setEnabled(true);
    ge::Node* hidden = ge::Node::create();
    scene->addChild(hidden);
    // Holds the button while it has no parent, so the move does not depend on the autorelease pool
    // still owning it. The release comes after the new parent has taken it.
    button->retain();
    button->removeFromParent();
    hidden->addChild(button);
    button->release();
    hidden->setVisible(false);
    touch.began(32, 32); // an invisible ancestor hides the button
    touch.ended(32, 32);
    EXPECT_EQ(names.log, "");
}

TEST_F(ControlButtonTest, SelectedButtonSendsNoDragEventsAndDoesNotZoom)
{
    ControlButton* button = addButton();
    button->setSelected(true);
    touch.began(32, 32);
    director->getScheduler()->update(0.1f);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    // Leaving the button clears the highlight even though neither "exit" nor "out" is logged.
    touch.moved(50, 50);
    EXPECT_FALSE(button->isHighlighted());
    touch.moved(33, 33);
    touch.ended(33, 33);
    EXPECT_EQ(names.log, "down upIn ");
}

TEST_F(ControlButtonTest, ZoomsWhilePressed)
{
    ControlButton* button = addButton();
    // The first step of an action starts it; 0.05 s more finishes it.
    auto run = [this](int steps) {
        // Three steps are one start plus 0.06 s, enough to finish the 0.05 s zoom. Two steps are
        // one start plus 0.03 s, which leaves it part of the way.
        for (int i = 0; i < steps; ++i)
            director->getScheduler()->update(0.03f);
    };
    touch.began(32, 32);
    run(3);
    EXPECT_FLOAT_EQ(button->getScale(), 1.1f);
    touch.ended(32, 32);
    run(2);
    EXPECT_LT(button->getScale(), 1.1f);
    touch.began(32, 32); // a second press stops the zoom-back first
    run(3);
    EXPECT_FLOAT_EQ(button->getScale(), 1.1f);
    // Cancelling has to zoom back to 1.0 just as a release does.
    touch.cancelled(32, 32);
    run(3);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
}

TEST_F(ControlButtonTest, PerStateTablesFallBackToNormal)
{
    ControlButton* button = addButton();
    const int normal = static_cast<int>(Control::State::NORMAL);
    const int highlighted = static_cast<int>(Control::State::HIGHLIGHTED);
    // Only the normal state gets a title and colour, so what the highlighted state returns below
    // can come only from the fallback.
    button->setTitleForState("ok", normal);
    button->setTitleColorForState(ge::Color3B(10, 20, 30), normal);
    EXPECT_EQ(button->getTitleForState(highlighted), "ok");
    EXPECT_EQ(button->getTitleColorForState(highlighted), ge::Color3B(10, 20, 30));
    EXPECT_EQ(button->getBackgroundSpriteForState(highlighted), button->getBackgroundSpriteForState(normal));

    ge::ui::Scale9Sprite* pressed = ge::ui::Scale9Sprite::create();
    button->setBackgroundSpriteForState(pressed, highlighted);
    button->setTitleForState("down", highlighted);
    touch.began(32, 32);
    EXPECT_EQ(button->getBackgroundSprite(), pressed);
    EXPECT_EQ(button->getCurrentTitle(), "down");
    // The normal background is hidden while the pressed one shows, and it stays in its table entry
    // for later.
    EXPECT_FALSE(button->getBackgroundSpriteForState(normal)->isVisible());
    touch.moved(60, 60);
    EXPECT_NE(button->getBackgroundSprite(), pressed);
    EXPECT_FALSE(pressed->isVisible());

    // An empty title drops the state's own entry.
    button->setTitleForState("", highlighted);
    EXPECT_EQ(button->getTitleForState(highlighted), "ok");
    touch.ended(60, 60);
}

TEST_F(ControlButtonTest, BackgroundFollowsTheTitleWithMargins)
{
    ControlButton* button = ControlButton::create("", "Helvetica", 12);
    ge::Node* title = ge::Label::createWithSystemFont("", "Helvetica", 12);
    button->setTitleLabelForState(title, static_cast<int>(Control::State::NORMAL));
    // A fixed size keeps the expected numbers independent of font metrics. The margins add 16 to
    // the width and 4 to the height: 100 x 20 becomes 116 x 24.
    title->setContentSize(ge::Size(100, 20));
    button->needsLayout();
    EXPECT_EQ(button->getBackgroundSprite()->getContentSize(), ge::Size(116, 24));
    EXPECT_EQ(button->getContentSize(), ge::Size(116, 24));
    // A preferred width of 40 wins over the title's 100, while the 0 leaves the height to the
    // title: 20, without the margin. Setting a size also turns off the automatic fit, and ZERO
    // turns it on again.
    button->setPreferredSize(ge::Size(40, 0));
    EXPECT_FALSE(button->doesAdjustBackgroundImage());
    EXPECT_EQ(button->getBackgroundSprite()->getContentSize(), ge::Size(40, 20));
    button->setPreferredSize(ge::Size::ZERO);
    EXPECT_TRUE(button->doesAdjustBackgroundImage());
}

// The button retains its shown title and background: the button itself or a
// node holding it would keep both alive for good, so they are refused.
TEST_F(ControlButtonTest, ATitleOrBackgroundHoldingTheButtonIsRefused)
{
    ControlButton* button = ControlButton::create("", "Helvetica", 12);
    ge::ui::Scale9Sprite* holder = ge::ui::Scale9Sprite::create();
    holder->addChild(button);
    ge::Node* title = button->getTitleLabel();
    ge::ui::Scale9Sprite* background = button->getBackgroundSprite();
    // Tries the button itself, then its parent as title and as background. Each must leave the
    // current title and background in place.
    button->setTitleLabel(button);
    button->setTitleLabel(holder);
    button->setBackgroundSprite(holder);
    EXPECT_EQ(button->getTitleLabel(), title);
    EXPECT_EQ(button->getBackgroundSprite(), background);

    const ge::WeakHandle<ControlButton> alive(button);
    // Had a refused node been retained, it and the button would hold each other and the handle
    // would still find the button after the drain.
    drainPool();
    EXPECT_EQ(alive.get(), nullptr);
}

namespace {
// Removes the button from the scene, its last owner, on the first event.
class Remover : public ge::Ref {
public:
    void onEvent(ge::Ref* sender, Ev)
    {
        ++calls;
        // Drops the scene's reference while the button is still sending the event.
        static_cast<ge::Node*>(sender)->removeFromParent();
    }
    int calls = 0;
};
} // namespace

TEST_F(ControlButtonTest, HandlerThatRemovesTheButtonDuringItsEventIsSafe)
{
    ControlButton* button = addButton();
    // Releases the pool's reference from create, leaving the scene as last owner. Otherwise the
    // button would outlive its removal and the case would not be tested.
    drainPool();
    const std::size_t children = scene->getChildrenCount();
    Remover remover;
    button->addTargetForEvents(&remover, static_cast<Control::ActionHandler>(&Remover::onEvent),
                               static_cast<int>(Ev::TOUCH_UP_INSIDE));
    touch.began(32, 32);
    touch.ended(32, 32);
    // The button may be gone by now, so the checks use only the remover and the scene.
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(scene->getChildrenCount(), children - 1);
    touch.began(32, 32); // nothing left to claim it
    touch.ended(32, 32);
    frame();
}

// A button whose last holder is an action of the zoom's tag: stopping it for
// the highlight's zoom drops the button in the middle of the call, which
// then finishes on a button that is still there.
TEST_F(ControlButtonTest, ButtonWhoseLastHolderIsTheActionItsHighlightStops)
{
    const std::pair<const char*, std::function<void(ControlButton*)>> calls[] = {
        {"setHighlighted", [](ControlButton* b) { b->setHighlighted(true); }},
        {"onTouchEnded", [](ControlButton* b) { b->onTouchEnded(nullptr, nullptr); }},
        {"onTouchCancelled", [](ControlButton* b) { b->onTouchCancelled(nullptr, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        ControlButton* button = ControlButton::create(ge::Label::createWithSystemFont("", "Helvetica", 12),
                                                      ge::ui::Scale9Sprite::create(), true);
        ge::Follow* follow = ge::Follow::create(button);
        // Sharing the zoom's tag makes the highlight change stop this action as if it were an
        // earlier zoom.
        follow->setTag(ControlButton::kZoomActionTag);
        button->runAction(follow);
        // Drops the references left by the create calls, so that only the running action keeps the
        // button alive.
        drainPool();
        const ge::WeakHandle<ControlButton> alive(button);
        call(button);
        // The zoom the highlight change starts is the manager's hold on it now.
        ASSERT_TRUE(alive) << name;
        // Finding a ScaleTo under the tag shows that the Follow was really replaced.
        EXPECT_NE(dynamic_cast<ge::ScaleTo*>(button->getActionByTag(ControlButton::kZoomActionTag)), nullptr) << name;
        // Removing the zoom gives up the last lasting hold, so the button must be gone after the
        // drain.
        ge::Director::getInstance()->getActionManager()->removeAllActionsFromTarget(button);
        drainPool(); // what sending its events put there
        EXPECT_EQ(alive.get(), nullptr) << name;
    }
}
