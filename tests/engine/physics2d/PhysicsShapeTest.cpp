/*
 * Checks physics shapes on their own, mostly before a body owns them: geometry, mass properties,
 * scaling, material setters and the refusal of bad input. Expected values are worked out by hand
 * or taken from Chipmunk's own moment function. Where the wrapper has to pass a setting on, the
 * test reads it back from the Chipmunk shapes behind getCPShapes(), so a value cached in the
 * wrapper but never forwarded is caught.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>

#include <cmath>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/physics2d/PhysicsShape.h"

using namespace ge;

namespace {

constexpr float kPi = 3.14159265358979f;

using PhysicsShapeTest = PhysicsFixture;

TEST_F(PhysicsShapeTest, SolidKindsAreaMassAndMomentFollowTheFormulas)
{
    const Vec2 triangle[] = {Vec2(0, 0), Vec2(6, 0), Vec2(0, 3)};
    // The moment is about the body origin, not the shape's own centre. Centre and offset are
    // separate fields because they differ for polygons.
    struct Case {
        const char* name;
        PhysicsShape* shape;
        float area;
        float mass;
        float moment;
        Vec2 center;
        Vec2 offset;
    };
    // Mass is density times area, so the first circle has 2 · 100π = 200π and a moment of m·r²/2 =
    // 10000π. The second lies 5 from the origin, hence 0.5 + 25 per unit of mass. The triangle has
    // area 6 · 3 / 2 = 9, mass 27 and centroid (6/3, 3/3) = (2, 1). The temporary vector lives
    // until cpMomentForPoly has returned, so its data() pointer stays valid for the call.
    const Case cases[] = {
        {"circle r10 d2", PhysicsShapeCircle::create(10, PhysicsMaterial(2, 0, 0)), 100 * kPi, 200 * kPi,
         200 * kPi * 100 / 2, Vec2(0, 0), Vec2(0, 0)},
        // Parallel axes: a circle away from the centre adds m·d².
        {"circle off centre", PhysicsShapeCircle::create(1, PhysicsMaterial(1, 0, 0), Vec2(3, 4)), kPi, kPi,
         kPi * (0.5f + 25), Vec2(3, 4), Vec2(3, 4)},
        {"box 4x2 at (1,0)", PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(1, 0, 0), Vec2(1, 0)), 8, 8,
         // About the body origin: m(w² + h²)/12 + m·d².
         8 * (16 + 4) / 12.0f + 8 * 1, Vec2(1, 0), Vec2(1, 0)},
        // A polygon's offset is always zero; its centre is the centroid.
        {"triangle d3", PhysicsShapePolygon::create(triangle, 3, PhysicsMaterial(3, 0, 0)), 9, 27,
         static_cast<float>(
             cpMomentForPoly(27, 3, std::vector<cpVect>{cpv(0, 0), cpv(6, 0), cpv(0, 3)}.data(), cpvzero, 0)),
         Vec2(2, 1), Vec2(0, 0)},
        {"infinite density", PhysicsShapeCircle::create(1, PhysicsMaterial(PHYSICS_INFINITY, 0, 0)), kPi,
         PHYSICS_INFINITY, PHYSICS_INFINITY, Vec2(0, 0), Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        // A fatal assertion, because the lines below dereference the shape.
        ASSERT_NE(c.shape, nullptr) << c.name;
        // Tolerances scale with the expected value, as the areas run from π to 100π.
        EXPECT_NEAR(c.shape->getArea(), c.area, c.area * 1e-5f) << c.name;
        // Infinite mass is compared exactly: a tolerance scaled by it would accept almost
        // anything.
        if (c.mass == PHYSICS_INFINITY) {
            EXPECT_EQ(c.shape->getMass(), PHYSICS_INFINITY) << c.name;
            EXPECT_EQ(c.shape->getMoment(), PHYSICS_INFINITY) << c.name;
        } else {
            EXPECT_NEAR(c.shape->getMass(), c.mass, c.mass * 1e-5f) << c.name;
            EXPECT_NEAR(c.shape->getMoment(), c.moment, c.moment * 1e-4f) << c.name;
        }
        EXPECT_TRUE(c.shape->getCenter().fuzzyEquals(c.center, 1e-4f)) << c.name;
        EXPECT_TRUE(c.shape->getOffset().fuzzyEquals(c.offset, 1e-4f)) << c.name;
    }
}

TEST_F(PhysicsShapeTest, StaticFormulasMatchTheShapes)
{
    // Side 2, so the area is 4 and the moment for mass 6 is 6 · (2² + 2²) / 12 = 4.
    const Vec2 square[] = {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)}; // counter-clockwise
    EXPECT_NEAR(PhysicsShapeCircle::calculateArea(2), 4 * kPi, 1e-4f);
    EXPECT_NEAR(PhysicsShapeCircle::calculateMoment(3, 2), 6, 1e-5f);
    // Infinite mass has to come back unchanged instead of going through the formula.
    EXPECT_EQ(PhysicsShapeCircle::calculateMoment(PHYSICS_INFINITY, 2), PHYSICS_INFINITY);
    EXPECT_NEAR(PhysicsShapePolygon::calculateArea(square, 4), 4, 1e-5f);
    EXPECT_NEAR(PhysicsShapePolygon::calculateMoment(6, square, 4), 6 * (4 + 4) / 12.0f, 1e-5f);
    EXPECT_EQ(PhysicsShapePolygon::calculateMoment(PHYSICS_INFINITY, square, 4), PHYSICS_INFINITY);

    // The centroid is (11, 11). Recentring on (5, 0) shifts each point by (-6, -11), which takes
    // (10, 10) to (4, -1). The array is changed in place, so the centre is checked first.
    Vec2 points[] = {Vec2(10, 10), Vec2(12, 10), Vec2(12, 12), Vec2(10, 12)};
    EXPECT_TRUE(PhysicsShape::getPolygonCenter(points, 4).fuzzyEquals(Vec2(11, 11), 1e-5f));
    PhysicsShape::recenterPoints(points, 4, Vec2(5, 0));
    EXPECT_TRUE(points[0].fuzzyEquals(Vec2(4, -1), 1e-5f));
    EXPECT_TRUE(points[2].fuzzyEquals(Vec2(6, 1), 1e-5f));
}

TEST_F(PhysicsShapeTest, BoxReportsItsSizeAndFourPoints)
{
    PhysicsShapeBox* box = PhysicsShapeBox::create(Size(4, 2), DEFAULT_SHAPE_MATERIAL, Vec2(1, 0));
    EXPECT_EQ(box->getType(), PhysicsShape::Type::BOX);
    EXPECT_FLOAT_EQ(box->getSize().width, 4);
    EXPECT_FLOAT_EQ(box->getSize().height, 2);
    // Fatal, since getPoints() below writes into an array of four.
    ASSERT_EQ(box->getPointsCount(), 4);
    Vec2 points[4];
    box->getPoints(points);
    // The corners lie at x = -1 or 3 and y = -1 or 1. Measuring distances from the centre (1, 0)
    // leaves the order of the corners open.
    for (const Vec2& p : points) {
        EXPECT_FLOAT_EQ(std::fabs(p.x - 1), 2);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 1);
    }
}

TEST_F(PhysicsShapeTest, EdgeKindsReportTheirPointsAndSegments)
{
    // The same three points give two segments as an open chain and three as a polygon, which also
    // joins the last point to the first.
    const Vec2 three[] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
    PhysicsShapeEdgeChain* chain = PhysicsShapeEdgeChain::create(three, 3);
    PhysicsShapeEdgePolygon* loop = PhysicsShapeEdgePolygon::create(three, 3);
    ASSERT_TRUE(chain && loop);
    EXPECT_EQ(chain->getPointsCount(), 3);
    EXPECT_EQ(chain->getCPShapes().size(), 2u);
    EXPECT_EQ(loop->getPointsCount(), 3);
    EXPECT_EQ(loop->getCPShapes().size(), 3u);
    Vec2 points[3];
    chain->getPoints(points);
    EXPECT_EQ(points[2], Vec2(10, 10));
    loop->getPoints(points);
    EXPECT_EQ(points[1], Vec2(10, 0));

    PhysicsShapeEdgeSegment* segment = PhysicsShapeEdgeSegment::create(Vec2(0, 0), Vec2(4, 2));
    EXPECT_EQ(segment->getPointB(), Vec2(4, 2));
    EXPECT_EQ(segment->getCenter(), Vec2(2, 1));
    // Edges have no area to derive a mass from, so they report infinite mass and moment. The casts
    // give the braced list a single element type.
    for (PhysicsShape* edge :
         {static_cast<PhysicsShape*>(chain), static_cast<PhysicsShape*>(loop), static_cast<PhysicsShape*>(segment)}) {
        EXPECT_EQ(edge->getMass(), PHYSICS_INFINITY);
        EXPECT_EQ(edge->getMoment(), PHYSICS_INFINITY);
        EXPECT_EQ(edge->getArea(), 0);
    }

    // The shape's edge box has no border; the body's has one.
    PhysicsShapeEdgeBox* edgeBox = PhysicsShapeEdgeBox::create(Size(4, 2), DEFAULT_SHAPE_MATERIAL, 0, Vec2(1, 1));
    EXPECT_EQ(edgeBox->getPointsCount(), 4);
    EXPECT_TRUE(edgeBox->getOffset().fuzzyEquals(Vec2(1, 1), 1e-5f));
    // Chipmunk holds an edge's border as the segment radius.
    EXPECT_EQ(cpSegmentShapeGetRadius(edgeBox->getCPShapes()[0]), 0);
    PhysicsBody* body = PhysicsBody::createEdgeBox(Size(4, 2));
    EXPECT_EQ(cpSegmentShapeGetRadius(body->getShapes().front()->getCPShapes()[0]), 1);
}

TEST_F(PhysicsShapeTest, DegenerateInputIsRefused)
{
    const Vec2 two[] = {Vec2(0, 0), Vec2(1, 1)};
    // Enough points, but they enclose no area, so a check of the count alone would let them
    // through.
    const Vec2 collinear[] = {Vec2(0, 0), Vec2(1, 1), Vec2(2, 2)};
    // NaN compares false with everything, so a plain range or sign test does not catch it.
    const Vec2 nan[] = {Vec2(0, 0), Vec2(NAN, 1), Vec2(2, 0)};
    EXPECT_EQ(PhysicsShapePolygon::create(nullptr, 0), nullptr);
    EXPECT_EQ(PhysicsShapePolygon::create(two, 2), nullptr);
    EXPECT_EQ(PhysicsShapePolygon::create(collinear, 3, PhysicsMaterial(1, 0, 0)), nullptr);
    EXPECT_EQ(PhysicsShapePolygon::create(nan, 3), nullptr);
    EXPECT_EQ(PhysicsBody::createPolygon(two, 0), nullptr);
    EXPECT_EQ(PhysicsShapeCircle::create(NAN), nullptr);
    EXPECT_EQ(PhysicsShapeEdgeChain::create(two, 1), nullptr);
    // The count looks valid here; the null pointer must be noticed before any point is read.
    EXPECT_EQ(PhysicsShapeEdgePolygon::create(nullptr, 3), nullptr);
}

TEST_F(PhysicsShapeTest, MirroringAPolygonKeepsAValidWinding)
{
    const Vec2 triangle[] = {Vec2(0, 0), Vec2(6, 0), Vec2(0, 3)};
    PhysicsShapePolygon* shape = PhysicsShapePolygon::create(triangle, 3, PhysicsMaterial(1, 0, 0));
    // The points become (0, 0), (-6, 0), (0, 3), which run clockwise, so their order has to be
    // reversed for Chipmunk.
    shape->setScale(-1, 1);
    EXPECT_NEAR(shape->getArea(), 9, 1e-4f); // a reversed winding would give a negative area
    EXPECT_TRUE(shape->getCenter().fuzzyEquals(Vec2(-2, 1), 1e-4f));
    // Inside the mirrored triangle; its counterpart at x = 1 was inside only before the scaling.
    EXPECT_TRUE(shape->containsPoint(Vec2(-1, 0.5f)));
    EXPECT_FALSE(shape->containsPoint(Vec2(1, 0.5f)));
}

TEST_F(PhysicsShapeTest, CirclesScaleUniformlyOnly)
{
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(5, PhysicsMaterial(1, 0, 0), Vec2(1, 0));
    // Unequal factors would make an ellipse, which a circle shape can't represent, so the radius
    // stays as it was.
    circle->setScale(2, 3);
    EXPECT_FLOAT_EQ(circle->getRadius(), 5);
    // An accepted scale also moves the offset, (1, 0) to (2, 0), and recomputes the mass from the
    // new area, 25π to 100π.
    circle->setScale(2, 2);
    EXPECT_FLOAT_EQ(circle->getRadius(), 10);
    EXPECT_EQ(circle->getOffset(), Vec2(2, 0));
    EXPECT_NEAR(circle->getMass(), 100 * kPi, 1e-3f);
}

TEST_F(PhysicsShapeTest, MaterialAndMassSetters)
{
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(1, PhysicsMaterial(1, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(cpShapeGetElasticity(circle->getCPShapes()[0]), 0.2f);
    EXPECT_FLOAT_EQ(cpShapeGetFriction(circle->getCPShapes()[0]), 0.3f);
    // Changing the density recomputes the mass at once: area π times 2.
    circle->setDensity(2);
    EXPECT_NEAR(circle->getMass(), 2 * kPi, 1e-5f);
    circle->setDensity(-1); // negative values are ignored
    circle->setMass(-1);
    circle->setMoment(-1);
    EXPECT_FLOAT_EQ(circle->getDensity(), 2);
    EXPECT_NEAR(circle->getMass(), 2 * kPi, 1e-5f);
    circle->setSensor(true);
    EXPECT_TRUE(cpShapeGetSensor(circle->getCPShapes()[0]));
}

TEST_F(PhysicsShapeTest, OnlyANegativeGroupReachesTheLibraryAndLeavingItClearsIt)
{
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(1);
    // Chipmunk never collides shapes that share a nonzero group, so a positive group must stay out
    // of its filter. cpGroup is unsigned, hence the cast of -3. Setting the negative group first
    // shows that the later 5 really resets the filter and doesn't leave -3 behind.
    circle->setGroup(-3);
    EXPECT_EQ(cpShapeGetFilter(circle->getCPShapes()[0]).group, static_cast<cpGroup>(-3));
    circle->setGroup(5);
    EXPECT_EQ(circle->getGroup(), 5);
    EXPECT_EQ(cpShapeGetFilter(circle->getCPShapes()[0]).group, CP_NO_GROUP);
}

} // namespace
