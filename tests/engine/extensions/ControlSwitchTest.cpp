// The switch: on/off with and without the slide, taps and drags through the
// event dispatcher, dimming, and the clipped strip it draws.
#include <gtest/gtest.h>

#include "engine/extensions/ControlSwitch.h"
#include "engine/foundation/Scheduler.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::ControlSwitch;

class ControlSwitchTest : public ControlFixture {
protected:
    // A 40 x 16 switch centred at (32, 32) (x 12..52): a green "on" and a
    // red "off" picture of the mask's size and a 16 x 16 blue thumb; the
    // strip slides from 0 (on) to -32 (off).
    ControlSwitch* addSwitch()
    {
        ControlSwitch* control =
            ControlSwitch::create(solid(40, 16, {255, 255, 255, 255}), solid(40, 16, {0, 255, 0, 255}),
                                  solid(40, 16, {255, 0, 0, 255}), solid(16, 16, {0, 0, 255, 255}));
        control->setPosition(ge::Vec2(32, 32));
        scene->addChild(control);
        events.listen(control);
        return control;
    }
    float slide(ControlSwitch* control) { return control->getSwitchSprite()->getSliderXPosition(); }
    void runTween()
    {
        for (int i = 0; i < 6; ++i)
            director->getScheduler()->update(0.05f);
    }

    EventCounter events;
    TouchSender touch;
};

TEST_F(ControlSwitchTest, SetOnMovesTheStripAtOnceOrOverTheTween)
{
    ControlSwitch* control = addSwitch();
    ASSERT_TRUE(control->isOn());
    EXPECT_EQ(slide(control), 0.0f);
    EXPECT_EQ(control->getSwitchSprite()->getOffPosition(), -32.0f);

    control->setOn(false);
    EXPECT_EQ(slide(control), -32.0f);
    EXPECT_EQ(events.count, 1);

    control->setOn(true, true);
    EXPECT_EQ(events.count, 2); // sent before the slide has run
    EXPECT_EQ(slide(control), -32.0f);
    runTween();
    EXPECT_EQ(slide(control), 0.0f);

    // A change during a slide wins over the slide.
    control->setOn(false, true);
    director->getScheduler()->update(0.05f);
    director->getScheduler()->update(0.05f);
    control->setOn(true);
    runTween();
    EXPECT_EQ(slide(control), 0.0f);
}

TEST_F(ControlSwitchTest, TapTogglesAndDragDecidesByTheReleaseHalf)
{
    ControlSwitch* control = addSwitch();
    struct Step {
        const char* what;
        float from, to;
        bool cancel;
        bool on;
    };
    const Step steps[] = {
        {"tap", 32, 32, false, false},
        {"tap again", 32, 32, false, true},
        {"drag to the left half", 40, 20, false, false},
        {"drag within the left half", 20, 25, false, false},
        {"drag to the right half", 20, 45, false, true},
        {"cancelled tap", 32, 32, true, false},
    };
    for (const Step& s : steps) {
        events.count = 0;
        touch.began(s.from, 32);
        if (s.to != s.from)
            touch.moved(s.to, 32);
        if (s.cancel)
            touch.cancelled(s.to, 32);
        else
            touch.ended(s.to, 32);
        runTween();
        EXPECT_EQ(control->isOn(), s.on) << s.what;
        EXPECT_EQ(slide(control), s.on ? 0.0f : -32.0f) << s.what;
        EXPECT_EQ(events.count, 1) << s.what;
        EXPECT_EQ(control->getSwitchSprite()->getThumbSprite()->getColor(), ge::Color3B(255, 255, 255)) << s.what;
    }
}

TEST_F(ControlSwitchTest, StripFollowsTheFingerWithinItsRange)
{
    ControlSwitch* control = addSwitch();
    touch.began(40, 32);
    EXPECT_EQ(control->getSwitchSprite()->getThumbSprite()->getColor(), ge::Color3B(166, 166, 166));
    touch.moved(30, 32);
    EXPECT_EQ(slide(control), -10.0f);
    touch.moved(0, 32);
    EXPECT_EQ(slide(control), -32.0f);
    touch.moved(60, 32);
    EXPECT_EQ(slide(control), 0.0f);
    EXPECT_EQ(events.count, 0); // only the end reports
    touch.ended(60, 32);
}

TEST_F(ControlSwitchTest, DisabledSwitchIsDimmedKeepsItsStateAndRefusesTouches)
{
    ControlSwitch* control = addSwitch();
    const int state = control->getState();
    control->setEnabled(false);
    EXPECT_EQ(control->getSwitchSprite()->getOpacity(), 128);
    EXPECT_EQ(control->getState(), state);
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(ControlSwitch::create(nullptr, solid(1, 1, {}), solid(1, 1, {}), solid(1, 1, {})), nullptr);
}

namespace {
// A sprite left without a picture (as when the texture cache is gone).
class BareSprite : public ge::Sprite {
public:
    ge::Texture2D* getTexture() const override { return nullptr; }
};
} // namespace

// The mask sizes the strip: a mask sprite without a picture is refused like
// a missing one.
TEST_F(ControlSwitchTest, AMaskWithoutAPictureIsRefused)
{
    auto* bare = new BareSprite();
    ASSERT_TRUE(bare->init());
    bare->autorelease();
    EXPECT_EQ(ControlSwitch::create(bare, solid(1, 1, {}), solid(1, 1, {}), solid(1, 1, {})), nullptr);
}

namespace {
class Remover : public ge::Ref {
public:
    void onEvent(ge::Ref* sender, ge::extension::Control::EventType)
    {
        ++calls;
        static_cast<ge::Node*>(sender)->removeFromParent();
    }
    int calls = 0;
};
} // namespace

TEST_F(ControlSwitchTest, HandlerMayRemoveTheSwitchWhileItSettles)
{
    ControlSwitch* control = addSwitch();
    drainPool();
    Remover remover;
    control->addTargetForEvents(&remover, static_cast<ge::extension::Control::ActionHandler>(&Remover::onEvent),
                                static_cast<int>(ge::extension::Control::EventType::VALUE_CHANGED));
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(remover.calls, 1);
    runTween();
    frame();
}

TEST_F(ControlSwitchTest, DrawsTheStripClippedToTheMask)
{
    ControlSwitch* control = addSwitch();
    frame();
    EXPECT_TRUE(rgbIs(pixel(20, 32), 0, 255, 0)); // "on" picture
    EXPECT_TRUE(rgbIs(pixel(48, 32), 0, 0, 255)); // the thumb's left half
    EXPECT_TRUE(rgbIs(pixel(56, 32), 0, 0, 0)); // clipped away
    control->setOn(false);
    frame();
    EXPECT_TRUE(rgbIs(pixel(16, 32), 0, 0, 255)); // thumb at the left
    EXPECT_TRUE(rgbIs(pixel(40, 32), 255, 0, 0)); // "off" picture
}
