// The slider: value clamping and range changes, touches through the event
// dispatcher, degenerate sizes and ranges, and what it draws.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/extensions/ControlSlider.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::ControlSlider;

class ControlSliderTest : public ControlFixture {
protected:
    // A 40 x 8 slider with its lower left corner at (12, 28): a red
    // background, a green progress bar and an 8 x 8 blue thumb.
    ControlSlider* addSlider()
    {
        ControlSlider* slider = ControlSlider::create(solid(40, 8, {255, 0, 0, 255}), solid(40, 8, {0, 255, 0, 255}),
                                                      solid(8, 8, {0, 0, 255, 255}));
        slider->setAnchorPoint(ge::Vec2::ZERO);
        slider->setPosition(ge::Vec2(12, 28));
        scene->addChild(slider);
        events.listen(slider);
        return slider;
    }

    EventCounter events;
    TouchSender touch;
};

TEST_F(ControlSliderTest, ValuesAreClampedAndRangeChangesKeepMinimumBelowMaximum)
{
    ControlSlider* slider = addSlider();
    ASSERT_EQ(slider->getContentSize(), ge::Size(40, 8));
    struct Case {
        const char* what;
        void (ControlSlider::*set)(float);
        float argument;
        float min, max, value;
    };
    const Case cases[] = {
        {"in range", &ControlSlider::setValue, 0.25f, 0, 1, 0.25f},
        {"above the maximum", &ControlSlider::setValue, 3, 0, 1, 1},
        {"below the minimum", &ControlSlider::setValue, -3, 0, 1, 0},
        {"not a number", &ControlSlider::setValue, NAN, 0, 1, 0},
        {"minimum over the maximum", &ControlSlider::setMinimumValue, 5, 5, 6, 5},
        {"maximum under the minimum", &ControlSlider::setMaximumValue, 2, 1, 2, 2},
    };
    for (const Case& c : cases) {
        events.count = 0;
        (slider->*c.set)(c.argument);
        EXPECT_EQ(slider->getMinimumValue(), c.min) << c.what;
        EXPECT_EQ(slider->getMaximumValue(), c.max) << c.what;
        EXPECT_EQ(slider->getValue(), c.value) << c.what;
        EXPECT_EQ(events.count, 1) << c.what;
    }
}

TEST_F(ControlSliderTest, TouchSetsTheValueAlongTheBackground)
{
    ControlSlider* slider = addSlider();
    // A new slider answers touches (its allowed bounds follow the range).
    touch.began(42, 32);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
    EXPECT_TRUE(slider->isSelected());
    EXPECT_FALSE(slider->getThumbSprite()->isVisible());
    EXPECT_TRUE(slider->getSelectedThumbSprite()->isVisible());
    events.count = 0;
    touch.moved(22, 32);
    touch.moved(22, 32); // unchanged, still reported
    touch.moved(100, 32); // past the end: the maximum
    EXPECT_EQ(events.count, 3);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    touch.ended(100, 32);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    EXPECT_FALSE(slider->isSelected());
    EXPECT_TRUE(slider->getThumbSprite()->isVisible());

    // Half a thumb left of the background still counts, and gives the minimum.
    touch.began(9, 32);
    EXPECT_TRUE(slider->isSelected());
    EXPECT_EQ(slider->getValue(), 0.0f);
    touch.ended(9, 32);
    touch.began(7, 32);
    EXPECT_FALSE(slider->isSelected());
    touch.ended(7, 32);

    // Allowed bounds limit touches only.
    slider->setMaximumAllowedValue(0.5f);
    touch.began(50, 32);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    touch.ended(50, 32);
}

TEST_F(ControlSliderTest, CancelledTouchLeavesNoPressedLook)
{
    ControlSlider* slider = addSlider();
    touch.began(32, 32);
    touch.cancelled(32, 32);
    EXPECT_FALSE(slider->isSelected());
    EXPECT_TRUE(slider->getThumbSprite()->isVisible());
    EXPECT_FALSE(slider->getSelectedThumbSprite()->isVisible());
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
}

TEST_F(ControlSliderTest, DisabledSliderIsDimmedAndRefusesTouches)
{
    ControlSlider* slider = addSlider();
    slider->setEnabled(false);
    EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 128);
    events.count = 0;
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(events.count, 0);
}

TEST_F(ControlSliderTest, DegenerateSizesAndRangesGiveFiniteLayout)
{
    // A range lost to float rounding: the minimum plus one is the minimum.
    ControlSlider* slider = addSlider();
    slider->setMinimumValue(1e10f);
    EXPECT_TRUE(std::isfinite(slider->getThumbSprite()->getPosition().x));
    EXPECT_EQ(slider->getValue(), 1e10f);

    // A background without width: touches give the minimum, not a NaN.
    ControlSlider* flat = ControlSlider::create(solid(1, 8, {255, 0, 0, 255}), solid(1, 8, {0, 255, 0, 255}),
                                                solid(8, 8, {0, 0, 255, 255}));
    flat->getBackgroundSprite()->setContentSize(ge::Size(0, 8));
    flat->setAnchorPoint(ge::Vec2::ZERO);
    flat->setPosition(ge::Vec2(0, 0));
    scene->addChild(flat);
    touch.began(2, 2);
    EXPECT_EQ(flat->getValue(), 0.0f);
    touch.ended(2, 2);

    EXPECT_EQ(ControlSlider::create(nullptr, solid(1, 1, {}), solid(1, 1, {})), nullptr);
}

TEST_F(ControlSliderTest, DrawsProgressUpToTheThumb)
{
    ControlSlider* slider = addSlider();
    slider->setValue(0.5f);
    frame();
    EXPECT_TRUE(rgbIs(pixel(14, 32), 0, 255, 0)); // progress
    EXPECT_TRUE(rgbIs(pixel(32, 32), 0, 0, 255)); // thumb at the middle
    EXPECT_TRUE(rgbIs(pixel(48, 32), 255, 0, 0)); // background beyond
}
