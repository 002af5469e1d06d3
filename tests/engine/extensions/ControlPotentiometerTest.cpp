// The potentiometer: turning around the centre through the event
// dispatcher, the round touch area, bounds changes and degenerate ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/extensions/ControlPotentiometer.h"
#include "engine/scene/ProgressTimer.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::ControlPotentiometer;

class ControlPotentiometerTest : public ControlFixture {
protected:
    // A 40 x 40 knob at (12, 12): its centre is at (32, 32).
    ControlPotentiometer* addKnob()
    {
        auto* knob = new ControlPotentiometer();
        ge::ProgressTimer* timer = ge::ProgressTimer::create(solid(40, 40, {0, 255, 0, 255}));
        timer->setPosition(ge::Vec2(20, 20));
        ge::Sprite* track = solid(40, 40, {255, 0, 0, 255});
        track->setPosition(ge::Vec2(20, 20));
        EXPECT_TRUE(knob->initWithTrackSprite_ProgressTimer_ThumbSprite(track, timer, solid(8, 8, {0, 0, 255, 255})));
        knob->autorelease();
        knob->setPosition(ge::Vec2(12, 12));
        scene->addChild(knob);
        events.listen(knob);
        return knob;
    }

    EventCounter events;
    TouchSender touch;
};

TEST_F(ControlPotentiometerTest, QuarterTurnsClockwiseAddAQuarterOfTheRange)
{
    ControlPotentiometer* knob = addKnob();
    touch.began(42, 32); // right of the centre
    EXPECT_TRUE(knob->isSelected());
    EXPECT_EQ(knob->getThumbSprite()->getColor(), ge::Color3B(166, 166, 166));
    touch.moved(32, 22); // below: a quarter turn clockwise
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-5);
    touch.moved(22, 32); // past the bottom: no jump by a whole range
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    EXPECT_NEAR(knob->getProgressTimer()->getPercentage(), 50.0f, 1e-3);
    EXPECT_NEAR(knob->getThumbSprite()->getRotation(), 180.0f, 1e-3);
    touch.moved(32, 22); // back: counter-clockwise
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-5);
    touch.ended(32, 22);
    EXPECT_FALSE(knob->isSelected());
    EXPECT_EQ(knob->getThumbSprite()->getColor(), ge::Color3B(255, 255, 255));
}

TEST_F(ControlPotentiometerTest, TouchAreaIsTheInscribedCircle)
{
    ControlPotentiometer* knob = addKnob();
    touch.began(13, 13); // a corner of the square
    EXPECT_FALSE(knob->isSelected());
    touch.ended(13, 13);
    touch.began(32, 50);
    EXPECT_TRUE(knob->isSelected());
    touch.cancelled(32, 50); // no pressed look left behind
    EXPECT_FALSE(knob->isSelected());
    EXPECT_EQ(knob->getThumbSprite()->getColor(), ge::Color3B(255, 255, 255));
}

TEST_F(ControlPotentiometerTest, BoundsChangesKeepTheValueAndRangesStayFinite)
{
    ControlPotentiometer* knob = addKnob();
    knob->setValue(0.5f);
    knob->setMinimumValue(0.2f); // the value stays rather than jumping to the maximum
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    knob->setMaximumValue(0.1f); // crossed: the minimum moves a unit away and clamps
    EXPECT_FLOAT_EQ(knob->getMinimumValue(), -0.9f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.1f);
    knob->setMinimumValue(1e10f); // the range is lost to rounding
    EXPECT_TRUE(std::isfinite(knob->getThumbSprite()->getRotation()));
    EXPECT_TRUE(std::isfinite(knob->getProgressTimer()->getPercentage()));
    knob->setEnabled(false);
    EXPECT_EQ(knob->getThumbSprite()->getOpacity(), 128);
}

TEST_F(ControlPotentiometerTest, SetValueClampsToTheRangeAndTurnsTheProgress)
{
    struct Case {
        const char* name;
        float in, value;
    };
    const Case cases[] = {
        {"inside", 2.5f, 2.5f}, {"below", -4, 1}, {"above", 9, 3}, {"not a number", NAN, 1}, {"at the top", 3, 3},
    };
    ControlPotentiometer* knob = addKnob();
    knob->setMaximumValue(3);
    knob->setMinimumValue(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knob->setValue(c.in);
        EXPECT_FLOAT_EQ(knob->getValue(), c.value);
        EXPECT_FLOAT_EQ(knob->getProgressTimer()->getPercentage(), (c.value - 1) / 2 * 100);
    }
}
