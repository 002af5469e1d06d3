/*
 * Feeds positions and time steps to a motion streak and checks how many points it records, which
 * settings it refuses and what it draws. A streak takes a new point during an update, not when the
 * position is set, so the tests pair each position with an update. The counting tests work on the
 * streak alone, while the drawing tests add it to the scene, render a frame and read back batches
 * or pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SceneGLFixture.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/MotionStreak.h"

using namespace ge;

namespace {

class MotionStreakTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        // One byte per channel gives 2 * 2 * 4 = 16 bytes. With every texel white, the drawn
        // colour comes from the streak's tint alone.
        const std::vector<unsigned char> white(2 * 2 * 4, 255);
        texture = new Texture2D();
        texture->initWithData(white.data(), static_cast<std::int64_t>(white.size()), PixelFormat::RGBA8888, 2, 2,
                              Size(2, 2));
    }
    void TearDown() override
    {
        SceneGLFixture::TearDown();
        // The texture is null when set-up was skipped, since gtest still runs the tear-down then.
        if (texture)
            texture->release();
    }

    Texture2D* texture = nullptr;
};

TEST_F(MotionStreakTest, RecordsTheHeadOnlyOnceItIsSetAndFarEnough)
{
    // The negative minimum distance selects the default, a fifth of the stroke: 10 / 5 = 2, or 4
    // when squared. So 1.9 points away (3.61) is too near, while 2.5 (6.25) is recorded.
    MotionStreak* streak = MotionStreak::create(0.5f, -1, 10, Color3B(255, 255, 255), texture);
    ASSERT_NE(streak, nullptr);
    streak->update(0.01f);
    EXPECT_EQ(streak->getNumberOfPoints(), 0u); // never positioned

    streak->setPosition(10, 10);
    EXPECT_EQ(streak->getPosition(), Vec2(10, 10));
    EXPECT_EQ(streak->Node::getPosition(), Vec2(0, 0)); // the node itself stays put
    streak->update(0.01f);
    streak->update(0.01f); // standing still: still one point
    EXPECT_EQ(streak->getNumberOfPoints(), 1u);

    streak->setPosition(11.9f, 10); // squared distance below 4 (stroke / 5, squared)
    streak->update(0.01f);
    EXPECT_EQ(streak->getNumberOfPoints(), 1u);
    streak->setPosition(12.5f, 10);
    streak->update(0.01f);
    EXPECT_EQ(streak->getNumberOfPoints(), 2u);

    // Points fade out after the fade time.
    streak->update(0.6f);
    EXPECT_LE(streak->getNumberOfPoints(), 1u);
}

TEST_F(MotionStreakTest, NoMorePointsThanItsArraysHold)
{
    MotionStreak* streak = MotionStreak::create(0.1f, 1, 4, Color3B(255, 255, 255), texture);
    ASSERT_NE(streak, nullptr);
    const unsigned int maxPoints = streak->getMaxPoints();
    // One point for each frame within the fade time, cut to a whole number, plus two. With an
    // interval of 0.015 s, 6.67 becomes 6 and the limit is 8.
    EXPECT_EQ(maxPoints, static_cast<unsigned int>(0.1f * (1.0 / director->getAnimationInterval())) + 2);
    for (unsigned int i = 0; i < maxPoints + 10; ++i) {
        // Steps of 3 exceed the minimum distance of 1, and updates of zero length let no point
        // fade. The count could therefore only grow, and the ten extra rounds must stop at the
        // limit.
        streak->setPosition(static_cast<float>(i * 3), 0);
        streak->update(0.0f);
    }
    EXPECT_EQ(streak->getNumberOfPoints(), maxPoints);
}

TEST_F(MotionStreakTest, UnusableFadeTimesAreRefused)
{
    for (float fade : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e12f})
        EXPECT_EQ(MotionStreak::create(fade, 1, 4, Color3B(), texture), nullptr) << fade;
    // A script cannot make the frame interval negative: the director keeps
    // the one it had, and a streak's points stay countable.
    const float interval = director->getAnimationInterval();
    director->setAnimationInterval(-1.0 / 60);
    EXPECT_EQ(director->getAnimationInterval(), interval);
    EXPECT_NE(MotionStreak::create(0.5f, 1, 4, Color3B(), texture), nullptr);
    // A missing texture makes a streak that draws nothing.
    MotionStreak* bare = MotionStreak::create(0.5f, 1, 4, Color3B(), static_cast<Texture2D*>(nullptr));
    ASSERT_NE(bare, nullptr);
    scene->addChild(bare);
    for (int i = 0; i < 4; ++i) {
        bare->setPosition(static_cast<float>(i * 10), 20);
        bare->update(0.01f);
    }
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
}

TEST_F(MotionStreakTest, RibbonDrawsAlongThePathAndTints)
{
    MotionStreak* streak = MotionStreak::create(2.0f, 1, 8, Color3B(255, 0, 0), texture);
    ASSERT_NE(streak, nullptr);
    streak->setOpacity(0); // no effect on the ribbon
    EXPECT_EQ(streak->getOpacity(), 0);
    scene->addChild(streak);
    // Fifteen points are laid down in 0.15 s, a small part of the 2 s fade time, so the ribbon is
    // still nearly opaque. Its stroke of 8 covers about y 28..36, which leaves (40, 45) black.
    for (float x = 4; x <= 60; x += 4) {
        streak->setPosition(x, 32);
        streak->update(0.01f);
    }
    frame();
    const auto middle = pixel(40, 32);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g, 20);
    EXPECT_RGB(pixel(40, 45), 0, 0, 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);

    // No update runs before the next frame, so the tint must recolour the points already recorded,
    // not just new ones.
    streak->tintWithColor(Color3B(0, 255, 0));
    frame();
    EXPECT_GT(pixel(40, 32).g, 200);
    EXPECT_LT(pixel(40, 32).r, 20);
}

} // namespace
