/*
 * Tests shape drawing at two levels: the vertices that DrawNode collects, and the pixels that
 * reach the screen. A shape call appends to one of three buffers, for triangles, lines or points,
 * and a frame draws the buffers that hold something. Tests of counts, splines and growth read
 * those buffers directly and need no frame, while the others add a node to the scene, call frame()
 * and then read pixels and batch counts. The immediate DrawPrimitives functions keep no buffer on
 * a node, so they are run from a render command by a small helper node.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "SceneGLFixture.h"
#include "engine/actions/ActionSpline.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/DrawPrimitives.h"

using namespace ge;

namespace {

using DrawNodeTest = SceneGLFixture;

const Color4F kRed(1, 0, 0, 1);
const Color4F kGreen(0, 1, 0, 1);
const Color4F kBlue(0, 0, 1, 1);

int count(const DrawNode* node, DrawNode::BufferKind kind)
{
    return node->buffer(kind).count;
}

TEST_F(DrawNodeTest, VertexCountsOfTheShapes)
{
    const Vec2 square[] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10)};
    const Vec2 three[] = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1)};
    const std::vector<Vec2> controls = {Vec2(0, 0), Vec2(5, 5), Vec2(10, 0)};
    // Lines cost two vertices each: three points make 2 edges and 4 vertices when open, 3 edges
    // and 6 when closed. A bordered polygon costs 3 * (n - 2) for the fill and 6 for each edge of
    // the border, so the square gives 6 + 24 = 30, and two points give no fill but 2 * 6 = 12.
    // Curves give two vertices per segment, so 8 segments make 16.
    const struct {
        const char* name;
        std::function<void(DrawNode*)> draw;
        // Only this buffer is counted; a case says nothing about the other two.
        DrawNode::BufferKind kind;
        int vertices;
    } cases[] = {
        {"open poly", [&](DrawNode* n) { n->drawPoly(three, 3, false, kRed); }, DrawNode::LINES, 4},
        {"closed poly", [&](DrawNode* n) { n->drawPoly(three, 3, true, kRed); }, DrawNode::LINES, 6},
        {"circle", [](DrawNode* n) { n->drawCircle(Vec2(5, 5), 3, 0, 4, false, kRed); }, DrawNode::LINES, 10},
        {"circle to centre", [](DrawNode* n) { n->drawCircle(Vec2(5, 5), 3, 0, 4, true, kRed); }, DrawNode::LINES, 12},
        {"bordered square", [&](DrawNode* n) { n->drawPolygon(square, 4, kRed, 1, kBlue); }, DrawNode::TRIANGLES, 30},
        {"transparent rect", [](DrawNode* n) { n->drawSolidRect(Vec2(0, 0), Vec2(4, 4), Color4F(1, 0, 0, 0)); },
         DrawNode::TRIANGLES, 6},
        {"two-point polygon, border only", [&](DrawNode* n) { n->drawPolygon(square, 2, kRed, 1, kBlue); },
         DrawNode::TRIANGLES, 12},
        {"dot", [](DrawNode* n) { n->drawDot(Vec2(1, 1), 2, kRed); }, DrawNode::TRIANGLES, 6},
        {"segment", [](DrawNode* n) { n->drawSegment(Vec2(1, 1), Vec2(9, 9), 2, kRed); }, DrawNode::TRIANGLES, 18},
        {"quad bezier", [](DrawNode* n) { n->drawQuadBezier(Vec2(0, 0), Vec2(5, 9), Vec2(9, 0), 8, kRed); },
         DrawNode::LINES, 16},
        {"catmull-rom", [&](DrawNode* n) { n->drawCatmullRom(controls, 6, kRed); }, DrawNode::LINES, 12},
        {"points", [&](DrawNode* n) { n->drawPoints(three, 3, 4, kRed); }, DrawNode::POINTS, 3},
        // Refused inputs append nothing.
        {"one-point polygon", [&](DrawNode* n) { n->drawSolidPoly(square, 1, kRed); }, DrawNode::TRIANGLES, 0},
        {"one-point bordered polygon", [&](DrawNode* n) { n->drawPolygon(square, 1, kRed, 1, kBlue); },
         DrawNode::TRIANGLES, 0},
        {"spline without control points",
         [](DrawNode* n) { n->drawCardinalSpline(std::vector<Vec2>(), 0.5f, 10, kRed); }, DrawNode::LINES, 0},
        {"spline of a null point array", [](DrawNode* n) { n->drawCardinalSpline(nullptr, 0.5f, 10, kRed); },
         DrawNode::LINES, 0},
        {"catmull-rom of an empty point array", [](DrawNode* n) { n->drawCatmullRom(PointArray::create(4), 10, kRed); },
         DrawNode::LINES, 0},
        {"circle of no segments", [](DrawNode* n) { n->drawCircle(Vec2(5, 5), 3, 0, 0, false, kRed); }, DrawNode::LINES,
         0},
    };
    for (const auto& c : cases) {
        // A fresh node for each case, so that counts do not add up from one to the next.
        DrawNode* node = DrawNode::create();
        c.draw(node);
        EXPECT_EQ(count(node, c.kind), c.vertices) << c.name;
    }
}

TEST_F(DrawNodeTest, PointArraySplinesMatchThePlainListOnes)
{
    const std::vector<Vec2> controls = {Vec2(0, 0), Vec2(5, 5), Vec2(10, 0), Vec2(12, 8)};
    PointArray* array = PointArray::create(4);
    for (const Vec2& p : controls)
        array->addControlPoint(p);
    DrawNode* fromList = DrawNode::create();
    DrawNode* fromArray = DrawNode::create();
    fromList->drawCardinalSpline(controls, 0.2f, 7, kRed);
    fromList->drawCatmullRom(controls, 5, kGreen);
    fromArray->drawCardinalSpline(array, 0.2f, 7, kRed);
    fromArray->drawCatmullRom(array, 5, kGreen);
    const DrawNode::Buffer& a = fromList->buffer(DrawNode::LINES);
    const DrawNode::Buffer& b = fromArray->buffer(DrawNode::LINES);
    // The two splines have 7 and 5 segments, 12 lines in all and so 24 vertices. Both counts are
    // asserted because the loop below indexes the two buffers together.
    ASSERT_EQ(a.count, 24);
    ASSERT_EQ(b.count, a.count);
    for (int i = 0; i < a.count; ++i) {
        // Compared exactly, without a tolerance: both overloads have to arrive at the same
        // numbers, not merely close ones.
        EXPECT_EQ(b.data[i].vertices, a.data[i].vertices) << i;
        EXPECT_EQ(b.data[i].colors, a.data[i].colors) << i;
    }
}

TEST_F(DrawNodeTest, SplineOfOneSegmentPerControlPointPassesThroughThem)
{
    // A drawn spline spends an equal share on each control point, the last
    // ending on the last point: with as many segments as points it visits each.
    const std::vector<Vec2> controls = {Vec2(0, 0), Vec2(5, 5), Vec2(10, 0), Vec2(12, 8)};
    DrawNode* node = DrawNode::create();
    node->drawCardinalSpline(controls, 0.3f, 4, kRed);
    const DrawNode::Buffer& lines = node->buffer(DrawNode::LINES);
    ASSERT_EQ(lines.count, 8);
    // Taken in pairs, these are the four lines. An inner point ends one line and starts the next,
    // so it appears twice, and the fourth line has no length because it starts and ends on the
    // last point.
    const Vec2 expected[] = {controls[0], controls[1], controls[1], controls[2],
                             controls[2], controls[3], controls[3], controls[3]};
    for (int i = 0; i < lines.count; ++i) {
        EXPECT_NEAR(lines.data[i].vertices.x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(lines.data[i].vertices.y, expected[i].y, 1e-4) << i;
    }
}

TEST_F(DrawNodeTest, BuffersGrowByAtLeastDoubling)
{
    DrawNode* node = DrawNode::create();
    EXPECT_EQ(node->buffer(DrawNode::TRIANGLES).capacity, 512);
    EXPECT_EQ(node->buffer(DrawNode::POINTS).capacity, 64);
    EXPECT_EQ(node->buffer(DrawNode::LINES).capacity, 256);
    // 170 triangles make 510 vertices, two short of the initial 512. The dot's 6 no longer fit, so
    // the buffer grows, and doubling to 1024 is enough.
    for (int i = 0; i < 170; ++i)
        node->drawTriangle(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), kRed);
    EXPECT_EQ(count(node, DrawNode::TRIANGLES), 510);
    node->drawDot(Vec2(0, 0), 1, kRed);
    EXPECT_EQ(node->buffer(DrawNode::TRIANGLES).capacity, 1024);

    DrawNode* big = DrawNode::create();
    std::vector<Vec2> ring;
    // The last angle is 514 * 0.0122 = 6.27, just under a full turn, so the ring does not overlap
    // itself.
    for (int i = 0; i < 515; ++i)
        ring.emplace_back(std::cos(i * 0.0122f) * 20, std::sin(i * 0.0122f) * 20);
    big->drawSolidPoly(ring.data(), 515, kRed);
    // A fill of 515 points has 513 triangles, or 1539 vertices. Doubling 512 would not hold them,
    // so the buffer grows by what is needed instead: 512 + 1539 = 2051.
    EXPECT_EQ(count(big, DrawNode::TRIANGLES), 1539);
    EXPECT_EQ(big->buffer(DrawNode::TRIANGLES).capacity, 2051);

    node->setLineWidth(5);
    // Clearing also puts the line width back to its default of 2, so a width has to be set again
    // afterwards.
    node->clear();
    EXPECT_EQ(node->getLineWidth(), 2.0f);
    EXPECT_EQ(count(node, DrawNode::TRIANGLES), 0);
}

TEST_F(DrawNodeTest, ShapesDrawWhereTheyAre)
{
    DrawNode* node = DrawNode::create();
    scene->addChild(node);
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0); // nothing queued for an empty node

    node->drawSolidRect(Vec2(2, 2), Vec2(20, 20), kRed);
    node->drawDot(Vec2(40, 40), 6, kGreen);
    node->drawSegment(Vec2(4, 50), Vec2(28, 50), 3, kBlue);
    frame();
    EXPECT_RGB(pixel(10, 10), 255, 0, 0);
    EXPECT_RGB(pixel(21, 21), 0, 0, 0);
    EXPECT_RGB(pixel(40, 40), 0, 255, 0);
    // The pixel lies about 5.5 from the centre on both axes, within the quad's 6, but its distance
    // is about 7.8 and so beyond the radius.
    EXPECT_RGB(pixel(45, 45), 0, 0, 0); // outside the disc, inside its quad
    EXPECT_RGB(pixel(16, 50), 0, 0, 255);
    EXPECT_RGB(pixel(16, 55), 0, 0, 0);
    // The three shapes all went into the triangle buffer, so they share one batch.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);

    // Shapes added after a frame show in the next one, lines and points too.
    node->drawLine(Vec2(0.5f, 60.5f), Vec2(63.5f, 60.5f), kGreen);
    node->drawPoint(Vec2(60, 10), 4, kBlue);
    frame();
    EXPECT_RGB(pixel(32, 60), 0, 255, 0);
    EXPECT_RGB(pixel(60, 10), 0, 0, 255);
    // The line and the point each bring their own buffer into use, adding one batch apiece to that
    // of the triangles.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3);

    node->clear();
    frame();
    EXPECT_RGB(pixel(10, 10), 0, 0, 0);
}

// Fills alone (no dot, segment or outline) draw with a cheaper program; the
// pixels are the default program's, blended translucent fills included.
TEST_F(DrawNodeTest, FillsDrawTheDefaultProgramsPixels)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(2, 2), Vec2(40, 30), Color4F(1, 0.5f, 0.25f, 1));
    node->drawSolidRect(Vec2(20, 10), Vec2(60, 50), Color4F(0.2f, 0.4f, 1, 0.6f));
    node->drawTriangle(Vec2(5, 60), Vec2(50, 35), Vec2(62, 62), Color4F(0, 1, 0.3f, 0.35f));
    const Vec2 five[] = {Vec2(8, 40), Vec2(30, 34), Vec2(36, 58), Vec2(18, 63), Vec2(4, 52)};
    node->drawSolidPoly(five, 5, Color4F(0.9f, 0.1f, 0.7f, 0.8f));
    scene->addChild(node);
    // Draws a frame and returns its pixels row by row, so pixel (x, y) sits at index y * kSize +
    // x.
    const auto picture = [this] {
        frame();
        std::vector<ge::test::RGBA> pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<ge::test::RGBA> fast = picture();
    EXPECT_TRUE(node->buffer(DrawNode::TRIANGLES).fillsOnly);
    // Without this check two empty pictures would compare equal further down. Pixel (10, 10) is
    // covered by the first, opaque rectangle alone, whose red is full.
    EXPECT_EQ(fast[10 * kSize + 10].r, 255); // drawn at all

    // The same sources built apart from the cache's are not the default
    // program: they draw every pixel through the length.
    auto* program = new GLProgram();
    ASSERT_TRUE(GLProgramCache::getInstance()->loadBuiltinProgram(program, 11));
    program->autorelease();
    // An explicitly set state replaces the node's own choice of program, although the buffer still
    // holds nothing but fills.
    node->setGLProgramState(GLProgramState::create(program));
    const std::vector<ge::test::RGBA> slow = picture();
    ASSERT_EQ(slow.size(), fast.size());
    // Stops at the first pixel that differs in any channel, and the message turns the index back
    // into x and y.
    for (std::size_t i = 0; i < fast.size(); ++i)
        ASSERT_EQ(std::tie(fast[i].r, fast[i].g, fast[i].b, fast[i].a),
                  std::tie(slow[i].r, slow[i].g, slow[i].b, slow[i].a))
            << "pixel " << i % kSize << ", " << i / kSize;

    // A dot is a quad whose corners are cut away pixel by pixel, so a single one is enough to end
    // the fills-only state of the whole buffer.
    node->drawDot(Vec2(50, 12), 5, kGreen);
    frame();
    EXPECT_FALSE(node->buffer(DrawNode::TRIANGLES).fillsOnly);
}

// A node whose render callback draws with the immediate functions.
class PrimitivesNode : public Node {
public:
    static PrimitivesNode* create(std::function<void()> body)
    {
        auto* node = new PrimitivesNode();
        node->_body = std::move(body);
        node->autorelease();
        return node;
    }
    // Only queues the command; the body runs later, when the renderer works through its queue. The
    // command is set up again on each draw so that it carries the current transform and z order,
    // and the body is copied rather than moved because later frames need it again.
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override
    {
        _command.init(_globalZOrder, transform, flags);
        _command.func = _body;
        renderer->addCommand(&_command, nullptr);
    }

private:
    std::function<void()> _body;
    // A member and not a local of draw(), because the renderer is given its address and uses it
    // after draw() has returned.
    CustomCommand _command;
};

TEST_F(DrawNodeTest, ImmediatePrimitivesDrawInTheModuleColour)
{
    // The colour belongs to the module and not to a node, so it stays in force until the next call
    // that sets it. Bytes become fractions of 255, so an alpha of 128 reads back as about 0.502.
    DrawPrimitives::drawColor4B(255, 0, 0, 128);
    const Color4F c = DrawPrimitives::getColor();
    EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);

    scene->addChild(PrimitivesNode::create([] {
        DrawPrimitives::drawColor4F(0, 1, 0, 1);
        DrawPrimitives::drawSolidRect(Vec2(2, 2), Vec2(20, 20), Color4F(1, 0, 0, 1));
        // The explicit colour does not change the module's.
        const Vec2 box[] = {Vec2(30.5f, 30.5f), Vec2(50.5f, 30.5f), Vec2(50.5f, 50.5f), Vec2(30.5f, 50.5f)};
        // The half-pixel corners put the edges on pixel centres, so the lower edge colours row 30.
        // It is an outline, which is why pixel (40, 40) inside it stays black.
        DrawPrimitives::drawPoly(box, 4, true);
        DrawPrimitives::drawSolidCircle(Vec2(10, 45), 6, 0, 24);
        DrawPrimitives::drawQuadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 2), 0); // one point: nothing visible
        DrawPrimitives::drawCatmullRom(std::vector<Vec2>(), 10); // no control points: nothing
        DrawPrimitives::drawCardinalSpline(nullptr, 0.5f, 10); // no array: nothing
        PointArray* diagonal = PointArray::create(2);
        diagonal->addControlPoint(Vec2(56.5f, 4.5f));
        diagonal->addControlPoint(Vec2(62.5f, 10.5f));
        // With two control points the curve is a straight diagonal through (59.5, 7.5), the centre
        // of pixel (59, 7) read below.
        DrawPrimitives::drawCatmullRom(diagonal, 8);
    }));
    frame();
    EXPECT_RGB(pixel(10, 10), 255, 0, 0);
    EXPECT_RGB(pixel(40, 30), 0, 255, 0);
    EXPECT_RGB(pixel(40, 40), 0, 0, 0);
    EXPECT_RGB(pixel(10, 45), 0, 255, 0);
    EXPECT_RGB(pixel(59, 7), 0, 255, 0);
    // The rectangle, the outline, the circle, the one-point curve and the diagonal count one each,
    // even though the one-point curve shows nothing. The two splines without points return before
    // they draw and add none.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 5);
}

} // namespace
