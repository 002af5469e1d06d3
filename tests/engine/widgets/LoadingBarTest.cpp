/*
 * Checks that a loading bar keeps its percent within range and fills the right part of its width.
 * The fixture writes a small green image, and the fill tests render a frame and read single pixels
 * on both sides of the expected edge, besides looking at the renderer's own sizes. A frame has to
 * run between a change and the pixel checks, since these read what was drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

class LoadingBarTest : public ImageFileFixture {
protected:
    // A 40 x 8 green bar from x = 12 to 52 at y = 32.
    LoadingBar* bar(float percent)
    {
        LoadingBar* b = LoadingBar::create(image(40, 8, 0, 255, 0, "bar.png"), percent);
        b->setPosition(Vec2(32, 32));
        scene->addChild(b);
        return b;
    }
};

// A percent outside 0 to 100, or NaN, is clamped, and said once for each end
// it passes and once for NaN, naming the value: on the loading bar and on the
// scene's progress timer alike.
TEST_F(LoadingBarTest, PercentIsClampedAndStoredBeforeFitting)
{
    // No image is needed here: range checks and the stored value work without one.
    LoadingBar* b = LoadingBar::create();
    EXPECT_EQ(b->getDescription(), "LoadingBar");
    EXPECT_FLOAT_EQ(b->getPercent(), 100);
    EXPECT_EQ(b->getDirection(), LoadingBar::Direction::LEFT);
    ProgressTimer* timer = ProgressTimer::create(nullptr);
    const struct {
        const char* call;
        std::function<void(float)> set;
        std::function<float()> get;
    } bars[] = {
        {"LoadingBar:setPercent", [b](float p) { b->setPercent(p); }, [b] { return b->getPercent(); }},
        {"ProgressTimer:setPercentage", [timer](float p) { timer->setPercentage(p); },
         [timer] { return timer->getPercentage(); }},
    };
    const struct {
        float set;
        float shown;
        // The order of the cases matters. The first value past each end and the first NaN are
        // reported; 300, -1e30 and the second NaN come later, are clamped as well, but stay
        // silent.
        const char* said; // after the call's name
    } cases[] = {
        {150, 100, "(150): it takes a number from 0 to 100; 100 is used"},
        {-20, 0, "(-20): it takes a number from 0 to 100; 0 is used"},
        {42.5f, 42.5f, nullptr},
        {NAN, 0, "(nan): it takes a number from 0 to 100; 0 is used"},
        {300, 100, nullptr},
        {-1e30f, 0, nullptr},
        {NAN, 0, nullptr},
        {100, 100, nullptr},
        {0, 0, nullptr},
    };
    // Both objects go through the whole table, so each must remember for itself what it has
    // already reported.
    for (const auto& bar : bars) {
        LogCapture log;
        for (const auto& c : cases) {
            // Cleared for each case, so a message is matched to the one call that caused it.
            log.clear();
            bar.set(c.set);
            EXPECT_FLOAT_EQ(bar.get(), c.shown) << bar.call << " " << c.set;
            std::vector<std::string> said;
            if (c.said)
                said.push_back(bar.call + std::string(c.said));
            EXPECT_EQ(log.lines(), said) << bar.call << " " << c.set;
        }
    }
}

TEST_F(LoadingBarTest, FillsFromEitherEdge)
{
    LoadingBar* b = bar(50);
    EXPECT_EQ(b->getContentSize(), Size(40, 8));
    frame();
    // At half of 40 the edge is at x = 12 + 20 = 32, so 20 is filled and 44 is not. The picture is
    // cut rather than squeezed: the texture rectangle is 20 wide.
    EXPECT_RGB(pixel(20, 32), 0, 255, 0);
    EXPECT_RGB(pixel(44, 32), 0, 0, 0);
    auto* renderer = static_cast<Scale9Sprite*>(b->getVirtualRenderer());
    EXPECT_FLOAT_EQ(renderer->getSprite()->getTextureRect().size.width, 20);

    // Filling from the right covers x 32 to 52, and the sprite is mirrored for it.
    b->setDirection(LoadingBar::Direction::RIGHT);
    frame();
    EXPECT_RGB(pixel(20, 32), 0, 0, 0);
    EXPECT_RGB(pixel(44, 32), 0, 255, 0);
    EXPECT_TRUE(renderer->getSprite()->isFlippedX());

    b->setPercent(100);
    frame();
    // Near the left end, the last part to be filled from the right.
    EXPECT_RGB(pixel(14, 32), 0, 255, 0);
}

TEST_F(LoadingBarTest, NineSliceStretchesToTheFilledWidth)
{
    LoadingBar* b = bar(25);
    b->setScale9Enabled(true);
    // Nine-slice mode switches off adapting to the image, so that the custom size below can take
    // effect.
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize());
    b->setContentSize(Size(60, 10));
    frame();
    // A quarter of 60 is 15. The bar is centred at 32 and starts at x = 2, so the fill ends at 17:
    // pixel 3 is green and pixel 20 is not.
    EXPECT_FLOAT_EQ(b->getVirtualRenderer()->getContentSize().width, 15);
    EXPECT_RGB(pixel(3, 32), 0, 255, 0);
    EXPECT_RGB(pixel(20, 32), 0, 0, 0);

    auto* copy = dynamic_cast<LoadingBar*>(b->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_FLOAT_EQ(copy->getPercent(), 25);
}

// An empty image with a custom size leaves the renderer unscaled and unplaced.
TEST_F(LoadingBarTest, EmptyTextureWithCustomSize)
{
    LoadingBar* b = LoadingBar::create();
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(30, 10));
    b->loadTexture(missing());
    scene->addChild(b);
    frame();
    EXPECT_FLOAT_EQ(b->getVirtualRenderer()->getScaleX(), 1.0f);
    EXPECT_EQ(b->getVirtualRenderer()->getPosition(), Vec2::ZERO);
    // The percent is kept even though there is nothing to fit it to.
    b->setPercent(30);
    EXPECT_FLOAT_EQ(b->getPercent(), 30);
}

} // namespace
