/*
 * Checks how touches and set values become a slider's percent, and how that percent places the
 * ball, cuts the progress bar and reaches the listeners. slider() puts a 40 x 8 bar centred on
 * (32, 32) into the scene and runs a frame, after which listen() can collect the event codes.
 * Solid colours let single pixels tell which part was drawn.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Slider.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

class SliderTest : public ImageFileFixture {
protected:
    // A 40 x 8 red bar from x = 12 to 52 at y = 32 with a 6 x 6 cyan ball.
    Slider* slider()
    {
        Slider* s = Slider::create(image(40, 8, 255, 0, 0, "bar.png"), image(6, 6, 0, 255, 255, "ball.png"));
        s->setPosition(Vec2(32, 32));
        scene->addChild(s);
        frame(); // fits the bar
        return s;
    }
    std::string codes;
    std::vector<int> studio;
    void listen(Slider* s)
    {
        s->addEventListener([this](Ref*, Slider::EventType type) { codes += std::to_string(static_cast<int>(type)); });
        s->addStudioEventListener([this](Ref*, int code) { studio.push_back(code); });
    }
};

TEST_F(SliderTest, TouchPositionGivesTheTruncatedPercent)
{
    struct Case {
        float x;
        int maxPercent;
        int percent;
    };
    // The percent is (x - 12) / 40 of the maximum, held between 0 and the maximum and cut to a
    // whole number: x 32 with maximum 7 gives 3.5, so 3.
    const Case cases[] = {
        {12 + 10, 100, 25}, // a quarter of the bar
        {12 + 10.36f, 100, 25}, // 25.9 percent truncates
        {12 + 39.9f, 100, 99},
        {12 + 40, 100, 100},
        {60, 100, 100}, // beyond the end
        {2, 100, 0}, // before the start
        {12 + 10, 200, 50},
        {12 + 20, 7, 3},
    };
    Slider* s = slider();
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " max " << c.maxPercent);
        s->setMaxPercent(c.maxPercent);
        TouchSender touch;
        // The press is made on the bar so that the slider takes the touch; the finger may then
        // leave the bar and still steer.
        touch.began(32, 32);
        touch.moved(c.x, 32);
        EXPECT_EQ(s->getPercent(), c.percent);
        touch.ended(c.x, 32);
    }
    EXPECT_TRUE(log.lines().empty()) << "a finger beside the bar is no mistake to say";
}

TEST_F(SliderTest, DragReportsItsCodes)
{
    Slider* s = slider();
    listen(s);
    TouchSender touch;
    touch.began(22, 32);
    EXPECT_EQ(s->getPercent(), 25);
    EXPECT_EQ(s->getSlidBallRenderer()->getPosition(), Vec2(10, 4));
    touch.moved(32, 32);
    // The finger is now above the bar, which ends at y 36, but only x counts: 30 / 40 is 75
    // percent.
    touch.moved(42, 40);
    EXPECT_EQ(s->getPercent(), 75);
    touch.ended(42, 40);
    // The press sends 1, each of the two moves 0, and the release 0 and then 2. The press sets the
    // percent without sending a 0, as the cancelled touch below shows with 1 and 3 alone.
    EXPECT_EQ(codes, "10002");
    EXPECT_EQ(studio, std::vector<int>(5, 0));

    codes.clear();
    touch.began(32, 32);
    touch.cancelled(32, 32);
    EXPECT_EQ(codes, "13");

    codes.clear();
    touch.began(32, 50); // misses bar and ball
    touch.ended(32, 50);
    EXPECT_EQ(codes, "");
}

TEST_F(SliderTest, PercentClampsAndMaxAloneDoesNotMove)
{
    Slider* s = slider();
    s->setPercent(150);
    EXPECT_EQ(s->getPercent(), 100);
    s->setPercent(-5);
    EXPECT_EQ(s->getPercent(), 0);
    s->setPercent(50);
    EXPECT_EQ(s->getSlidBallRenderer()->getPositionX(), 20);
    // The ball keeps its place until a percent is set again; then 50 / 200 of 40 puts it at 10.
    s->setMaxPercent(200);
    EXPECT_EQ(s->getSlidBallRenderer()->getPositionX(), 20);
    s->setPercent(50);
    EXPECT_EQ(s->getSlidBallRenderer()->getPositionX(), 10);
}

// Neither an empty range nor a bar that has no length yet may divide by zero.
TEST_F(SliderTest, ZeroMaximumAndZeroLengthBarStayAtTheStart)
{
    Slider* s = slider();
    s->setMaxPercent(0);
    s->setPercent(50);
    EXPECT_EQ(s->getPercent(), 0);
    EXPECT_EQ(s->getSlidBallRenderer()->getPositionX(), 0);
    TouchSender touch;
    touch.began(32, 32);
    touch.moved(40, 32);
    EXPECT_EQ(s->getPercent(), 0);
    touch.ended(40, 32);

    // Only a ball, no bar: the bar length is zero, the ball can still be hit.
    Slider* ballOnly = Slider::create();
    ballOnly->loadSlidBallTextureNormal(image(6, 6, 255, 255, 255, "ball2.png"));
    ballOnly->setPosition(Vec2(10, 10));
    scene->addChild(ballOnly);
    frame();
    listen(ballOnly);
    TouchSender second(1);
    second.began(10, 10);
    second.moved(30, 10);
    EXPECT_EQ(ballOnly->getPercent(), 0);
    second.ended(30, 10);
    // The events go out as usual although the percent cannot leave 0.
    EXPECT_EQ(codes, "1002");
}

TEST_F(SliderTest, BallLooks)
{
    Slider* s = slider();
    Sprite* ball = dynamic_cast<Sprite*>(s->getSlidBallRenderer()->getChildren().at(0));
    ASSERT_NE(ball, nullptr);
    TouchSender touch;
    touch.began(12, 32);
    EXPECT_FLOAT_EQ(ball->getScaleX(), 1.1f);
    touch.ended(12, 32);
    EXPECT_FLOAT_EQ(ball->getScaleX(), 1.0f);

    // At 50 percent the ball is centred on x 32, the pixel read below. No disabled picture is
    // loaded yet, so the normal one is greyed.
    s->setPercent(50);
    s->setEnabled(false);
    frame();
    EXPECT_TRUE(isGrey(pixel(32, 32))) << "the ball drawn grey";
    s->loadSlidBallTextureDisabled(image(6, 6, 0, 0, 255, "ball-off.png"));
    s->setEnabled(true);
    s->setEnabled(false);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 255);
    EXPECT_EQ(s->getBallDisabledFile().file, (dir / "ball-off.png").string());
}

TEST_F(SliderTest, ProgressCoversTheBarUpToTheBall)
{
    Slider* s = slider();
    s->loadProgressBarTexture(image(40, 8, 0, 255, 0, "progress.png"));
    frame();
    s->setPercent(50);
    frame();
    // Progress covers x 12 to 32 and the ball x 29 to 35, so both pixels lie clear of the ball.
    EXPECT_RGB(pixel(20, 32), 0, 255, 0);
    EXPECT_RGB(pixel(40, 32), 255, 0, 0);
    EXPECT_FLOAT_EQ(s->getSlidBallRenderer()->getPositionX(), 20);
}

TEST_F(SliderTest, CloneClampsToItsOwnMaximum)
{
    Slider* s = slider();
    s->setMaxPercent(300);
    s->setPercent(250);
    listen(s);
    LogCapture log;
    auto* copy = dynamic_cast<Slider*>(s->clone());
    EXPECT_TRUE(log.lines().empty()) << "the clone's clamp is no mistake of the script";
    ASSERT_NE(copy, nullptr);
    // The percent of 250 stops at the default maximum of 100, while the maximum arrives as 300.
    // The touch at x 22 then gives 10 / 40 * 300 = 75.
    EXPECT_EQ(copy->getPercent(), 100);
    EXPECT_EQ(copy->getMaxPercent(), 300);
    copy->setPosition(Vec2(32, 32));
    // The original stands in the same place and would compete for the touch.
    s->removeFromParent();
    scene->addChild(copy);
    frame();
    TouchSender touch;
    touch.began(22, 32);
    touch.ended(22, 32);
    EXPECT_EQ(copy->getPercent(), 75);
    EXPECT_EQ(codes, "102") << "the clone keeps the listener";
}

} // namespace
