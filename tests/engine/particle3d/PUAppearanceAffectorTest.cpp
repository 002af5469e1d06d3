// The affectors that change how particles look: colour over life, scale,
// scale of velocity, texture cells and texture rotation; stepped by hand,
// loaded from a script, and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ParticleFixture.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/particle3d/PUColorAffector.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUScaleAffector.h"
#include "engine/particle3d/PUScaleVelocityAffector.h"
#include "engine/particle3d/PUTextureAnimator.h"
#include "engine/particle3d/PUTextureRotator.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LuaEval.h"
#include "tests/engine/3d/LuaScene3DFixture.h"

using namespace ge;

namespace {

// Checks the affectors at three levels. The first suite builds particles on the stack, calls the
// affector hooks directly through step() and compares the fields with numbers worked out by hand,
// so no emission or drawing gets in the way. The scene suite loads a script with many affectors
// and reads their settings back, then draws single particles and samples pixels near the middle of
// the picture. The last suite goes through Lua keywords. Most tests are tables of rows, each with
// a fresh affector, so that state from one row cannot leak into the next.
constexpr float kTwoPi = 6.2831855f;

// Allows 1e-5 on each channel, because interpolated and multiplied colours carry rounding. The
// text names the row in a failure, and the checks do not stop the test, so one run shows all the
// channels that are off.
void expectColor(const Vec4& got, const Vec4& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

// Makes a straight-line curve where x is the time and y the value: {(0, 0), (1, 10)} gives 5 at
// 0.5. Each caller passes the result straight to an affector's setter, so no test keeps or deletes
// it.
PUDynamicAttribute* curve(std::initializer_list<Vec2> points)
{
    auto* attribute = new PUDynamicAttributeCurved(PUDynamicAttributeCurved::LINEAR);
    for (const Vec2& p : points)
        attribute->addControlPoint(p.x, p.y);
    // Comes after the loop so that it works on the complete set of points.
    attribute->processControlPoints();
    return attribute;
}

// Holds the helpers for driving an affector without a running system. The particles are plain
// objects whose life fields a test sets itself; step() calls the hooks and does not move or age
// them.
class PUAppearanceAffectorTest : public ParticleFixture {
protected:
    // One frame of an affector's hooks over some particles, as the system runs them.
    static void step(PUAffector* affector, std::vector<PUParticle3D*> particles, float dt)
    {
        // The order is fixed: the pre hook once, then each particle, then the post hook once. An
        // affector that keeps a count for the whole frame relies on this bracket, even when there
        // is only one particle.
        affector->preUpdateAffector(dt);
        // True for the first particle of a frame and false for the rest, so an affector can do its
        // once-a-frame work there.
        bool first = true;
        for (PUParticle3D* particle : particles) {
            affector->processParticle(particle, dt, first);
            first = false;
        }
        affector->postUpdateAffector(dt);
    }

    // The cells a particle shows frame by frame.
    static std::vector<int> cells(PUTextureAnimator* animator, PUParticle3D& particle, float dt, int frames)
    {
        // A cell is recorded after each step, so entry 0 is what shows after the first frame, not
        // the cell given at emission. The animator and the particle keep their state between
        // frames, which is why a single call has to cover the whole sequence.
        std::vector<int> shown;
        for (int i = 0; i < frames; ++i) {
            step(animator, {&particle}, dt);
            shown.push_back(particle.textureCoordsCurrent);
        }
        return shown;
    }

    // A technique that has run for the given time, so "since start" inputs read it.
    PUParticleSystem3D* runFor(float seconds)
    {
        // The time passes in one update, after the start. Tests that add an affector to this
        // system use it to give the system an age different from the particle's.
        PUParticleSystem3D* system = technique(0.0f);
        system->startParticleSystem();
        system->forceUpdate(seconds);
        return system;
    }
};

// ---------------------------------------------------------------- colour

TEST_F(PUAppearanceAffectorTest, ColourTableInterpolatesOverLife)
{
    using Entries = std::vector<std::pair<float, Vec4>>;
    // timeFraction is the part of its life a particle has used, from 0 at emission to 1 at expiry.
    // The test sets it directly, and it stays put while the affector is stepped.
    struct Case {
        const char* name;
        Entries entries;
        PUColorAffector::ColorOperation operation;
        float timeFraction;
        Vec4 expected;
    };
    const Vec4 white(1, 1, 1, 1), black(0, 0, 0, 1);
    // Entries are blended in a straight line. At 0.25 between white at 0 and black at 1, each
    // colour channel is 1 - 0.25 = 0.75. Before the first entry the same line is carried on: red
    // falls from 0.5 at time 0.5 to 0 at time 1, so at 0.25 it is 0.75. After the last entry its
    // colour is held instead.
    const Case cases[] = {
        {"between two entries",
         {{0, white}, {1, black}},
         PUColorAffector::CAO_SET,
         0.25f,
         Vec4(0.75f, 0.75f, 0.75f, 1)},
        {"on an entry of three",
         {{0, white}, {0.5f, Vec4(1, 0, 0, 1)}, {1, black}},
         PUColorAffector::CAO_SET,
         0.5f,
         Vec4(1, 0, 0, 1)},
        {"after the last entry",
         {{0, white}, {0.5f, Vec4(0, 1, 0, 0.5f)}},
         PUColorAffector::CAO_SET,
         0.9f,
         Vec4(0, 1, 0, 0.5f)},
        {"before the first entry extrapolates backwards",
         {{0.5f, Vec4(0.5f, 0, 0, 1)}, {1, Vec4(0, 0, 0, 1)}},
         PUColorAffector::CAO_SET,
         0.25f,
         Vec4(0.75f, 0, 0, 1)},
        {"one entry at every time early",
         {{0.3f, Vec4(0.2f, 0.4f, 0.6f, 0.8f)}},
         PUColorAffector::CAO_SET,
         0.0f,
         Vec4(0.2f, 0.4f, 0.6f, 0.8f)},
        {"one entry at every time late",
         {{0.3f, Vec4(0.2f, 0.4f, 0.6f, 0.8f)}},
         PUColorAffector::CAO_SET,
         1.0f,
         Vec4(0.2f, 0.4f, 0.6f, 0.8f)},
        // The emission colour is (1, 0.8, 0.6, 0.4); the current colour is ignored.
        {"multiply tints the emission colour",
         {{0, Vec4(0.5f, 0.5f, 0.5f, 1)}},
         PUColorAffector::CAO_MULTIPLY,
         0.7f,
         Vec4(0.5f, 0.4f, 0.3f, 0.4f)},
        {"an empty table leaves the colour", {}, PUColorAffector::CAO_SET, 0.5f, Vec4(0.1f, 0.2f, 0.3f, 0.4f)},
    };
    for (const Case& c : cases) {
        PUColorAffector* affector = PUColorAffector::create();
        for (const auto& entry : c.entries)
            affector->addColor(entry.first, entry.second);
        affector->setColorOperation(c.operation);
        PUParticle3D particle;
        // The emission and current colours differ in every channel, so a result shows which of
        // them was used. Multiplying (1, 0.8, 0.6, 0.4) by (0.5, 0.5, 0.5, 1) gives (0.5, 0.4,
        // 0.3, 0.4), and the current colour stays only where the table is empty.
        particle.emissionColor = Vec4(1, 0.8f, 0.6f, 0.4f);
        particle.color = Vec4(0.1f, 0.2f, 0.3f, 0.4f);
        particle.timeFraction = c.timeFraction;
        // The same colour however often the frame runs: nothing accumulates.
        for (int i = 0; i < 3; ++i)
            step(affector, {&particle}, 0.1f);
        expectColor(particle.color, c.expected, c.name);
    }
}

TEST_F(PUAppearanceAffectorTest, TimeColourRowsAddEntriesAndOperationWordsAreExact)
{
    struct Case {
        const char* keyword;
        const char* value;
        bool accepted;
        float time;
        Vec4 colour;
    };
    // A row of text needs four or five values: a time, three channels and perhaps an alpha. Three
    // or six are refused outright and add no entry.
    const Case cases[] = {
        {"time_colour", "0.5 1 0.5 0.25 0.75", true, 0.5f, Vec4(1, 0.5f, 0.25f, 0.75f)},
        {"colour_aff_time_colour", "1 0 1 0 1", true, 1.0f, Vec4(0, 1, 0, 1)},
        // Four values: time and three channels, and the alpha is 0.
        {"time_colour", "0.25 1 1 1", true, 0.25f, Vec4(1, 1, 1, 0)},
        // A part that is not a number counts as 0.
        {"time_colour", "0.75 red 1 1 1", true, 0.75f, Vec4(0, 1, 1, 1)},
        {"time_colour", "0.1 1 1", false, 0, Vec4()},
        {"time_colour", "0.1 1 1 1 1 1", false, 0, Vec4()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.value);
        PUColorAffector* affector = PUColorAffector::create();
        EXPECT_EQ(affector->setProperty(c.keyword, c.value), c.accepted);
        // This has to be an ASSERT, as the checks below read the first entry and an empty table
        // has none.
        ASSERT_EQ(affector->getTimeAndColor().size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_FLOAT_EQ(affector->getTimeAndColor().begin()->first, c.time);
            expectColor(affector->getTimeAndColor().begin()->second, c.colour, c.value);
        }
    }

    PUColorAffector* affector = PUColorAffector::create();
    // An entry at an existing time replaces its colour.
    EXPECT_TRUE(affector->setProperty("time_colour", "0.5 1 0 0 1"));
    // The time is the key of the table, so the same 0.5 finds the red entry and overwrites it with
    // blue. The size stays 1, where a plain list would have grown to 2.
    EXPECT_TRUE(affector->setProperty("time_colour", "0.5 0 0 1 1"));
    ASSERT_EQ(affector->getTimeAndColor().size(), 1u);
    expectColor(affector->getTimeAndColor().at(0.5f), Vec4(0, 0, 1, 1), "replaced");
    // A time that is not a number would break the table's order: ignored.
    affector->addColor(std::nanf(""), Vec4(1, 1, 1, 1));
    EXPECT_EQ(affector->getTimeAndColor().size(), 1u);
    // An entry without alpha makes a particle fully transparent under "set".
    EXPECT_TRUE(affector->setProperty("time_colour", "0 1 1 1"));
    PUParticle3D particle;
    // The new particle is at the start of its life, so it takes the entry at 0 alone; the one at
    // 0.5, with alpha 1, has no share in it yet.
    step(affector, {&particle}, 0.1f);
    EXPECT_FLOAT_EQ(particle.color.w, 0.0f);

    // A new affector starts with set. Operation words are matched letter for letter, so "Set" is
    // refused, and a refused word leaves the operation at multiply.
    EXPECT_EQ(affector->getProperty("colour_operation").word, "set");
    EXPECT_TRUE(affector->setProperty("colour_operation", "multiply"));
    EXPECT_EQ(affector->getColorOperation(), PUColorAffector::CAO_MULTIPLY);
    EXPECT_FALSE(affector->setProperty("colour_operation", "Set"));
    EXPECT_FALSE(affector->setProperty("colour_operation", "add"));
    EXPECT_EQ(affector->getColorOperation(), PUColorAffector::CAO_MULTIPLY);
}

// ---------------------------------------------------------------- scale

TEST_F(PUAppearanceAffectorTest, ScaleGrowsEachAxisWithinItsBounds)
{
    // The setup is a function because the affector exists only once the loop makes it, and because
    // each row needs new attribute objects to hand over.
    struct Case {
        const char* name;
        std::function<void(PUScaleAffector*)> setUp;
        float timeFraction;
        std::vector<Vec3> sizes; // width, height, depth after each 0.1 s frame
    };
    const Case cases[] = {
        // The width shrinks by 10 x 0.1 x 2 a frame from 5 until it would reach 0, then keeps 1.
        {"x only, shrinking to its last positive width",
         [](PUScaleAffector* a) {
             a->setDynScaleX(new PUDynamicAttributeFixed(-10));
             a->notifyRescaled(Vec3(2, 1, 1));
         },
         0.0f,
         {Vec3(3, 2, 3), Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3(1, 2, 3)}},
        {"each axis by its own rate",
         [](PUScaleAffector* a) {
             a->setDynScaleY(new PUDynamicAttributeFixed(10));
             // A rate of 10 over 0.1 s adds 1 to the height each frame. The depth goes from 3 to 2
             // to 1; the third step would bring it to 0, so it stays at 1.
             a->setDynScaleZ(new PUDynamicAttributeFixed(-10));
         },
         0.0f,
         {Vec3(5, 3, 2), Vec3(5, 4, 1), Vec3(5, 5, 1)}},
        {"xyz with the affector scale per axis",
         [](PUScaleAffector* a) {
             a->setDynScaleXYZ(new PUDynamicAttributeFixed(10));
             // The change on each axis is multiplied by that axis's scale: the steps are 1, 2 and
             // 3, taking (5, 2, 3) to (6, 4, 6) and then (7, 6, 9).
             a->notifyRescaled(Vec3(1, 2, 3));
         },
         0.0f,
         {Vec3(6, 4, 6), Vec3(7, 6, 9)}},
        // xyz wins over the single axes when both are set.
        {"xyz shrinking keeps each last size",
         [](PUScaleAffector* a) {
             // Each frame takes off 2. The height of 2 would reach 0 at once and so never changes,
             // while the width goes 5, 3, 1 and the depth 3, 1. The limit acts on each axis alone:
             // one that is stuck does not hold back the others.
             a->setDynScaleXYZ(new PUDynamicAttributeFixed(-20));
             // Would add 10 to the width every frame if it counted, so the expected widths of 3
             // and 1 show that it is passed over.
             a->setDynScaleX(new PUDynamicAttributeFixed(100));
         },
         0.0f,
         {Vec3(3, 2, 1), Vec3(1, 2, 1), Vec3(1, 2, 1)}},
        // Fading with life (specialisation 2): half the growth at half the life...
        {"xyz fading with life, half way",
         [](PUScaleAffector* a) {
             a->setDynScaleXYZ(new PUDynamicAttributeFixed(10));
             // The growth of 10 x 0.1 is multiplied by what is left of the life: 1 x (1 - 0.5) =
             // 0.5 on each side.
             a->setAffectSpecialisation(PUAffector::AFSP_TTL_DECREASE);
         },
         0.5f,
         {Vec3(5.5f, 2.5f, 3.5f)}},
        // ...and none at expiry.
        {"xyz fading with life, at expiry",
         [](PUScaleAffector* a) {
             a->setDynScaleXYZ(new PUDynamicAttributeFixed(10));
             a->setAffectSpecialisation(PUAffector::AFSP_TTL_DECREASE);
         },
         1.0f,
         {Vec3(5, 2, 3)}},
        // The rate follows the particle's life: 0 at emission, 10 at its end.
        {"a curve over the particle's life",
         [](PUScaleAffector* a) {
             // At half its life the curve gives 5, and 5 x 0.1 adds 0.5 to the width.
             a->setDynScaleX(curve({Vec2(0, 0), Vec2(1, 10)}));
         },
         0.5f,
         {Vec3(5.5f, 2, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PUScaleAffector* affector = PUScaleAffector::create();
        c.setUp(affector);
        PUParticle3D particle;
        // Three different starting sizes, so a change that lands on the wrong axis cannot go
        // unnoticed.
        particle.width = 5;
        particle.height = 2;
        particle.depth = 3;
        particle.timeFraction = c.timeFraction;
        // The same particle goes through all the frames, so each expected size builds on the one
        // before it.
        for (const Vec3& size : c.sizes) {
            step(affector, {&particle}, 0.1f);
            EXPECT_NEAR(particle.width, size.x, 1e-4f);
            EXPECT_NEAR(particle.height, size.y, 1e-4f);
            EXPECT_NEAR(particle.depth, size.z, 1e-4f);
        }
        // Holds in every row, also in the one at expiry where the size does not change: the
        // affector marks the particle as having its own dimensions whatever the growth is.
        EXPECT_TRUE(particle.ownDimensions);
    }
}

TEST_F(PUAppearanceAffectorTest, SinceStartSystemReadsTheSystemsTimeInsteadOfTheParticles)
{
    // Puts the system at time 1, the end of both curves, while the particles below are at time 0,
    // the start. The two clocks therefore give rates of 10 and 0, which cannot be confused.
    PUParticleSystem3D* system = runFor(1.0f);
    PUScaleAffector* scale = PUScaleAffector::create();
    PUScaleVelocityAffector* velocity = PUScaleVelocityAffector::create();
    // Rate 0 at time 0, 10 at time 1: the particle is young, the system is not.
    scale->setDynScaleX(curve({Vec2(0, 0), Vec2(1, 10)}));
    velocity->setDynScaleVelocity(curve({Vec2(0, 0), Vec2(1, 10)}));
    // The affectors are added to the system because the system's time is what they have to read in
    // the second pass. The tests that use only the particle's own life leave them on their own.
    system->addAffector(scale);
    system->addAffector(velocity);
    // Both passes use the same affectors, so switching the flag is the only change between them,
    // and each pass starts with a new particle.
    for (bool sinceStart : {false, true}) {
        SCOPED_TRACE(sinceStart);
        scale->setSinceStartSystem(sinceStart);
        velocity->setSinceStartSystem(sinceStart);
        PUParticle3D particle;
        particle.timeFraction = 0.0f;
        particle.direction = Vec3(0, 2, 0);
        step(scale, {&particle}, 0.1f);
        step(velocity, {&particle}, 0.1f);
        // With the system's time the rate is 10, and 10 x 0.1 adds 1: the width goes from 1 to 2
        // and the speed from 2 to 3. With the particle's own time the rate is 0 and neither moves.
        EXPECT_FLOAT_EQ(particle.width, sinceStart ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(particle.direction.y, sinceStart ? 3.0f : 2.0f);
    }
}

// ---------------------------------------------------------------- scale velocity

TEST_F(PUAppearanceAffectorTest, ScaleVelocityChangesSpeedAlongTheDirection)
{
    // The rate is a change of speed per second, added along the direction the particle already
    // has. The direction vector carries the speed as its length, so slowing down shortens it and
    // going past zero turns it around.
    struct Case {
        const char* name;
        float rate;
        bool stopAtFlip;
        Vec3 direction;
        std::vector<Vec3> expected; // after each 0.1 s frame
    };
    const Case cases[] = {
        // Length 5: each frame adds 0.1 x 10 along (0.6, 0.8, 0).
        {"speeding up along the direction", 10, false, Vec3(3, 4, 0), {Vec3(3.6f, 4.8f, 0), Vec3(4.2f, 5.6f, 0)}},
        // Slowing by 4 a second from speed 1: 0.6, 0.2, then a step would turn it around.
        {"stop at flip holds the last direction",
         -4,
         true,
         Vec3(0, -1, 0),
         {Vec3(0, -0.6f, 0), Vec3(0, -0.2f, 0), Vec3(0, -0.2f, 0), Vec3(0, -0.2f, 0)}},
        {"without stop at flip it turns around",
         -4,
         false,
         Vec3(0, -1, 0),
         {Vec3(0, -0.6f, 0), Vec3(0, -0.2f, 0), Vec3(0, 0.2f, 0)}},
        // A particle at rest has no direction to scale: it stays at rest, no NaN.
        {"a zero direction stays zero", 10, false, Vec3(0, 0, 0), {Vec3(0, 0, 0), Vec3(0, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PUScaleVelocityAffector* affector = PUScaleVelocityAffector::create();
        affector->setDynScaleVelocity(new PUDynamicAttributeFixed(c.rate));
        affector->setStopAtFlip(c.stopAtFlip);
        PUParticle3D particle;
        particle.direction = c.direction;
        // Each frame starts from the direction the last one left. In the stop-at-flip row the last
        // two frames both expect -0.2, so the hold has to last and not only delay the turn by one
        // frame.
        for (const Vec3& want : c.expected) {
            step(affector, {&particle}, 0.1f);
            EXPECT_NEAR(particle.direction.x, want.x, 1e-5f);
            EXPECT_NEAR(particle.direction.y, want.y, 1e-5f);
            EXPECT_NEAR(particle.direction.z, want.z, 1e-5f);
        }
    }
}

// ---------------------------------------------------------------- texture animator

TEST_F(PUAppearanceAffectorTest, TextureAnimatorStepsThroughItsCells)
{
    // The two ways of timing need different inputs: a shared step comes from the animator, while a
    // particle's own step is worked out from ttl and the number of cells. The first cell is also
    // the one expected right after emission.
    struct Case {
        const char* name;
        PUTextureAnimator::TextureAnimationType type;
        unsigned short first, last;
        float sharedStep; // 0: each particle's own step
        float ttl, dt;
        int frames;
        std::vector<int> expected;
    };
    // The rows that change cells use steps and frames that binary floats hold exactly, so the sums
    // do not drift. A frame that lands exactly on the step still shows the old cell and the change
    // comes on the frame after: with 1/16 s frames and a 1/8 s step, frames one and two show cell
    // 0 and frame three shows cell 1.
    const Case cases[] = {
        // A shared 1/8 s step over 1/16 s frames: a new cell every second frame.
        {"loop on a shared step",
         PUTextureAnimator::TAT_LOOP,
         0,
         3,
         0.125f,
         10,
         0.0625f,
         14,
         {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2}},
        {"up and down on a shared step",
         PUTextureAnimator::TAT_UP_DOWN,
         0,
         3,
         0.125f,
         10,
         0.0625f,
         18,
         {0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 1, 1, 0, 0, 1, 1, 2, 2}},
        // Time to live 2 over four cells: a step of 0.5 s, four 0.125 s frames.
        {"loop on the particle's own step",
         PUTextureAnimator::TAT_LOOP,
         0,
         3,
         0,
         2,
         0.125f,
         17,
         {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0}},
        // Up and down over cells 4..6 and time to live 5: 5 / (2 x 2 + 1) = 1 s.
        {"up and down on the particle's own step", PUTextureAnimator::TAT_UP_DOWN, 4, 6, 0, 5, 0.25f, 21, {4, 4, 4, 4,
                                                                                                           5, 5, 5, 5,
                                                                                                           6, 6, 6, 6,
                                                                                                           5, 5, 5, 5,
                                                                                                           4, 4, 4, 4,
                                                                                                           5}},
        // One cell has nowhere to go: up and down stays on it, even at cell 0.
        {"up and down on a single cell", PUTextureAnimator::TAT_UP_DOWN, 0, 0, 0.1f, 10, 0.15f, 4, {0, 0, 0, 0}},
        {"loop on a single cell", PUTextureAnimator::TAT_LOOP, 7, 7, 0.1f, 10, 0.15f, 3, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PUTextureAnimator* animator = PUTextureAnimator::create();
        // Without this the first cell would be drawn at random from the range and the sequence
        // could not be written down.
        animator->setStartRandom(false);
        animator->setTextureAnimationType(c.type);
        animator->setTextureCoordsStart(c.first);
        animator->setTextureCoordsEnd(c.last);
        // The setter is called only for rows that have a shared step, because calling it also
        // marks the step as set, and the animator would then stop using the particle's own step.
        if (c.sharedStep > 0)
            animator->setAnimationTimeStep(c.sharedStep);
        PUParticle3D particle;
        particle.timeToLive = particle.totalTimeToLive = c.ttl;
        // A particle back from the pool, still carrying its last life's timing.
        particle.textureAnimationTimeStepCount = 0.45f;
        // Left pointing down, an up-and-down row would begin by moving the wrong way. The leftover
        // count of 0.45 s would also make the 0.5 s row change cell on its first 0.125 s frame, so
        // emission has to reset both.
        particle.textureAnimationDirectionUp = false;
        animator->initParticleForEmission(&particle);
        EXPECT_EQ(particle.textureCoordsCurrent, c.first);
        EXPECT_EQ(cells(animator, particle, c.dt, c.frames), c.expected);
    }
}

// The time count for a shared step belongs to the animator and not to a particle. If it grew once
// per particle, the two particles here would not move in step with the frames.
TEST_F(PUAppearanceAffectorTest, ASharedStepMovesEveryParticleInTheSameFrame)
{
    PUTextureAnimator* animator = PUTextureAnimator::create();
    animator->setStartRandom(false);
    animator->setTextureCoordsEnd(9);
    animator->setAnimationTimeStep(0.1f);
    PUParticle3D a, b;
    animator->initParticleForEmission(&a);
    b.textureCoordsCurrent = 5; // emitted earlier
    // Three frames, one move each: the new particle goes from 0 to 3 and the older one from 5 to
    // 8. They keep their distance, because the step is shared but the cell is not.
    for (int i = 0; i < 3; ++i)
        step(animator, {&a, &b}, 0.15f); // each frame's count passes the step once
    EXPECT_EQ(a.textureCoordsCurrent, 3);
    EXPECT_EQ(b.textureCoordsCurrent, 8);
}

TEST_F(PUAppearanceAffectorTest, RandomCellsStayInTheirRangeWithTheLastOneRarer)
{
    PUTextureAnimator* animator = PUTextureAnimator::create();
    animator->setTextureCoordsStart(2);
    animator->setTextureCoordsEnd(5);
    // Indexed directly by the cell number, so it needs room up to 5. The two ASSERTs in the loop
    // end the test before a cell outside the range could be used as an index.
    int counts[8] = {};
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        PUParticle3D particle;
        animator->initParticleForEmission(&particle);
        ASSERT_GE(particle.textureCoordsCurrent, 2);
        ASSERT_LE(particle.textureCoordsCurrent, 5);
        ++counts[particle.textureCoordsCurrent];
    }
    // The expected shares belong to a draw over a span of 3.999, from 2 up to 5.999, cut down to a
    // whole number: cells 2 to 4 take 1 of the span each and cell 5 the remaining 0.999. With
    // 40000 draws a share of about a quarter has a standard error near 0.002, so 0.01 leaves ample
    // room for chance.
    for (int cell = 2; cell <= 5; ++cell)
        EXPECT_NEAR(counts[cell] / static_cast<double>(draws), cell == 5 ? 0.999 / 3.999 : 1 / 3.999, 0.01) << cell;

    // Random animation: each particle's own step is its whole life, and every
    // new cell is a fresh draw from the range.
    animator->setTextureAnimationType(PUTextureAnimator::TAT_RANDOM);
    PUParticle3D particle;
    particle.timeToLive = 3;
    animator->initParticleForEmission(&particle);
    EXPECT_FLOAT_EQ(particle.textureAnimationTimeStep, 3.0f);
    // Setting a shared step replaces the 3 s one. At 0.01 s against frames of 0.02 s, every step
    // call is past it, so the loop below draws a new cell each time.
    animator->setAnimationTimeStep(0.01f);
    for (int i = 0; i < 50; ++i) {
        step(animator, {&particle}, 0.02f);
        EXPECT_GE(particle.textureCoordsCurrent, 2);
        EXPECT_LE(particle.textureCoordsCurrent, 5);
    }

    // The topmost 16-bit cell: the draw's fraction past it stays on it.
    animator->setTextureCoordsStart(65535);
    // With both ends at the largest 16-bit value only one cell is possible. A fraction of 0.999 on
    // top is rounded up to 65536 in single precision, one more than 16 bits can hold, so the draw
    // has to be kept at 65535.
    animator->setTextureCoordsEnd(65535);
    for (int i = 0; i < 100; ++i) {
        animator->initParticleForEmission(&particle);
        ASSERT_EQ(particle.textureCoordsCurrent, 65535);
    }
}

TEST_F(PUAppearanceAffectorTest, TextureAnimatorRowsKeepSixteenBitsAndExactWords)
{
    PUTextureAnimator* animator = PUTextureAnimator::create();
    // A new animator has no shared step, so each particle uses its own. Setting time_step switches
    // that over, and time_step_animation reads the same value.
    EXPECT_FALSE(animator->isAnimationTimeStepSet());
    EXPECT_TRUE(animator->setProperty("time_step", 0.25f));
    EXPECT_TRUE(animator->isAnimationTimeStepSet());
    EXPECT_FLOAT_EQ(animator->getProperty("time_step_animation").real, 0.25f);

    struct Case {
        const char* keyword;
        unsigned int value;
        unsigned short stored;
    };
    // Values beyond 16 bits are accepted, and only the low 16 bits are kept: 70000 - 65536 = 4464,
    // and 65536 itself becomes 0. Each end of the range has two keywords.
    const Case cases[] = {
        {"texture_coords_start", 70000u, 4464},
        {"start_texture_coords_range", 65535u, 65535},
        {"texture_coords_end", 65536u, 0},
        {"end_texture_coords_range", 12u, 12},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(animator->setProperty(c.keyword, c.value)) << c.keyword;
        EXPECT_EQ(animator->getProperty(c.keyword).count, c.stored) << c.keyword;
    }

    EXPECT_TRUE(animator->setProperty("texture_animation_type", "up_down"));
    // The word differs from a valid one only by its capital, and is refused. The type stays at
    // up_down, as the next two checks read from the getter and from the keyword.
    EXPECT_FALSE(animator->setProperty("texture_animation_type", "Loop"));
    EXPECT_EQ(animator->getTextureAnimationType(), PUTextureAnimator::TAT_UP_DOWN);
    EXPECT_EQ(animator->getProperty("texture_animation_type").word, "up_down");
    EXPECT_TRUE(animator->setProperty("texture_start_random", false));
    EXPECT_FALSE(animator->isStartRandom());
}

// ---------------------------------------------------------------- texture rotator

TEST_F(PUAppearanceAffectorTest, TextureRotatorTurnsAndWrapsOnlyUpwards)
{
    struct Case {
        const char* name;
        float speed;
        float expected; // after ten 0.1 s frames
    };
    // The angle is in radians, and ten frames of 0.1 s make one second, so it ends at the speed
    // itself unless it wraps. 10 is past one full turn and loses 6.2831855 to become about 3.717.
    // 3 is less than a turn, and -10 is kept although it is more than a turn the other way.
    const Case cases[] = {
        {"10 a second wraps once", 10, 10 - kTwoPi},
        {"a negative speed runs below zero without wrapping", -10, -10},
        {"a slow speed does not wrap", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PUTextureRotator* rotator = PUTextureRotator::create();
        rotator->setRotationSpeed(new PUDynamicAttributeFixed(c.speed));
        PUParticle3D particle;
        // No start angle has been set, so emission has to leave the rotation at 0; the ten frames
        // then add up from there.
        rotator->initParticleForEmission(&particle);
        EXPECT_FLOAT_EQ(particle.zRotation, 0.0f);
        for (int i = 0; i < 10; ++i)
            step(rotator, {&particle}, 0.1f);
        EXPECT_NEAR(particle.zRotation, c.expected, 1e-4f);
    }
}

TEST_F(PUAppearanceAffectorTest, OwnRotationSpeedIsTheOneGivenAtEmission)
{
    // The system is 2 s old, and the start angle curve runs from 0 at 0 s to 2 at 4 s, so it gives
    // 1. Read from the new particle's life instead it would give 0, so the first check in the loop
    // tells the two clocks apart.
    PUParticleSystem3D* system = runFor(2.0f);
    PUTextureRotator* rotator = PUTextureRotator::create();
    system->addAffector(rotator);
    // The start angle follows the system's time (2 s here), the speed the particle's life.
    rotator->setRotation(curve({Vec2(0, 0), Vec2(4, 2)}));
    rotator->setRotationSpeed(curve({Vec2(0, 1), Vec2(1, 5)}));
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        rotator->setUseOwnRotationSpeed(own);
        PUParticle3D particle;
        rotator->initParticleForEmission(&particle);
        EXPECT_FLOAT_EQ(particle.zRotation, 1.0f);
        EXPECT_FLOAT_EQ(particle.zRotationSpeed, 1.0f);
        // Changes what the speed curve gives from 1 to 3 after emission. With its own speed the
        // particle keeps the 1 it was given and ends at 1 + 1 x 0.5 = 1.5; without it the curve is
        // read again, giving 1 + 3 x 0.5 = 2.5.
        particle.timeFraction = 0.5f; // speed 3 now
        step(rotator, {&particle}, 0.5f);
        EXPECT_FLOAT_EQ(particle.zRotation, own ? 1.5f : 2.5f);
    }
}

// ---------------------------------------------------------------- copies

TEST_F(PUAppearanceAffectorTest, ClonesKeepEverySettingAndOwnTheirAttributes)
{
    // clone() returns the base type, so each copy is cast back to the kind it was made from. The
    // originals are given settings a new object does not have, so that a setting the copy dropped
    // would show as a default.
    PUColorAffector* colour = PUColorAffector::create();
    colour->addColor(0.2f, Vec4(1, 0, 0, 1));
    colour->addColor(0.8f, Vec4(0, 0, 1, 1));
    colour->setColorOperation(PUColorAffector::CAO_MULTIPLY);
    auto* colourCopy = static_cast<PUColorAffector*>(colour->clone());
    EXPECT_EQ(colourCopy->getTimeAndColor(), colour->getTimeAndColor());
    EXPECT_EQ(colourCopy->getColorOperation(), PUColorAffector::CAO_MULTIPLY);

    // A copy keeps which axes are on: only y here.
    PUScaleAffector* scale = PUScaleAffector::create();
    scale->setDynScaleY(new PUDynamicAttributeFixed(4));
    scale->setSinceStartSystem(true);
    auto* scaleCopy = static_cast<PUScaleAffector*>(scale->clone());
    EXPECT_FALSE(scaleCopy->isDynScaleXSet());
    EXPECT_TRUE(scaleCopy->isDynScaleYSet());
    EXPECT_FALSE(scaleCopy->isDynScaleZSet());
    EXPECT_FALSE(scaleCopy->isDynScaleXYZSet());
    EXPECT_TRUE(scaleCopy->isSinceStartSystem());
    // Different addresses show that the copy has an attribute object of its own and does not share
    // the original's, so replacing it on one affector cannot disturb the other. The value check
    // after it shows that the content came along.
    EXPECT_NE(scaleCopy->getDynScaleY(), scale->getDynScaleY());
    EXPECT_FLOAT_EQ(scaleCopy->getDynScaleY()->getValue(0), 4.0f);
    PUParticle3D particle;
    // Runs the copy and does not only read it: a rate of 4 over 0.5 s adds 2 to the height, 1 to
    // 3, while the width stays at 1 because x was never set.
    step(scaleCopy, {&particle}, 0.5f);
    EXPECT_FLOAT_EQ(particle.width, 1.0f);
    EXPECT_FLOAT_EQ(particle.height, 3.0f);

    PUScaleVelocityAffector* velocity = PUScaleVelocityAffector::create();
    velocity->setDynScaleVelocity(new PUDynamicAttributeFixed(-2));
    velocity->setStopAtFlip(true);
    velocity->setSinceStartSystem(true);
    auto* velocityCopy = static_cast<PUScaleVelocityAffector*>(velocity->clone());
    EXPECT_NE(velocityCopy->getDynScaleVelocity(), velocity->getDynScaleVelocity());
    EXPECT_FLOAT_EQ(velocityCopy->getDynScaleVelocity()->getValue(0), -2.0f);
    EXPECT_TRUE(velocityCopy->isStopAtFlip());
    EXPECT_TRUE(velocityCopy->isSinceStartSystem());

    PUTextureAnimator* animator = PUTextureAnimator::create();
    // A new animator loops, starts on a random cell and has no shared step. Each of these is
    // changed here, and the flag for the step is checked apart from its value, since the flag
    // decides which step is used.
    animator->setAnimationTimeStep(0.3f);
    animator->setTextureAnimationType(PUTextureAnimator::TAT_RANDOM);
    animator->setTextureCoordsStart(3);
    animator->setTextureCoordsEnd(8);
    animator->setStartRandom(false);
    auto* animatorCopy = static_cast<PUTextureAnimator*>(animator->clone());
    EXPECT_FLOAT_EQ(animatorCopy->getAnimationTimeStep(), 0.3f);
    EXPECT_TRUE(animatorCopy->isAnimationTimeStepSet());
    EXPECT_EQ(animatorCopy->getTextureAnimationType(), PUTextureAnimator::TAT_RANDOM);
    EXPECT_EQ(animatorCopy->getTextureCoordsStart(), 3);
    EXPECT_EQ(animatorCopy->getTextureCoordsEnd(), 8);
    EXPECT_FALSE(animatorCopy->isStartRandom());

    PUTextureRotator* rotator = PUTextureRotator::create();
    rotator->setUseOwnRotationSpeed(true);
    rotator->setRotation(new PUDynamicAttributeFixed(0.5f));
    rotator->setRotationSpeed(new PUDynamicAttributeFixed(-1));
    auto* rotatorCopy = static_cast<PUTextureRotator*>(rotator->clone());
    EXPECT_TRUE(rotatorCopy->isUseOwnRotationSpeed());
    EXPECT_NE(rotatorCopy->getRotation(), rotator->getRotation());
    EXPECT_FLOAT_EQ(rotatorCopy->getRotation()->getValue(0), 0.5f);
    EXPECT_FLOAT_EQ(rotatorCopy->getRotationSpeed()->getValue(0), -1.0f);
}

TEST_F(PUAppearanceAffectorTest, EveryTypeWordMakesItsKind)
{
    // The factory returns the base type, so each row brings a cast that succeeds only for its own
    // class. A word wired to the wrong kind gives a null cast and fails, even though an affector
    // was made.
    struct Case {
        const char* type;
        std::function<bool(PUAffector*)> isKind;
    };
    const Case cases[] = {
        {"Colour", [](PUAffector* a) { return dynamic_cast<PUColorAffector*>(a) != nullptr; }},
        {"Scale", [](PUAffector* a) { return dynamic_cast<PUScaleAffector*>(a) != nullptr; }},
        {"ScaleVelocity", [](PUAffector* a) { return dynamic_cast<PUScaleVelocityAffector*>(a) != nullptr; }},
        {"TextureAnimator", [](PUAffector* a) { return dynamic_cast<PUTextureAnimator*>(a) != nullptr; }},
        {"TextureRotator", [](PUAffector* a) { return dynamic_cast<PUTextureRotator*>(a) != nullptr; }},
    };
    for (const Case& c : cases) {
        PUAffector* affector = PUAffectorManager::createAffector(c.type);
        ASSERT_NE(affector, nullptr) << c.type;
        EXPECT_TRUE(c.isKind(affector)) << c.type;
    }
    // Only the spelling Colour is a type word; any other word gives null and not some default
    // kind.
    EXPECT_EQ(PUAffectorManager::createAffector("Color"), nullptr);
}

// ---------------------------------------------------------------- loaded and drawn

std::string dataFolder()
{
    // The environment variable names the data folder when the tests run from elsewhere; without it
    // the path is relative to the working directory.
    const char* data = std::getenv("GE_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/particle3d";
}

// A scene in which random draws repeat from run to run, so that loaded random attributes and
// emission give the same particles every time.
class PUAppearanceSceneTest : public Scene3DFixture {
protected:
    void SetUp() override
    {
        Scene3DFixture::SetUp();
        // Both generators are seeded, C's rand and the engine's own, since seeding one does not
        // affect the other. It happens after the base setup, so draws made there cannot shift the
        // sequence.
        std::srand(5);
        getRandomEngine().seed(5);
    }
};

// A loaded system holds its techniques as child nodes, and the affectors sit on those. Children of
// other types are skipped, and the result is null when there is no technique, so the caller has to
// check it.
PUParticleSystem3D* firstTechnique(PUParticleSystem3D* system)
{
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
            return technique;
    return nullptr;
}

// Finds an affector by the name the script gave it and casts it to the wanted kind. A missing name
// and a wrong kind both end as null and are reported with the name. The function returns a value,
// so it cannot use a fatal ASSERT; callers do that themselves before using the pointer.
template <class T>
T* affectorNamed(PUParticleSystem3D* technique, const char* name)
{
    auto* affector = dynamic_cast<T*>(technique->getAffector(name));
    EXPECT_NE(affector, nullptr) << name;
    return affector;
}

TEST_F(PUAppearanceSceneTest, ScriptSetsEveryKeyword)
{
    const std::string path = dataFolder() + "/appearance.pu";
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    // Also hands the script's text over as a starting input for fuzzing under the name pu-script,
    // so this file serves both purposes.
    test::keepAsFuzzSeed("pu-script", text.str());
    PUParticleSystem3D* system = PUParticleSystem3D::create(path);
    ASSERT_NE(system, nullptr);
    add3D(system);
    PUParticleSystem3D* looks = firstTechnique(system);
    ASSERT_NE(looks, nullptr);

    auto* tint = affectorNamed<PUColorAffector>(looks, "tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->getAffectorType(), "Colour");
    const PUColorAffector::ColorMap colours = {
        {0.0f, Vec4(1, 1, 1, 1)}, {0.5f, Vec4(1, 0.5f, 0, 0)}, {1.0f, Vec4(0, 0, 1, 0.25f)}};
    // An exact comparison of all times and colours. It can be exact because 0.25, 0.5 and 1 have
    // no rounding error in a float.
    EXPECT_EQ(tint->getTimeAndColor(), colours);
    EXPECT_EQ(tint->getColorOperation(), PUColorAffector::CAO_MULTIPLY);

    auto* grow = affectorNamed<PUScaleAffector>(looks, "grow");
    ASSERT_NE(grow, nullptr);
    // The script sets the common scale and the single axes together, and all four count as set.
    // While running, the common one wins, but the others are still stored and can be read.
    EXPECT_TRUE(grow->isDynScaleXYZSet());
    EXPECT_TRUE(grow->isDynScaleXSet());
    EXPECT_TRUE(grow->isDynScaleYSet());
    EXPECT_TRUE(grow->isDynScaleZSet());
    EXPECT_FLOAT_EQ(grow->getDynScaleXYZ()->getValue(0), 2.0f);
    EXPECT_FLOAT_EQ(grow->getDynScaleX()->getValue(0), -1.0f);
    ASSERT_EQ(grow->getDynScaleY()->getType(), PUDynamicAttribute::CURVED);
    EXPECT_FLOAT_EQ(grow->getDynScaleY()->getValue(0.25f), 3.0f);
    EXPECT_FLOAT_EQ(grow->getDynScaleZ()->getValue(0), 3.0f);
    EXPECT_TRUE(grow->isSinceStartSystem());

    auto* brake = affectorNamed<PUScaleVelocityAffector>(looks, "brake");
    ASSERT_NE(brake, nullptr);
    // Checked before the cast below, because a static_cast to the random kind is valid only if the
    // object really is one.
    ASSERT_EQ(brake->getDynScaleVelocity()->getType(), PUDynamicAttribute::RANDOM);
    auto* random = static_cast<PUDynamicAttributeRandom*>(brake->getDynScaleVelocity());
    EXPECT_FLOAT_EQ(random->getMin(), -2.0f);
    EXPECT_FLOAT_EQ(random->getMax(), -1.0f);
    EXPECT_TRUE(brake->isSinceStartSystem());
    EXPECT_TRUE(brake->isStopAtFlip());
    auto* push = affectorNamed<PUScaleVelocityAffector>(looks, "push");
    ASSERT_NE(push, nullptr);
    EXPECT_FLOAT_EQ(push->getDynScaleVelocity()->getValue(0), 2.5f); // the second value replaces the first
    EXPECT_FALSE(push->isSinceStartSystem()); // "yes" is not "true"
    EXPECT_FALSE(push->isStopAtFlip());

    auto* cells = affectorNamed<PUTextureAnimator>(looks, "cells");
    ASSERT_NE(cells, nullptr);
    EXPECT_FLOAT_EQ(cells->getAnimationTimeStep(), 0.25f);
    EXPECT_TRUE(cells->isAnimationTimeStepSet());
    EXPECT_EQ(cells->getTextureCoordsStart(), 2);
    EXPECT_EQ(cells->getTextureCoordsEnd(), 4464);
    EXPECT_EQ(cells->getTextureAnimationType(), PUTextureAnimator::TAT_UP_DOWN);
    EXPECT_FALSE(cells->isStartRandom());
    auto* synonyms = affectorNamed<PUTextureAnimator>(looks, "synonyms");
    ASSERT_NE(synonyms, nullptr);
    EXPECT_FLOAT_EQ(synonyms->getAnimationTimeStep(), 0.5f);
    EXPECT_EQ(synonyms->getTextureCoordsStart(), 1);
    EXPECT_EQ(synonyms->getTextureCoordsEnd(), 3);
    EXPECT_EQ(synonyms->getTextureAnimationType(), PUTextureAnimator::TAT_RANDOM); // "Loop" left it
    EXPECT_TRUE(synonyms->isStartRandom());

    auto* spin = affectorNamed<PUTextureRotator>(looks, "spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->isUseOwnRotationSpeed());
    EXPECT_EQ(spin->getRotationSpeed()->getType(), PUDynamicAttribute::OSCILLATE);
    EXPECT_FLOAT_EQ(spin->getRotationSpeed()->getValue(0.3f), 2.0f);
    EXPECT_FLOAT_EQ(spin->getRotation()->getValue(0), 0.5f);
    auto* spin2 = affectorNamed<PUTextureRotator>(looks, "spin2");
    ASSERT_NE(spin2, nullptr);
    EXPECT_FALSE(spin2->isUseOwnRotationSpeed());
    EXPECT_FLOAT_EQ(spin2->getRotationSpeed()->getValue(0), -3.0f);
    EXPECT_EQ(spin2->getRotation()->getType(), PUDynamicAttribute::RANDOM);
    EXPECT_FLOAT_EQ(spin2->getRotation()->getValue(0), 1.0f);

    // The loaded system runs with all of them at once.
    system->startParticleSystem();
    // Twenty updates of 0.05 s make one second. The technique is stepped directly, although it was
    // the parent system that was started.
    for (int i = 0; i < 20; ++i)
        looks->forceUpdate(0.05f);
    EXPECT_GT(looks->getAliveParticleCount(), 0);
    for (Particle3D* data : looks->getParticlePool().getActiveDataList()) {
        auto* particle = static_cast<PUParticle3D*>(data);
        // Several affectors change the direction here, and dividing by the length of a zero
        // direction would give NaN, which then spreads into every later frame.
        EXPECT_TRUE(std::isfinite(particle->direction.y));
        // Two animators work on each particle, with ranges ending at 4464 and 3, so the larger end
        // is the limit that holds for both.
        EXPECT_LE(particle->textureCoordsCurrent, 4464);
    }
}

TEST_F(PUAppearanceSceneTest, ColourAffectorRecoloursDrawnQuads)
{
    PUParticleSystem3D* technique = add3D(PUParticleSystem3D::create());
    PUPointEmitter* emitter = PUPointEmitter::create();
    // With a rate of 0 the system emits nothing by itself; the one particle comes from
    // forceEmission. With no velocity either, it stays where it was born and covers the pixel read
    // below.
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(0));
    emitter->setDynAngle(new PUDynamicAttributeFixed(0));
    emitter->setDynVelocity(new PUDynamicAttributeFixed(0));
    emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(20));
    emitter->setDynTotalTimeToLive(new PUDynamicAttributeFixed(1));
    // Red at emission, while the table has no red at all, so any red in the first picture would
    // mean the table was not replacing the colour.
    emitter->setParticleColor(Vec4(1, 0, 0, 1));
    technique->addEmitter(emitter);
    technique->setRender(PUParticle3DQuadRender::create());
    // Green at birth to blue at death, replacing the red emission colour.
    PUColorAffector* colour = PUColorAffector::create();
    colour->addColor(0, Vec4(0, 1, 0, 1));
    colour->addColor(1, Vec4(0, 0, 1, 1));
    technique->addAffector(colour);
    technique->startParticleSystem();
    technique->forceUpdate(0.0f);
    technique->forceEmission(emitter, 1);
    // Five stepped frames, then the drawn frame (a zero step) sees half its
    // life: half green, half blue.
    for (int i = 0; i < 5; ++i)
        technique->update(0.1f);
    frame();
    // Five updates of 0.1 s are half of a life of 1 s, so green and blue are both at 0.5, which is
    // about 128 of 255. The tolerance of 6 takes up rounding in the time and in the drawing.
    EXPECT_TRUE(rgbIs(pixel(32, 32), 0, 128, 128, 6));
    // Multiply keeps the red channel of the emission colour, and nothing else here.
    colour->setColorOperation(PUColorAffector::CAO_MULTIPLY);
    // The new entries use the old times 0 and 1 and so replace green and blue. Both are the same,
    // so the particle's age no longer matters: (0.5, 1, 1) times red (1, 0, 0) leaves (0.5, 0, 0),
    // drawn as 128, 0, 0.
    colour->addColor(0, Vec4(0.5f, 1, 1, 1));
    colour->addColor(1, Vec4(0.5f, 1, 1, 1));
    frame();
    EXPECT_TRUE(rgbIs(pixel(32, 32), 128, 0, 0, 6));
}

TEST_F(PUAppearanceSceneTest, TextureAnimatorPicksTheDrawnAtlasCell)
{
    // Two cells side by side: red on the left, blue on the right.
    const std::string atlas = writeImage(
        "atlas.png", 8, 4, [](int x, int) { return x < 4 ? Color4B(255, 0, 0, 255) : Color4B(0, 0, 255, 255); });
    PUParticle3DQuadRender* quad = PUParticle3DQuadRender::create(atlas);
    // Two columns make each cell one half of the 8-pixel-wide image, so cell 0 is all red and cell
    // 1 all blue.
    quad->setTextureCoordsColumns(2);
    PUParticleSystem3D* technique = add3D(PUParticleSystem3D::create());
    PUPointEmitter* emitter = PUPointEmitter::create();
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(0));
    emitter->setDynVelocity(new PUDynamicAttributeFixed(0));
    emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(20));
    technique->addEmitter(emitter);
    technique->setRender(quad);
    PUTextureAnimator* animator = PUTextureAnimator::create();
    animator->setStartRandom(false);
    // Limits the range to cells 0 and 1, the only two in the image. With the random start off, the
    // particle begins on the red one.
    animator->setTextureCoordsEnd(1);
    animator->setAnimationTimeStep(0.125f);
    technique->addAffector(animator);
    technique->startParticleSystem();
    technique->forceUpdate(0.0f);
    technique->forceEmission(emitter, 1);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    // 0.25 s holds two steps of 0.125 s, yet one update moves the particle by a single cell. Two
    // moves would loop back to red.
    technique->update(0.25f); // past one step: the next cell
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 255);
}

TEST_F(PUAppearanceSceneTest, TextureRotatorTurnsTheDrawnTexture)
{
    // Red on the texture's left half, blue on its right.
    const std::string halves = writeImage(
        "halves.png", 8, 4, [](int x, int) { return x < 4 ? Color4B(255, 0, 0, 255) : Color4B(0, 0, 255, 255); });
    PUParticleSystem3D* technique = add3D(PUParticleSystem3D::create());
    PUPointEmitter* emitter = PUPointEmitter::create();
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(0));
    emitter->setDynVelocity(new PUDynamicAttributeFixed(0));
    // The one-second update below must not outlive the particle, so it is given 10 s.
    emitter->setDynTotalTimeToLive(new PUDynamicAttributeFixed(10));
    emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(20));
    technique->addEmitter(emitter);
    technique->setRender(PUParticle3DQuadRender::create(halves));
    PUTextureRotator* rotator = PUTextureRotator::create();
    rotator->setRotationSpeed(new PUDynamicAttributeFixed(kTwoPi / 2)); // half a turn a second
    technique->addAffector(rotator);
    technique->startParticleSystem();
    technique->forceUpdate(0.0f);
    technique->forceEmission(emitter, 1);
    frame();
    // Samples 3 pixels to each side of the centre at 32. On the centre itself the two colours
    // meet, and a half turn would not show there.
    EXPECT_RGB(pixel(29, 32), 255, 0, 0);
    EXPECT_RGB(pixel(35, 32), 0, 0, 255);
    // One second at kTwoPi / 2 turns the texture by half a circle. The quad itself looks the same
    // after that, so only the exchanged colours show that the rotation reached the drawing.
    technique->update(1.0f); // half a turn: the halves change places
    frame();
    EXPECT_RGB(pixel(29, 32), 0, 0, 255);
    EXPECT_RGB(pixel(35, 32), 255, 0, 0);
}

// Scripts reach the same rows by keyword, the colour table as one string.
class PUAppearanceLuaTest : public LuaScene3DFixture {};

TEST_F(PUAppearanceLuaTest, KeywordsThroughScripts)
{
    struct Case {
        const char* body;
        const char* result;
    };
    // The rows repeat in Lua the rules tested above in C++: a colour string with too few values is
    // refused, 70000 is stored as 4464, and a word with the wrong capital leaves the type as it
    // was. Numbers given to rate keywords such as velocity_scale come back as plain numbers,
    // although the affector holds them as attribute objects.
    const Case cases[] = {
        {"local a = ge.PUAffector:create('Colour') "
         "return tostring(a:setProperty('time_colour', '0 0 1 0 1')) .. ' ' .. "
         "tostring(a:setProperty('time_colour', '0 1')) .. ' ' .. "
         "tostring(a:setProperty('colour_operation', 'multiply')) .. ' ' .. a:getProperty('colour_operation')",
         "true false true multiply"},
        {"local a = ge.PUAffector:create('TextureAnimator') "
         "return tostring(a:setProperty('texture_coords_start', 70000)) .. ' ' .. "
         "a:getProperty('texture_coords_start') .. ' ' .. "
         "tostring(a:setProperty('texture_animation_type', 'Loop')) .. ' ' .. a:getProperty('texture_animation_type')",
         "true 4464 false loop"},
        {"local a = ge.PUAffector:create('ScaleVelocity') a:setProperty('velocity_scale', -2) "
         "a:setProperty('stop_at_flip', true) "
         "return a:getProperty('velocity_scale') .. ' ' .. tostring(a:getProperty('stop_at_flip'))",
         "-2 true"},
        {"local a = ge.PUAffector:create('TextureRotator') a:setProperty('tex_rot_speed', 4) "
         "return a:getProperty('rotation_speed')",
         "4"},
        {"local a = ge.PUAffector:create('Scale') a:setProperty('y_scale', 3) "
         "return a:getProperty('y_scale')",
         "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::evalProtected(stack, c.body), c.result) << c.body;
}

} // namespace
