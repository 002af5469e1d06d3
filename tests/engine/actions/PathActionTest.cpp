/*
 * Checks actions that follow a path or drive a value: splines, the orbit camera, tweens and
 * progress timers. The spline function is first compared with its closed formula and then serves
 * as the reference for the actions built on it. The actions run on a SteppedRunner, on its own
 * node or on a target passed to run(), and the tests read the node, the camera's eye, the recorded
 * values or the timer. Several tests also start an action on input or a node it cannot use and
 * expect nothing to move.
 */
#include "SteppedRunner.h"

#include "engine/actions/ActionCamera.h"
#include "engine/actions/ActionProgressTimer.h"
#include "engine/actions/ActionSpline.h"
#include "engine/actions/ActionTransform.h"
#include "engine/actions/ActionTween.h"
#include "engine/foundation/Director.h"
#include "engine/scene/ProgressTimer.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace ge;

namespace {

PointArray* points(const std::vector<Vec2>& list)
{
    PointArray* array = PointArray::create(0);
    for (const Vec2& p : list)
        array->addControlPoint(p);
    return array;
}

void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST(SplineTest, CatmullRomRunsThroughItsPoints)
{
    const Vec2 p0(-10, 3), p1(0, 0), p2(10, 5), p3(30, 30);
    // At t = 0 and 1 the curve is exactly at the two inner points; the outer ones only shape the
    // tangents.
    expectNear(cardinalSplineAt(p0, p1, p2, p3, 0.5f, 0), p1);
    expectNear(cardinalSplineAt(p0, p1, p2, p3, 0.5f, 1), p2);
    // The Hermite form with tangents s (p2 - p0) and s (p3 - p1), s = (1 - tension) / 2.
    for (float tension : {0.0f, 0.5f, 0.8f})
        for (float t : {0.25f, 0.5f, 0.75f}) {
            // A higher tension shortens the tangents: 0 gives s = 0.5, 0.5 gives 0.25 and 0.8
            // gives 0.1.
            const float s = (1 - tension) / 2;
            const float h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
            const float h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
            const Vec2 expected = p1 * h00 + (p2 - p0) * (s * h10) + p2 * h01 + (p3 - p1) * (s * h11);
            expectNear(cardinalSplineAt(p0, p1, p2, p3, tension, t), expected);
        }
}

TEST(SplineTest, PointArraysClampAndReverse)
{
    SteppedRunner runner;
    PointArray* array = points({{0, 0}, {10, 0}, {10, 10}});
    expectNear(array->getControlPointAtIndex(-5), Vec2(0, 0));
    expectNear(array->getControlPointAtIndex(8), Vec2(10, 10));
    expectNear(array->reverse()->getControlPointAtIndex(0), Vec2(10, 10));
    // Neither index is in the array, so both calls must leave the three points alone. Reads
    // differ: they clamp to the first or last point, and an empty array gives (0, 0).
    array->replaceControlPoint(Vec2(1, 1), 7);
    array->removeControlPointAtIndex(-1);
    EXPECT_EQ(array->count(), 3);
    expectNear(PointArray::create(0)->getControlPointAtIndex(0), Vec2(0, 0));

    // The points are offsets, so the reverse takes them backwards and subtracts the last one, (10,
    // 10): (10, 0) becomes (0, -10), and (0, 0) becomes (-10, -10).
    PointArray* reversed = CardinalSplineBy::create(1, array, 0)->reverse()->getPoints();
    ASSERT_EQ(reversed->count(), 3);
    expectNear(reversed->getControlPointAtIndex(0), Vec2(0, 0));
    expectNear(reversed->getControlPointAtIndex(1), Vec2(0, -10));
    expectNear(reversed->getControlPointAtIndex(2), Vec2(-10, -10));
}

TEST(SplineTest, SplinesFollowTheirPointsAndAddUpWithOtherMoves)
{
    SteppedRunner runner;
    PointArray* square = points({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    runner.run(CatmullRomTo::create(3, square));
    // Four points make three segments of 1 s each, so 1.5 s is the middle of the second one.
    runner.advanceTo(1.5f);
    expectNear(runner.node->getPosition(),
               cardinalSplineAt(Vec2(0, 0), Vec2(100, 0), Vec2(100, 100), Vec2(0, 100), 0.5f, 0.5f));
    runner.advanceTo(3);
    expectNear(runner.node->getPosition(), Vec2(0, 100));

    SteppedRunner by;
    by.node->setPosition(50, 50);
    by.run(CardinalSplineBy::create(1, points({{0, 0}, {10, 0}}), 0));
    by.add(MoveBy::create(1, Vec2(0, 20)));
    by.advanceTo(1);
    by.advanceTo(2);
    // The start at (50, 50) plus (10, 0) from the spline and (0, 20) from the move. The step to 2
    // s lies past the end and must add nothing.
    expectNear(by.node->getPosition(), Vec2(60, 70));

    // One point or no array is too little for a path, so the node stays at the origin and does not
    // jump to (5, 5).
    SteppedRunner few;
    few.run(CardinalSplineTo::create(1, points({{5, 5}}), 0));
    few.add(CatmullRomTo::create(1, nullptr));
    few.advanceTo(1);
    expectNear(few.node->getPosition(), Vec2(0, 0));
}

TEST(CameraTest, OrbitTurnsTheEyeOverTheSphere)
{
    SteppedRunner runner;
    OrbitCamera* orbit = OrbitCamera::create(1, 1, 0, 0, 180, 0, 0);
    // The start values differ from the expected ones, so the checks also show that all three were
    // written.
    float radius = 0, zenith = 1, azimuth = 1;
    orbit->sphericalRadius(&radius, &zenith, &azimuth);
    EXPECT_FLOAT_EQ(radius, 1);
    EXPECT_FLOAT_EQ(zenith, 0);
    EXPECT_FLOAT_EQ(azimuth, 0);
    runner.run(orbit);
    runner.advanceTo(0.5f);
    // The half turn takes 1 s. At 0.5 s the eye is 90 degrees round, on the x axis, and at 1 s
    // opposite its start, with z negated. The radius of 1 is scaled to about 1.19e-7, hence the
    // very small tolerance.
    EXPECT_NEAR(orbit->getEye().x, 1.1920929e-7f, 1e-12f);
    EXPECT_NEAR(orbit->getEye().z, 0, 1e-12f);
    runner.advanceTo(1);
    EXPECT_NEAR(orbit->getEye().z, -1.1920929e-7f, 1e-12f);

    orbit->setEye(0, 0, 5);
    // The qualified name bypasses the virtual call, so the copy is a plain ActionCamera with the
    // default eye and a duration of 0, not the (0, 0, 5) set above.
    ActionCamera* copy = orbit->ActionCamera::clone();
    EXPECT_EQ(copy->getEye(), Vec3(0, 0, 1.1920929e-7f));
    EXPECT_FLOAT_EQ(copy->getDuration(), 0);
    copy->setCenter(Vec3(1, 2, 3)); // no target: only stored
    EXPECT_EQ(copy->getCenter(), Vec3(1, 2, 3));
}

// A node that records the tweened values.
class TweenTarget : public Node, public ActionTweenDelegate {
public:
    static TweenTarget* create()
    {
        auto* node = new TweenTarget();
        node->autorelease();
        return node;
    }
    void applyTweenValue(float value, const std::string& key) override { values.emplace_back(key, value); }
    std::vector<std::pair<std::string, float>> values;
};

TEST(TweenTest, TweensHandTheirValuesAndKeyToTheDelegate)
{
    SteppedRunner runner;
    TweenTarget* target = TweenTarget::create();
    runner.run(ActionTween::create(2, "zoomScale", 1, 3), target);
    runner.advanceTo(1);
    runner.advanceTo(2);
    // Starting already delivers the value at progress 0, so two advances make three entries: 1, 2
    // and 3.
    ASSERT_EQ(target->values.size(), 3u);
    EXPECT_EQ(target->values[0], std::make_pair(std::string("zoomScale"), 1.0f));
    EXPECT_EQ(target->values[1].second, 2.0f);
    EXPECT_EQ(target->values[2].second, 3.0f);
    // Emptied so that index 0 is the first value of the reversed tween.
    target->values.clear();
    runner.run(ActionTween::create(2, "zoomScale", 1, 3)->reverse(), target);
    EXPECT_EQ(target->values[0].second, 3.0f);
    runner.run(ActionTween::create(1, "k", 0, 1)); // a plain node is left alone
    runner.advanceTo(3);
}

TEST(TweenTest, ProgressActionsDriveATimerAndNothingElse)
{
    // The timer needs a GL context, so without one the test is skipped before it touches the
    // runner.
    if (!test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    SteppedRunner runner;
    ProgressTimer* timer = ProgressTimer::create(nullptr);
    ASSERT_NE(timer, nullptr);
    timer->setPercentage(40);
    runner.run(ProgressTo::create(1, 100), timer);
    runner.advanceTo(0.5f);
    // ProgressTo starts from the present 40: 40 + 60 / 2 = 70.
    EXPECT_FLOAT_EQ(timer->getPercentage(), 70);
    EXPECT_EQ(ProgressTo::create(1, 100)->reverse(), nullptr);
    runner.advanceTo(1);
    runner.run(ProgressFromTo::create(1, 0, 100)->reverse(), timer);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100);
    // Each run() starts the clock anew, so 0.25 counts from the reversed action, although the
    // runner had already reached 1.
    runner.advanceTo(0.25f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 75);
    runner.run(ProgressTo::create(1, 10)); // a plain node
    runner.advanceTo(3);
    // The timer's GL objects belong to this context: the next test starts afresh.
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
}

} // namespace
