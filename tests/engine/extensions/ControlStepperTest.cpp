// The stepper: taps and holds through the event dispatcher, auto-repeat
// timing, wrapping, end labels, the pressed look and what a cancel leaves.
#include <gtest/gtest.h>

#include "engine/extensions/ControlStepper.h"
#include "engine/foundation/Scheduler.h"
#include "engine/text/Label.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::ControlStepper;
using Part = ControlStepper::Part;

namespace {

const ge::Color3B kActive(55, 55, 55);
const ge::Color3B kAtEnd(147, 147, 147);
const ge::Color3B kPressed(166, 166, 166);

} // namespace

class ControlStepperTest : public ControlFixture {
protected:
    // Two 20 x 16 halves with the stepper's lower left corner at (12, 24):
    // minus over x 12..31, plus over x 32..51.
    ControlStepper* addStepper()
    {
        ControlStepper* stepper =
            ControlStepper::create(solid(20, 16, {255, 0, 0, 255}), solid(20, 16, {0, 255, 0, 255}));
        stepper->setAnchorPoint(ge::Vec2::ZERO);
        stepper->setPosition(ge::Vec2(12, 24));
        scene->addChild(stepper);
        events.listen(stepper);
        return stepper;
    }

    // Runs the scheduler in 10 ms ticks.
    void advance(float seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i)
            director->getScheduler()->update(0.01f);
    }

    EventCounter events;
    TouchSender touch;
};

TEST_F(ControlStepperTest, BuildsTwoHalvesWithEndLabels)
{
    ControlStepper* stepper = addStepper();
    EXPECT_EQ(stepper->getContentSize(), ge::Size(40, 16));
    EXPECT_EQ(stepper->getMinusLabel()->getString(), "-");
    EXPECT_EQ(stepper->getPlusLabel()->getString(), "+");
    EXPECT_EQ(stepper->getMinusLabel()->getColor(), kAtEnd); // value 0 is the minimum
    EXPECT_EQ(stepper->getPlusLabel()->getColor(), kActive);
    EXPECT_TRUE(stepper->isContinuous());
    EXPECT_EQ(stepper->getPlusSprite()->getPosition(), ge::Vec2(30, 8));
    EXPECT_EQ(ControlStepper::create(nullptr, solid(4, 4, {0, 0, 0, 255})), nullptr);
}

TEST_F(ControlStepperTest, ATapStepsOnceAtRelease)
{
    ControlStepper* stepper = addStepper();
    // At the minimum the minus half is not highlighted, yet its release
    // still asks for -1, which stays 0 and reports a change.
    touch.began(20, 30);
    EXPECT_EQ(stepper->getTouchedPart(), Part::NONE);
    EXPECT_EQ(stepper->getMinusSprite()->getColor(), ge::Color3B::WHITE);
    touch.ended(20, 30);
    EXPECT_EQ(stepper->getValue(), 0);
    EXPECT_EQ(events.count, 1);

    touch.began(40, 30);
    EXPECT_EQ(stepper->getTouchedPart(), Part::PLUS);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), kPressed);
    EXPECT_EQ(stepper->getValue(), 0); // nothing yet
    touch.ended(40, 30);
    EXPECT_EQ(stepper->getValue(), 1);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), ge::Color3B::WHITE);
    EXPECT_EQ(stepper->getMinusLabel()->getColor(), kActive);

    // Released outside: no step.
    touch.began(40, 30);
    touch.ended(60, 60);
    EXPECT_EQ(stepper->getValue(), 1);
}

TEST_F(ControlStepperTest, HoldingRepeatsAfterTheDelayThenSpeedsUp)
{
    ControlStepper* stepper = addStepper();
    touch.began(40, 30);
    const struct {
        float until;
        double value;
    } checkpoints[] = {{0.40f, 0}, {0.50f, 1}, {0.95f, 2}, {1.40f, 3}, {1.85f, 4},
                       {2.20f, 4}, {2.30f, 5}, {2.45f, 6}, {3.02f, 10}};
    float now = 0;
    for (const auto& c : checkpoints) {
        advance(c.until - now);
        now = c.until;
        EXPECT_EQ(stepper->getValue(), c.value) << "at " << c.until << " s";
    }
    touch.ended(40, 30);
    EXPECT_EQ(stepper->getValue(), 11); // and one more at release
    advance(1.0f);
    EXPECT_EQ(stepper->getValue(), 11); // the timer stopped
}

TEST_F(ControlStepperTest, SlidingOutStopsAndComingBackRestartsTheDelay)
{
    ControlStepper* stepper = addStepper();
    touch.began(40, 30);
    advance(0.5f);
    EXPECT_EQ(stepper->getValue(), 1);
    touch.moved(60, 60); // out
    EXPECT_EQ(stepper->getTouchedPart(), Part::NONE);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), ge::Color3B::WHITE);
    advance(1.0f);
    EXPECT_EQ(stepper->getValue(), 1);
    touch.moved(40, 30); // back in: the first step waits the whole delay again
    advance(0.40f);
    EXPECT_EQ(stepper->getValue(), 1);
    advance(0.10f);
    EXPECT_EQ(stepper->getValue(), 2);
}

TEST_F(ControlStepperTest, ACancelledHoldLeavesNoTimerAndNoPressedLook)
{
    ControlStepper* stepper = addStepper();
    touch.began(40, 30);
    touch.cancelled(40, 30);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), ge::Color3B::WHITE);
    advance(2.0f);
    EXPECT_EQ(stepper->getValue(), 0);
    EXPECT_EQ(events.count, 0);
}

TEST_F(ControlStepperTest, WrapsAndClampsAtTheEnds)
{
    ControlStepper* stepper = addStepper();
    stepper->setMaximumValue(3);
    stepper->setValue(3);
    EXPECT_EQ(stepper->getPlusLabel()->getColor(), kAtEnd);
    stepper->setValue(4);
    EXPECT_EQ(stepper->getValue(), 3);

    stepper->setWraps(true);
    EXPECT_EQ(stepper->getPlusLabel()->getColor(), kActive);
    stepper->setValue(4); // past the top: the minimum
    EXPECT_EQ(stepper->getValue(), 0);
    stepper->setValue(-1); // below the bottom: the maximum
    EXPECT_EQ(stepper->getValue(), 3);

    const int before = events.count;
    stepper->setValueWithSendingEvent(2, false);
    EXPECT_EQ(stepper->getValue(), 2);
    EXPECT_EQ(events.count, before);
}

// A value handler that takes the stepper off the scene while it repeats.
class RemovingHandler : public ge::Ref {
public:
    void onEvent(ge::Ref* sender, ge::extension::Control::EventType)
    {
        ++calls;
        static_cast<ge::Node*>(sender)->removeFromParent();
    }
    int calls = 0;
};

TEST_F(ControlStepperTest, AHandlerRemovingTheStepperMidRepeatIsSafe)
{
    ControlStepper* stepper = addStepper();
    RemovingHandler handler;
    stepper->addTargetForEvents(&handler, static_cast<ge::extension::Control::ActionHandler>(&RemovingHandler::onEvent),
                                static_cast<int>(ge::extension::Control::EventType::VALUE_CHANGED));
    touch.began(40, 30);
    advance(0.5f); // the first repeat removes (and frees) it
    EXPECT_EQ(handler.calls, 1);
    advance(1.0f); // no timer left on a freed stepper
    touch.ended(40, 30);
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(ControlStepperTest, DrawsThePressedHalfTinted)
{
    addStepper();
    touch.began(40, 30);
    frame();
    EXPECT_RGB(pixel(33, 25), 0, 166, 0); // plus half, away from its label
    EXPECT_RGB(pixel(13, 25), 255, 0, 0);
    touch.ended(40, 30);
    frame();
    EXPECT_RGB(pixel(33, 25), 0, 255, 0);
}
