/*
 * Checks what interval actions do to a node, mostly through one table of cases. Each row says how
 * to prepare the node, how to make the action, which property to read and what it should be at
 * chosen times; the parameterized test takes a row by its index, runs it on a SteppedRunner and
 * compares the values. The separate tests below the table cover what does not fit that form:
 * actions running side by side, factories and reverses that give null, and progress that is not a
 * number. A new row becomes a test by itself, but its sample times have to ascend.
 */
#include "SteppedRunner.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionTransform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <vector>

using namespace ge;

namespace {

using Reader = std::function<std::vector<float>(Node*)>;

// Used by the moves, jumps, curves and most of the combined actions. JumpBy with height 50 and 2
// jumps in 1 s gives each jump 0.5 s: at 0.25 s the node is at the peak, 50 above the line, and at
// 0.5 s back on it. JumpTo from (10, 10) to (30, 10) with one jump of 8 is at (20, 18) half way.
std::vector<float> position(Node* n)
{
    return {n->getPosition().x, n->getPosition().y};
}
std::vector<float> position3D(Node* n)
{
    const Vec3 p = n->getPosition3D();
    return {p.x, p.y, p.z};
}
// Reads both skews, because RotateTo with two angles drives them apart. The rows fix the way round
// that is taken: from 350 to 10 the difference of -340 becomes +20, so the node ends at 370 and
// not at 10. A start of 370 is first wrapped to 10. For a target of 1000 just one turn is taken
// off, 1000 - 360 = 640.
std::vector<float> rotation(Node* n)
{
    return {n->getRotationSkewX(), n->getRotationSkewY()};
}
// z is read too, since the two-factor forms differ there: from a z of 4, ScaleTo sets it to 1 and
// ScaleBy leaves it at 4. The reverse of ScaleBy divides, so a scale of 4 with factor 2 ends at 2.
std::vector<float> scale(Node* n)
{
    return {n->getScaleX(), n->getScaleY(), n->getScaleZ()};
}
std::vector<float> skew(Node* n)
{
    return {n->getSkewX(), n->getSkewY()};
}
// Opacity is a whole number, and fades cut off the fraction: half of 255 is 127.5 and reads 127,
// and a quarter of FadeOut leaves 191.25, which reads 191.
std::vector<float> opacity(Node* n)
{
    return {static_cast<float>(n->getOpacity())};
}
// TintBy lets a channel wrap like a byte instead of clamping it. From 200, adding 100 gives 300 -
// 256 = 44, and from 10, taking 20 away gives -10 + 256 = 246. Half way the values are still in
// range, at 250 and 0.
std::vector<float> color(Node* n)
{
    const Color3B& c = n->getColor();
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}
// Blink of 3 in 3 s has slices of 1 s, each hidden first and shown from its middle on: 0.25 and
// 1.25 are hidden, 0.75 is shown. The end brings back the visibility the node had at the start.
std::vector<float> visible(Node* n)
{
    return {n->isVisible() ? 1.0f : 0.0f};
}

// The time is in seconds from the start of the action, not a progress. The samples of a case share
// one run, so they have to be in ascending order.
struct Sample {
    float time;
    std::vector<float> expected;
};

// The action is kept as a factory, not as an object, so it is created inside its own test, after
// setUp has prepared the node. The number of expected values has to match what the reader returns.
struct Case {
    const char* name;
    std::function<void(Node*)> setUp;
    std::function<Action*()> make;
    Reader read;
    std::vector<Sample> samples;
};

void noSetUp(Node*) {}

// Every interval action's node state at chosen times, stepped from progress 0.
const std::vector<Case>& cases()
{
    // Built at the first call and kept from then on, so the references the tests hold stay valid.
    // Some of the combined rows in numbers: the sequence of 1 s and 3 s is 1 s into its second
    // move at 2 s, which gives a third of 90 = 30. ReverseTime maps progress 0 to the end of its
    // inner move, so the node jumps to (10, 0) at once and comes back to 0. RepeatForever adds up
    // round after round: 2.5 rounds of 10 make 25.
    static const std::vector<Case> table = {
        {"MoveBy",
         [](Node* n) { n->setPosition(10, 20); },
         [] { return MoveBy::create(2, Vec2(100, 50)); },
         position,
         {{0, {10, 20}}, {0.5f, {35, 32.5f}}, {2, {110, 70}}}},
        {"MoveBy reversed",
         noSetUp,
         [] { return MoveBy::create(2, Vec2(100, 50))->reverse(); },
         position,
         {{1, {-50, -25}}, {2, {-100, -50}}}},
        {"MoveBy cloned runs on its own",
         noSetUp,
         [] { return MoveBy::create(1, Vec3(0, 0, 8))->clone(); },
         position3D,
         {{0.5f, {0, 0, 4}}, {1, {0, 0, 8}}}},
        {"MoveTo",
         [](Node* n) { n->setPosition(100, 100); },
         [] { return MoveTo::create(1, Vec2(0, 50)); },
         position,
         {{0.5f, {50, 75}}, {1, {0, 50}}}},
        {"RotateTo 350 to 10 turns +20",
         [](Node* n) { n->setRotation(350); },
         [] { return RotateTo::create(1, 10); },
         rotation,
         {{0, {350, 350}}, {0.5f, {360, 360}}, {1, {370, 370}}}},
        {"RotateTo 10 to 350 turns -20",
         [](Node* n) { n->setRotation(10); },
         [] { return RotateTo::create(1, 350); },
         rotation,
         {{1, {-10, -10}}}},
        {"RotateTo 0 to 1000 wraps once",
         noSetUp,
         [] { return RotateTo::create(1, 1000); },
         rotation,
         {{1, {640, 640}}}},
        {"RotateTo starts from the wrapped angle",
         [](Node* n) { n->setRotation(370); },
         [] { return RotateTo::create(1, 20); },
         rotation,
         {{0, {10, 10}}, {1, {20, 20}}}},
        {"RotateTo two angles drive the skews apart",
         noSetUp,
         [] { return RotateTo::create(1, 30, 60); },
         rotation,
         {{0.5f, {15, 30}}, {1, {30, 60}}}},
        {"RotateBy reversed",
         [](Node* n) { n->setRotation(45); },
         [] { return RotateBy::create(1, 90)->reverse(); },
         rotation,
         {{1, {-45, -45}}}},
        {"ScaleTo", noSetUp, [] { return ScaleTo::create(1, 3); }, scale, {{0.5f, {2, 2, 2}}, {1, {3, 3, 3}}}},
        {"ScaleTo two factors set z to 1",
         [](Node* n) { n->setScaleZ(4); },
         [] { return ScaleTo::create(1, 2, 3); },
         scale,
         {{1, {2, 3, 1}}}},
        {"ScaleBy two factors leave z",
         [](Node* n) { n->setScaleZ(4); },
         [] { return ScaleBy::create(1, 2, 3); },
         scale,
         {{1, {2, 3, 4}}}},
        {"ScaleBy reversed",
         [](Node* n) { n->setScale(4); },
         [] { return ScaleBy::create(1, 2)->reverse(); },
         scale,
         {{1, {2, 2, 2}}}},
        {"SkewTo wraps x by 180 and y by 360",
         [](Node* n) {
             // The two axes wrap differently. 200 in x becomes 200 - 180 = 20, while 200 in y is
             // below 360 and stays, as the sample at time 0 shows; both then run to 30.
             n->setSkewX(200);
             n->setSkewY(200);
         },
         [] { return SkewTo::create(1, 30, 30); },
         skew,
         {{0, {20, 200}}, {1, {30, 30}}}},
        {"SkewBy reversed", noSetUp, [] { return SkewBy::create(1, 10, 20)->reverse(); }, skew, {{1, {-10, -20}}}},
        {"JumpBy arcs over the line",
         noSetUp,
         [] { return JumpBy::create(1, Vec2(100, 0), 50, 2); },
         position,
         {{0.25f, {25, 50}}, {0.5f, {50, 0}}, {1, {100, 0}}}},
        {"JumpBy without jumps is straight",
         noSetUp,
         [] { return JumpBy::create(1, Vec2(100, 40), 50, 0); },
         position,
         {{0.5f, {50, 20}}}},
        {"JumpTo",
         [](Node* n) { n->setPosition(10, 10); },
         [] { return JumpTo::create(1, Vec2(30, 10), 8, 1); },
         position,
         {{0.5f, {20, 18}}, {1, {30, 10}}}},
        {"BezierBy",
         noSetUp,
         [] {
             // The end point comes first, followed by the two control points. At t = 0.5 the
             // weights are 0.375 for each control point and 0.125 for the end: x = 37.5 + 12.5 =
             // 50 and y = 2 * 37.5 = 75.
             return BezierBy::create(1, BezierPoints{Vec2(100, 0), Vec2(0, 100), Vec2(100, 100)});
         },
         position,
         {{0.5f, {50, 75}}, {1, {100, 0}}}},
        {"BezierBy reversed comes back",
         [](Node* n) { n->setPosition(100, 0); },
         [] {
             // The reverse runs along the same curve backwards, so from (100, 0) it passes (50,
             // 75) again and ends at the origin.
             return BezierBy::create(1, BezierPoints{Vec2(100, 0), Vec2(0, 100), Vec2(100, 100)})->reverse();
         },
         position,
         {{0.5f, {50, 75}}, {1, {0, 0}}}},
        {"BezierTo",
         [](Node* n) { n->setPosition(10, 0); },
         [] {
             // These points are absolute. Less the start at (10, 0) they are the points of the
             // BezierBy row, so the middle is the same one shifted by 10.
             return BezierTo::create(1, BezierPoints{Vec2(110, 0), Vec2(10, 100), Vec2(110, 100)});
         },
         position,
         {{0.5f, {60, 75}}, {1, {110, 0}}}},
        {"FadeTo truncates",
         [](Node* n) { n->setOpacity(0); },
         [] { return FadeTo::create(1, 255); },
         opacity,
         {{0.5f, {127}}, {1, {255}}}},
        {"FadeOut", noSetUp, [] { return FadeOut::create(1); }, opacity, {{0.25f, {191}}, {1, {0}}}},
        {"FadeIn and its reverse come back",
         [](Node* n) { n->setOpacity(80); },
         [] {
             // The reverse is made before the first fade has run, when the 80 of the node cannot
             // be known yet; it has to be found out while the sequence runs. Half way back the
             // value is 255 - 87.5 = 167.5, cut to 167.
             FadeIn* in = FadeIn::create(1);
             return Sequence::create(in, in->reverse(), nullptr);
         },
         opacity,
         {{1, {255}}, {1.5f, {167}}, {2, {80}}}},
        {"TintTo",
         [](Node* n) { n->setColor(Color3B(0, 100, 200)); },
         [] { return TintTo::create(1, Color3B(100, 100, 0)); },
         color,
         {{0.5f, {50, 100, 100}}, {1, {100, 100, 0}}}},
        {"TintBy wraps past 255",
         [](Node* n) { n->setColor(Color3B(200, 10, 10)); },
         [] { return TintBy::create(1, 100, -20, 0); },
         color,
         {{0.5f, {250, 0, 10}}, {1, {44, 246, 10}}}},
        {"TintBy reversed",
         [](Node* n) { n->setColor(Color3B(200, 10, 10)); },
         [] { return TintBy::create(1, 50, 0, 0)->reverse(); },
         color,
         {{1, {150, 10, 10}}}},
        {"Blink hides the first half of each slice and restores",
         noSetUp,
         [] { return Blink::create(3, 3); },
         visible,
         {{0.25f, {0}}, {0.75f, {1}}, {1.25f, {0}}, {3, {1}}}},
        {"Blink of 0 stays hidden until it stops",
         noSetUp,
         [] { return Blink::create(1, 0); },
         visible,
         {{0.5f, {0}}, {1, {1}}}},
        {"ReverseTime of a move starts at its end",
         noSetUp,
         [] { return ReverseTime::create(MoveBy::create(1, Vec2(10, 0))); },
         position,
         {{0, {10, 0}}, {1, {0, 0}}}},
        {"Sequence of 1 s and 3 s",
         noSetUp,
         [] { return Sequence::create(MoveBy::create(1, Vec2(90, 0)), MoveBy::create(3, Vec2(0, 90)), nullptr); },
         position,
         {{0.5f, {45, 0}}, {2, {90, 30}}, {4, {90, 90}}}},
        {"Sequence reversed",
         noSetUp,
         [] {
             // Reversing turns round the order as well as each part: the vertical move runs first,
             // downwards, then the horizontal one to the left.
             return Sequence::create(MoveBy::create(1, Vec2(10, 0)), MoveBy::create(1, Vec2(0, 10)), nullptr)
                 ->reverse();
         },
         position,
         {{1, {0, -10}}, {2, {-10, -10}}}},
        {"Sequence of three actions",
         noSetUp,
         [] {
             // The sample at 1.5 s falls into the delay, where the first move must hold; 2.5 s is
             // half way through the last move.
             return Sequence::create(MoveBy::create(1, Vec2(10, 0)), DelayTime::create(1),
                                     MoveBy::create(1, Vec2(0, 10)), nullptr);
         },
         position,
         {{1.5f, {10, 0}}, {2.5f, {10, 5}}, {3, {10, 10}}}},
        {"Spawn pads the shorter part",
         noSetUp,
         [] { return Spawn::create(MoveBy::create(1, Vec2(100, 0)), RotateBy::create(3, 90), nullptr); },
         [](Node* n) {
             // Reads one value from each part. The move ends after 1 s and must keep x at 100
             // while the rotation goes on at 30 degrees a second, to 60 at 2 s.
             return std::vector<float>{n->getPosition().x, n->getRotation()};
         },
         {{0.5f, {50, 15}}, {2, {100, 60}}, {3, {100, 90}}}},
        {"Repeat moves smoothly across the boundaries",
         noSetUp,
         [] { return Repeat::create(MoveBy::create(1, Vec2(10, 0)), 3); },
         position,
         {{0.5f, {5, 0}}, {1.5f, {15, 0}}, {1.75f, {17.5f, 0}}, {3, {30, 0}}}},
        {"Repeat of a sequence, cloned",
         noSetUp,
         [] {
             // One round takes 2 s, going out and coming back. At 2.5 s the second round is 0.5 s
             // old, so x is 5 again, and at 4 s the node is back at 0. The clone is what runs, so
             // it needs working copies of the nested actions.
             return Repeat::create(
                        Sequence::create(MoveBy::create(1, Vec2(10, 0)), MoveBy::create(1, Vec2(-10, 0)), nullptr), 2)
                 ->clone();
         },
         position,
         {{1, {10, 0}}, {2.5f, {5, 0}}, {3, {10, 0}}, {4, {0, 0}}}},
        {"RepeatForever keeps going",
         noSetUp,
         [] { return RepeatForever::create(MoveBy::create(1, Vec2(10, 0))); },
         position,
         {{0.5f, {5, 0}}, {1.25f, {12.5f, 0}}, {2.5f, {25, 0}}}},
        {"RepeatForever reversed",
         noSetUp,
         [] { return RepeatForever::create(MoveBy::create(1, Vec2(10, 0)))->reverse(); },
         position,
         {{1.5f, {-15, 0}}}},
    };
    return table;
}

class IntervalActionCase : public ::testing::TestWithParam<std::size_t> {};

TEST_P(IntervalActionCase, NodeStateAtChosenTimes)
{
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    SteppedRunner runner;
    c.setUp(runner.node);
    // Created after the runner and the node's set-up; a factory that gives null ends the test
    // here, before the action is run.
    Action* action = c.make();
    ASSERT_NE(action, nullptr);
    runner.run(action);
    for (const Sample& sample : c.samples) {
        runner.advanceTo(sample.time);
        const std::vector<float> actual = c.read(runner.node);
        // Fatal on purpose: the loop below indexes both vectors by the size of the first.
        ASSERT_EQ(actual.size(), sample.expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], sample.expected[i], 1e-3f) << "at " << sample.time << " s, value " << i;
    }
}

// The range comes from the size of the table, so a row that is added or removed needs no change
// here.
INSTANTIATE_TEST_SUITE_P(Table, IntervalActionCase, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // other characters are replaced: "RotateTo 350 to 10 turns +20" ends
                             // in "turns__20". Names must stay unique after this, so two rows must
                             // not differ in punctuation alone.
                             std::string name = cases()[info.param].name;
                             // The cast matters because isalnum() is undefined for negative
                             // values, which a plain char can have.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(IntervalActionTest, ConcurrentMovesAddUpAndOutsideMovesShiftThePath)
{
    SteppedRunner runner;
    runner.run(MoveBy::create(1, Vec2(100, 0)));
    runner.add(MoveBy::create(1, Vec2(0, 50)));
    // No jumps and no height leave a straight move of 10, so the y parts add up to 50 + 10 = 60.
    runner.add(JumpBy::create(1, Vec2(0, 10), 0, 0));
    runner.advanceTo(0.5f);
    // Moves the node from outside half way through. The actions have to go on from where the node
    // is now: x ends at 100 + 1000 = 1100, where a path fixed at the start would pull it back to
    // 100.
    runner.node->setPosition(runner.node->getPosition() + Vec2(1000, 0));
    runner.advanceTo(2);
    EXPECT_NEAR(runner.node->getPosition().x, 1100, 1e-3f);
    EXPECT_NEAR(runner.node->getPosition().y, 60, 1e-3f);
}

TEST(IntervalActionTest, ToActionsHaveNoReverseAndJumpsMustNotBeNegative)
{
    SteppedRunner runner; // drains the pool at the end
    // The targets of these actions are absolute, and reverse() answers null for them, so a caller
    // has to check before it chains the result.
    for (FiniteTimeAction* to :
         std::vector<FiniteTimeAction*>{MoveTo::create(1, Vec2()), RotateTo::create(1, 5), SkewTo::create(1, 1, 1),
                                        ScaleTo::create(1, 2), JumpTo::create(1, Vec2(), 1, 1), FadeTo::create(1, 9),
                                        TintTo::create(1, 1, 2, 3), BezierTo::create(1, BezierPoints{})})
        EXPECT_EQ(to->reverse(), nullptr);
    // A negative count is refused by the factory itself with null, while the table shows that a
    // count of 0 is accepted.
    EXPECT_EQ(JumpBy::create(1, Vec2(), 10, -1), nullptr);
    EXPECT_EQ(JumpTo::create(1, Vec2(), 10, -1), nullptr);
    EXPECT_EQ(Blink::create(1, -1), nullptr);
}

// An ease of a rate a file gives can hand its action a time of no number:
// opacity and colour stay where they start instead of an undefined cast.
TEST(IntervalActionTest, FadesAndTintsAtATimeOfNoNumberStayWhereTheyStart)
{
    SteppedRunner runner; // drains the pool at the end
    runner.node->setOpacity(80);
    runner.node->setColor(Color3B(200, 10, 10));
    for (ActionInterval* action : std::vector<ActionInterval*>{FadeTo::create(1, 255), TintTo::create(1, 0, 0, 0),
                                                               TintBy::create(1, 50, 50, 50)}) {
        // Started and updated by hand, without the runner, so that the chosen progress reaches
        // update() unchanged.
        action->startWithTarget(runner.node);
        action->update(std::nanf(""));
        // Both properties are checked after each action. As neither may change, the three actions
        // start from the same values without a reset between them.
        EXPECT_EQ(runner.node->getOpacity(), 80);
        EXPECT_EQ(runner.node->getColor(), Color3B(200, 10, 10));
    }
}

} // namespace
