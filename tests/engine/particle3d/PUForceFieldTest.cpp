// The improved noise against values of the published reference, the fractal
// sum of its octaves, and the force field's box, gradient and regeneration.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/particle3d/PUForceField.h"
#include "engine/particle3d/PUNoise3D.h"

using ge::PUForceField;
using ge::PUNoise3D;
using ge::Vec3;

TEST(PUNoise3DTest, BaseNoiseMatchesTheReference)
{
    const struct {
        double x, y, z, value;
    } cases[] = {
        {3.14, 42, 7, 0.13691995878400012},
        {0.5, 0.5, 0.5, 0.25},
        {1.25, -2.5, 0.75, 0.17592668533325195},
        {0.3, 0.6, 0.9, 0.3683124677603326},
        {100.7, -33.2, 5.5, 0.23271531391999867},
        {255.5, 256.5, -0.5, 0.125}, // the table wraps at 256
        {4, -7, 12, 0}, // zero on the lattice
    };
    PUNoise3D noise;
    for (const auto& c : cases)
        EXPECT_NEAR(noise.baseNoise(c.x, c.y, c.z), c.value, 1e-12) << c.x << ", " << c.y << ", " << c.z;
    // Far outside an integer's range and NaN: a value, never a bad index.
    EXPECT_TRUE(std::isfinite(noise.baseNoise(1e300, -1e300, 3.5)));
    EXPECT_TRUE(std::isnan(noise.baseNoise(NAN, 0, 0)));
}

TEST(PUNoise3DTest, OctavesDoubleTheFrequencyAndScaleByPersistence)
{
    PUNoise3D noise;
    noise.initialise(2, 1.0, 1.0, 3.0);
    // The second octave counts three times as much as the first.
    EXPECT_NEAR(noise.noise(0.3, 0.6, 0.9), 1.2845909946298368, 1e-12);
    noise.initialise(0, 1.0, 1.0, 3.0);
    EXPECT_EQ(noise.noise(0.3, 0.6, 0.9), 0.0);
    noise.initialise(1, 2.0, 0.5, 1.0);
    EXPECT_NEAR(noise.noise(0.15, 0.3, 0.45), 0.5 * 0.3683124677603326, 1e-12);
}

class PUForceFieldTest : public ::testing::Test {
protected:
    // Prepared as an affector prepares it: a real-time field centred at the origin.
    void prepare(std::uint16_t octaves = 2)
    {
        field.initialise(PUForceField::FF_REALTIME_CALC, Vec3::ZERO, 64, octaves, 1.0, 1.0, 3.0, Vec3(500, 500, 500));
    }
    Vec3 forceAt(const Vec3& position, float delta = 1.0f)
    {
        Vec3 force(9, 9, 9);
        field.determineForce(position, force, delta);
        return force;
    }

    PUForceField field;
};

TEST_F(PUForceFieldTest, TheBoxIsCentredAndNothingActsOutsideIt)
{
    EXPECT_EQ(forceAt(Vec3::ZERO), Vec3::ZERO); // no calculation before preparing
    prepare();
    EXPECT_EQ(field.getForceFieldPositionBase(), Vec3(-250, -250, -250));
    // The reference noise gives a force at the centre, sampled one unit
    // (the whole box) either side on each axis.
    PUNoise3D noise;
    noise.initialise(2, 1.0, 1.0, 3.0);
    const Vec3 centre = forceAt(Vec3::ZERO);
    EXPECT_FLOAT_EQ(centre.x, static_cast<float>(noise.noise(1.5, 0.5, 0.5) - noise.noise(-0.5, 0.5, 0.5)));
    EXPECT_FLOAT_EQ(centre.y, static_cast<float>(noise.noise(0.5, 1.5, 0.5) - noise.noise(0.5, -0.5, 0.5)));
    EXPECT_FLOAT_EQ(centre.z, static_cast<float>(noise.noise(0.5, 0.5, 1.5) - noise.noise(0.5, 0.5, -0.5)));

    EXPECT_NE(forceAt(Vec3(250, 0, 0), 0.1f), Vec3::ZERO); // on the edge: inside
    EXPECT_EQ(forceAt(Vec3(250.1f, 0, 0)), Vec3::ZERO);
    EXPECT_EQ(forceAt(Vec3(0, -251, 0)), Vec3::ZERO);
    EXPECT_EQ(forceAt(Vec3(NAN, 0, 0)), Vec3::ZERO);
}

TEST_F(PUForceFieldTest, NoOctavesNoForce)
{
    prepare(0);
    for (const Vec3& p : {Vec3::ZERO, Vec3(100, -40, 7), Vec3(-200, 200, 3)})
        EXPECT_EQ(forceAt(p, 0.05f), Vec3::ZERO);
}

TEST_F(PUForceFieldTest, SettersRegenerateAPreparedField)
{
    prepare();
    const Vec3 before = forceAt(Vec3(40, 10, -30), 0.05f);
    field.setFrequency(2.0);
    EXPECT_NE(forceAt(Vec3(40, 10, -30), 0.05f), before);
    field.setFrequency(1.0);
    EXPECT_EQ(forceAt(Vec3(40, 10, -30), 0.05f), before);

    field.setOctaves(0);
    EXPECT_EQ(forceAt(Vec3(40, 10, -30), 0.05f), Vec3::ZERO);
    field.setOctaves(2);

    // A zero world size is ignored: the box keeps its scale.
    field.setWorldSize(Vec3::ZERO);
    EXPECT_EQ(forceAt(Vec3(40, 10, -30), 0.05f), before);
    // Half the world: the same offset from the corner now maps twice as far in.
    field.setWorldSize(Vec3(250, 250, 250));
    EXPECT_NE(forceAt(Vec3(40, 10, -30), 0.05f), before);
}

TEST_F(PUForceFieldTest, TheMatrixTypeKeepsWhatTheFieldHas)
{
    // Never prepared: no calculation and no force.
    field.initialise(PUForceField::FF_MATRIX_CALC, Vec3::ZERO, 64, 2, 1.0, 1.0, 3.0, Vec3(500, 500, 500));
    EXPECT_EQ(field.getForceFieldType(), PUForceField::FF_MATRIX_CALC);
    EXPECT_EQ(forceAt(Vec3::ZERO), Vec3::ZERO);
    // Prepared first: switching to the matrix type keeps the real-time one.
    prepare();
    const Vec3 before = forceAt(Vec3(10, 20, 30), 0.05f);
    field.setForceFieldType(PUForceField::FF_MATRIX_CALC);
    EXPECT_EQ(forceAt(Vec3(10, 20, 30), 0.05f), before);
}
