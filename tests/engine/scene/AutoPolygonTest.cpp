/*
 * Tests the path from an image's alpha channel to a drawable triangle mesh, first stage by stage
 * (trace, reduce, simplify, expand, triangulate) and then through generatePolygon in one call.
 * Images are written as temporary PNG files from a predicate on pixel coordinates. Failures are
 * expected to give empty results and a log line, so the fixture captures log output for the tests
 * to search. The triangulator is also tested alone, with hand-picked outlines and with
 * pseudo-random ones.
 */
#include "SpriteFixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unistd.h>

#include "engine/foundation/Log.h"
#include "engine/scene/AutoPolygon.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Triangulator.h"

namespace ge {
namespace test {

namespace {

// Log sink callback; user is the fixture's lines vector. The text is copied by its given length,
// so no terminator is needed and the copy outlives the call.
void collectLine(const char* line, std::size_t length, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(line, length);
}

class AutoPolygonTest : public SpriteFixture {
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // here before going on.
        if (IsSkipped())
            return;
        setLogSink(&collectLine, &lines);
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too. The sink is detached before the fixture is destroyed, as
        // it would otherwise keep a pointer to the dead lines vector.
        setLogSink(nullptr, nullptr);
        SpriteFixture::TearDown();
    }

    // A PNG of w x h pixels, opaque where inside(x, y) says so (y counted from the top).
    template <class Inside>
    std::string png(const std::string& name, int w, int h, Inside inside)
    {
        std::vector<Color4B> pixels(static_cast<std::size_t>(w) * h, kClear);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(x, y))
                    pixels[static_cast<std::size_t>(y) * w + x] = kWhite;
        // The process id keeps test processes running side by side from overwriting each other's
        // files; within one process, name must tell the images apart.
        const std::string path = ::testing::TempDir() + "autopoly-" + std::to_string(::getpid()) + "-" + name + ".png";
        auto* image = new Image();
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                               static_cast<std::int64_t>(pixels.size() * 4), w, h, 8, false);
        EXPECT_TRUE(image->saveToFile(path, false));
        image->release();
        return path;
    }

    // Searches everything captured since the last lines.clear(), so clear first when an earlier
    // step could have logged the same text.
    bool logged(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::vector<std::string> lines;
};

// Signed area by the cross product, positive when the corners run counter-clockwise. For (0,0),
// (4,0), (0,4) it is 0.5 * 4 * 4 = 8; swapping two corners gives -8.
double area(const std::vector<Vec2>& p, const Triangulator::Triangle& t)
{
    const Vec2 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

} // namespace

TEST_F(AutoPolygonTest, TracesTheOutlineOfOpaquePixels)
{
    AutoPolygon polygon(png("opaque4", 4, 4, [](int, int) { return true; }));
    const std::vector<Vec2> points = polygon.trace(Rect(0, 0, 4, 4), 0.05f);
    // The exact points and their order are pinned: counter-clockwise from (0,1), with (0,3) lying
    // on the straight edge back to the start.
    EXPECT_EQ(points, (std::vector<Vec2>{Vec2(0, 1), Vec2(3, 1), Vec2(3, 4), Vec2(0, 4), Vec2(0, 3)}));
}

TEST_F(AutoPolygonTest, ReduceExpandAndTriangulateDegradeWithALogLine)
{
    AutoPolygon polygon(png("opaque8", 8, 8, [](int, int) { return true; }));
    const std::vector<Vec2> five = {Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(2, 5), Vec2(0, 4)};
    EXPECT_EQ(polygon.reduce(five, Rect(0, 0, 8, 8)), five);
    EXPECT_TRUE(logged("cannot reduce points for"));

    // Without this, the messages checked next could come from the call above.
    lines.clear();
    const std::vector<Vec2> reduced = polygon.reduce({Vec2(0, 0), Vec2(1, 1)}, Rect(0, 0, 8, 8));
    EXPECT_TRUE(reduced.empty());
    EXPECT_TRUE(logged("less than 3 points in input"));
    // The empty result of one stage is fed to the next, which must pass the emptiness on instead
    // of failing.
    EXPECT_TRUE(polygon.expand(reduced, Rect(0, 0, 8, 8), 2).empty());
    EXPECT_TRUE(logged("cannot expand points"));
    const TrianglesCommand::Triangles none = polygon.triangulate({});
    EXPECT_EQ(none.vertCount, 0);
    EXPECT_EQ(none.verts, nullptr);
    EXPECT_TRUE(logged("cannot triangulate"));

    // Ramer-Douglas-Peucker keeps the far corner and drops the near ones.
    const std::vector<Vec2> line = {Vec2(0, 0), Vec2(1, 0.1f), Vec2(2, 0), Vec2(3, 5), Vec2(4, 0)};
    // With a tolerance of 1, (3,5) is 5 away from the line between the ends and stays. Against the
    // line from (0,0) to (3,5), (2,0) is about 1.7 away and stays too. (1,0.1) is then only 0.1
    // from the line between (0,0) and (2,0) and goes.
    EXPECT_EQ(AutoPolygon::simplifyRdp(line, 1.0f),
              (std::vector<Vec2>{Vec2(0, 0), Vec2(2, 0), Vec2(3, 5), Vec2(4, 0)}));
    EXPECT_FLOAT_EQ(AutoPolygon::distanceToLine(Vec2(0, 1), Vec2(-1, 0), Vec2(1, 0)), 1.0f);
    EXPECT_NEAR(AutoPolygon::distanceToLine(Vec2(0, 2), Vec2(0, 0), Vec2(2, 2)), std::sqrt(2.0f), 1e-5f);
}

TEST_F(AutoPolygonTest, ASquareBecomesTwoTrianglesSharingCorners)
{
    AutoPolygon polygon(png("square", 16, 16, [](int, int) { return true; }));
    const TrianglesCommand::Triangles t = polygon.triangulate({Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(0, 4)});
    EXPECT_EQ(t.vertCount, 4);
    EXPECT_EQ(t.indexCount, 6);
    PolygonInfo info;
    // The arrays are handed over to info, so the test does not free them itself.
    info.adoptTriangles(t.verts, t.vertCount, t.indices, t.indexCount);
    EXPECT_FLOAT_EQ(info.getArea(), 16.0f);

    // A copy owns its own arrays; a quad-backed info is copied into owned ones.
    V3F_C4B_T2F_Quad quad{};
    PolygonInfo fromQuad;
    // The info only borrows the quad here, so the quad must outlive it; being declared first, it
    // is destroyed last.
    fromQuad.setQuad(&quad);
    EXPECT_FALSE(fromQuad.isVertsOwner);
    const PolygonInfo copy = fromQuad;
    EXPECT_TRUE(copy.isVertsOwner);
    EXPECT_EQ(copy.getVertCount(), 4u);
    EXPECT_NE(copy.triangles.verts, fromQuad.triangles.verts);
    EXPECT_EQ(copy.triangles.indices[5], 1);
}

TEST_F(AutoPolygonTest, GeneratedMeshCoversTheImageAndDrawsAsASprite)
{
    // A disc of radius 12 in a 32 x 32 image.
    const std::string file = png("disc", 32, 32, [](int x, int y) {
        // Distances are measured from pixel centres, hence the half; 144 is the radius 12 squared.
        const float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
        return dx * dx + dy * dy <= 144;
    });
    PolygonInfo info = AutoPolygon::generatePolygon(file);
    ASSERT_GT(info.getTrianglesCount(), 2u);
    EXPECT_TRUE(info.getRect().equals(Rect(0, 0, 32, 32)));
    // The mesh holds the disc (area about 452) without reaching far past it.
    EXPECT_GT(info.getArea(), 440.0f);
    EXPECT_LT(info.getArea(), 32.0f * 32.0f);
    for (unsigned int i = 0; i < info.getVertCount(); ++i) {
        const V3F_C4B_T2F& v = info.triangles.verts[i];
        EXPECT_GE(v.texCoords.x, 0.0f);
        EXPECT_LE(v.texCoords.x, 1.0f);
        // Mesh y runs upwards while texture v runs downwards, so v is flipped: a vertex at (8, 24)
        // has texture coordinates (0.25, 0.25).
        EXPECT_NEAR(v.texCoords.x, v.vertices.x / 32.0f, 1e-5f);
        EXPECT_NEAR(v.texCoords.y, 1.0f - v.vertices.y / 32.0f, 1e-5f);
    }

    Sprite* sprite = Sprite::create(info);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(32, 32)));
    // Centred here, the 32 x 32 sprite spans 16 to 48 on both axes. Pixel (17, 17) is inside that
    // box but about 21 from the centre, well beyond the disc's radius.
    sprite->setPosition(32, 32);
    root->addChild(sprite);
    render();
    EXPECT_PIXEL(32, 32, kWhite);
    EXPECT_PIXEL(17, 17, kClear); // a corner the mesh leaves out
    EXPECT_EQ(renderer->getDrawnVertices(), static_cast<std::int64_t>(info.triangles.indexCount));
}

TEST_F(AutoPolygonTest, BadImagesAndRectanglesGiveEmptyMeshes)
{
    struct Case {
        std::string file;
        Rect rect;
        const char* message;
    };
    const std::string clear = png("clear", 8, 8, [](int, int) { return false; });
    const std::string opaque = png("opaque16", 16, 16, [](int, int) { return true; });
    // The two rectangles miss the 16 x 16 image on opposite sides: one starts past its far edge,
    // the other ends at -40, before its origin.
    const Case cases[] = {
        {clear, Rect::ZERO, "is above the alpha threshold"},
        {"/no/such/image.png", Rect::ZERO, "cannot read"},
        {opaque, Rect(100, 100, 8, 8), "outside"},
        {opaque, Rect(-50, -50, 10, 10), "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        lines.clear();
        const PolygonInfo info = AutoPolygon::generatePolygon(c.file, c.rect);
        EXPECT_EQ(info.getVertCount(), 0u);
        EXPECT_EQ(info.triangles.verts, nullptr);
        EXPECT_TRUE(logged(c.message));
    }

    // A rectangle reaching past the image is cut to it.
    AutoPolygon polygon(opaque);
    // From 8 to the image edge at 16 leaves 8 pixels each way.
    EXPECT_TRUE(polygon.toPixelRect(Rect(8, 8, 100, 100)).equals(Rect(8, 8, 8, 8)));
    const PolygonInfo cut = AutoPolygon::generatePolygon(opaque, Rect(8, 8, 100, 100));
    EXPECT_GT(cut.getTrianglesCount(), 0u);
    EXPECT_TRUE(cut.getRect().equals(Rect(8, 8, 8, 8)));
}

TEST_F(AutoPolygonTest, TriangulatorCases)
{
    struct Case {
        const char* what;
        std::vector<Vec2> outline;
        bool ok;
    };
    // Winding does not matter on input, and corners in the middle of a straight edge are allowed.
    // Outlines that repeat a point, cross or touch themselves, enclose no area or hold a NaN must
    // be refused.
    const Case cases[] = {
        {"triangle", {Vec2(0, 0), Vec2(4, 0), Vec2(0, 4)}, true},
        {"clockwise square", {Vec2(0, 0), Vec2(0, 4), Vec2(4, 4), Vec2(4, 0)}, true},
        {"concave L", {Vec2(0, 0), Vec2(6, 0), Vec2(6, 2), Vec2(2, 2), Vec2(2, 6), Vec2(0, 6)}, true},
        {"straight points on an edge", {Vec2(0, 0), Vec2(2, 0), Vec2(4, 0), Vec2(4, 4), Vec2(0, 4)}, true},
        {"two points", {Vec2(0, 0), Vec2(1, 1)}, false},
        {"collinear", {Vec2(0, 0), Vec2(1, 1), Vec2(2, 2), Vec2(3, 3)}, false},
        {"duplicate", {Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(4, 0), Vec2(0, 4)}, false},
        {"bow tie", {Vec2(0, 0), Vec2(4, 4), Vec2(4, 0), Vec2(0, 4)}, false},
        {"touching itself", {Vec2(0, 0), Vec2(4, 0), Vec2(2, 2), Vec2(4, 4), Vec2(0, 4), Vec2(2, 2)}, false},
        {"vertex on another edge", {Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(2, 0), Vec2(0, 4)}, false},
        {"not finite", {Vec2(0, 0), Vec2(NAN, 0), Vec2(0, 4)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Triangulator::Triangle> triangles;
        std::string error;
        EXPECT_EQ(Triangulator::triangulate(c.outline, triangles, error), c.ok) << error;
        if (!c.ok) {
            // A refusal must leave no partial triangles behind and must give a reason.
            EXPECT_TRUE(triangles.empty());
            EXPECT_FALSE(error.empty());
            continue;
        }
        // A simple polygon of n corners splits into n - 2 triangles, so the six-cornered L gives
        // 4.
        EXPECT_EQ(triangles.size(), c.outline.size() - 2);
        double total = 0;
        for (const auto& t : triangles) {
            EXPECT_GT(area(c.outline, t), 0.0); // counter-clockwise, never flat
            total += area(c.outline, t);
        }
        double polygonArea = 0;
        for (std::size_t i = 0; i < c.outline.size(); ++i) {
            const Vec2& a = c.outline[i];
            const Vec2& b = c.outline[(i + 1) % c.outline.size()];
            // Shoelace sum over the edges, the modulo closing the outline. It is negative for the
            // clockwise square (-16), hence the fabs below. Equal totals, with no triangle
            // negative, rule out gaps.
            polygonArea += 0.5 * (a.x * b.y - b.x * a.y);
        }
        EXPECT_NEAR(total, std::fabs(polygonArea), 1e-6);
    }

    // A flat rhombus takes the short diagonal (Delaunay), whichever ear is cut first.
    const std::vector<Vec2> rhombus = {Vec2(0, 0), Vec2(10, -1), Vec2(20, 0), Vec2(10, 1)};
    std::vector<Triangulator::Triangle> triangles;
    std::string error;
    ASSERT_TRUE(Triangulator::triangulate(rhombus, triangles, error));
    for (const auto& t : triangles) {
        const std::set<int> corners(t.begin(), t.end());
        // Corners 1 and 3 are 2 apart, corners 0 and 2 are 20 apart. Both triangles hold 1 and 3
        // only if the cut runs along the short diagonal.
        EXPECT_TRUE(corners.count(1) && corners.count(3));
    }
}

TEST_F(AutoPolygonTest, TriangulatorHandlesRandomOutlines)
{
    // A fixed seed makes each run test the same outlines, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 fit a float exactly, so the result is at least 0 and always
        // below 1.
        return (seed >> 8) / 16777216.0f;
    };
    for (int round = 0; round < 200; ++round) {
        // Star-shaped outlines are always simple: whole triangulations.
        const int n = 3 + round % 40;
        std::vector<Vec2> star;
        for (int i = 0; i < n; ++i) {
            // Each point stays within the first 80% of its own slice of the circle, so the angles
            // keep rising and neighbours never share one before rounding.
            const float angle = 6.2831853f * (i + 0.8f * next()) / n;
            const float radius = 5 + 20 * next();
            star.emplace_back(std::round(radius * std::cos(angle) * 10) / 10,
                              std::round(radius * std::sin(angle) * 10) / 10);
        }
        std::vector<Triangulator::Triangle> triangles;
        std::string error;
        if (Triangulator::triangulate(star, triangles, error)) {
            EXPECT_EQ(triangles.size(), star.size() - 2u);
            for (const auto& t : triangles)
                EXPECT_GT(area(star, t), 0.0);
        } else {
            // Rounding may put a point on a neighbour's edge; that is refused, not half done.
            EXPECT_TRUE(triangles.empty());
        }

        // Arbitrary point soups: an answer or a refusal, never a hang or a crash.
        std::vector<Vec2> soup;
        // Whole coordinates from 0 to 7 leave just 64 places for up to 42 points, which makes
        // duplicates, crossings and collinear runs likely.
        for (int i = 0; i < n; ++i)
            soup.emplace_back(std::floor(next() * 8), std::floor(next() * 8));
        triangles.clear();
        if (Triangulator::triangulate(soup, triangles, error)) {
            EXPECT_EQ(triangles.size(), soup.size() - 2u);
        }
    }
}

} // namespace test
} // namespace ge
