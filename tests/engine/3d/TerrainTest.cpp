#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "Scene3DFixture.h"
#include "engine/3d/Terrain.h"
#include "engine/3d/TerrainChunk.h"
#include "tests/support/LogCapture.h"

using namespace ge;

namespace {

class TerrainTest : public Scene3DFixture {
protected:
    using Heights = std::function<int(int x, int y)>;

    std::string heightMap(int width, int height, const Heights& value)
    {
        static int serial = 0;
        return writeImage("height" + std::to_string(serial++) + ".png", width, height, [&](int x, int y) {
            const auto v = static_cast<unsigned char>(value(x, y));
            return Color4B(v, v, v, 255);
        });
    }

    Terrain::TerrainData data(const std::string& map, float chunk, float mapHeight = 2, float scale = 1)
    {
        Terrain::TerrainData d(map, writeSolid("detail.png", Color4B(255, 0, 0, 255)), Size(chunk, chunk), mapHeight,
                               scale);
        return d;
    }

    Terrain* terrain(const Terrain::TerrainData& d, Terrain::CrackFixMode mode = Terrain::CrackFixMode::STITCH)
    {
        Terrain* t = Terrain::create(d, mode);
        if (t)
            add3D(t);
        return t;
    }

    void lookFrom(const Vec3& eye, const Vec3& target = Vec3(0, 0, 0))
    {
        camera->setPosition3D(eye);
        camera->lookAt(target);
    }

    static const Heights flat;
};

const TerrainTest::Heights TerrainTest::flat = [](int, int) { return 128; };

TEST_F(TerrainTest, HeightMapSizesMakeTheChunkGridOrAreRefused)
{
    struct Case {
        const char* name;
        int width, height;
        float chunk;
        int rows, columns; // 0: refused
        std::size_t chunkVertices;
    };
    const Case cases[] = {
        {"power of two plus one", 65, 65, 8, 8, 8, 81},
        {"power of two", 64, 64, 8, 8, 8, 81},
        {"not square", 33, 17, 8, 2, 4, 81},
        {"one chunk", 9, 9, 8, 1, 1, 81},
        {"48 a side", 48, 48, 8, 0, 0, 0},
        {"one side only", 65, 48, 8, 0, 0, 0},
        {"no chunk size", 65, 65, 0, 0, 0, 0},
        {"fractional chunk", 65, 65, 7.5f, 0, 0, 0},
        {"chunk beyond the map", 17, 17, 32, 0, 0, 0},
        {"more than 256 chunks a side", 513, 3, 1, 0, 0, 0},
        {"too many vertices for 16-bit indices", 513, 513, 256, 0, 0, 0},
        {"more grid vertices than the budget", 4097, 2049, 32, 0, 0, 0},
        {"chunk size beyond any int", 65, 65, 1e30f, 0, 0, 0},
        {"chunk size not a number", 65, 65, NAN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string map = heightMap(c.width, c.height, flat);
        LogCapture log;
        Terrain* t = Terrain::create(data(map, c.chunk), Terrain::CrackFixMode::STITCH);
        if (c.rows == 0) {
            EXPECT_EQ(t, nullptr) << c.name;
            EXPECT_TRUE(log.contains("Terrain")) << c.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->getChunkRows(), c.rows) << c.name;
        EXPECT_EQ(t->getChunkColumns(), c.columns) << c.name;
        EXPECT_TRUE(t->getTerrainSize().equals(Size(c.width, c.height))) << c.name;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.columns; ++col)
                EXPECT_EQ(t->getChunkVertexCount(r, col), c.chunkVertices) << c.name << " " << r << " " << col;
        EXPECT_EQ(t->getHeightData().size(), static_cast<std::size_t>(c.width) * c.height) << c.name;
    }
    LogCapture log;
    EXPECT_EQ(Terrain::create(data(dir + "/missing.png", 8)), nullptr);
    EXPECT_TRUE(log.contains("missing.png"));
}

TEST_F(TerrainTest, SkirtsHangBelowEveryEdge)
{
    Terrain::TerrainData d = data(heightMap(17, 17, flat), 8, 2, 0.5f);
    d._skirtHeightRatio = 2;
    Terrain* t = terrain(d, Terrain::CrackFixMode::SKIRT);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getChunkVertexCount(0, 0), 81u + 4 * 9);
    // Flat at height 128 / 255 * 2 - 1; skirts 8 x ratio x scale lower.
    const float top = 128 / 255.0f * 2 - 1;
    EXPECT_NEAR(t->getChunkBox(1, 1)->_max.y, top, 1e-5f);
    EXPECT_NEAR(t->getChunkBox(1, 1)->_min.y, top - 8, 1e-5f);
}

TEST_F(TerrainTest, HeightsNormalsAndQueries)
{
    // A ramp along x: pixel value 4 per column.
    const std::string ramp = heightMap(65, 65, [](int x, int) { return x * 4 > 255 ? 255 : x * 4; });
    Terrain* t = terrain(data(ramp, 8, 255, 1));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->getImageHeight(0, 5), -127.5f);
    EXPECT_FLOAT_EQ(t->getImageHeight(10, 5), 40 - 127.5f);
    EXPECT_FLOAT_EQ(t->getMinHeight(), -127.5f);
    EXPECT_FLOAT_EQ(t->getMaxHeight(), 127.5f);

    // The grid is centred with integer halves; queries halve the exact size,
    // so their origin corner is at -32.5.
    struct Case {
        float x, z, height;
    };
    const Case cases[] = {
        {-32.5f, 0, -127.5f}, // pixel 0
        {-22.5f, 3, 40 - 127.5f}, // pixel 10
        {-22.25f, 3, 41 - 127.5f}, // a quarter of the way to pixel 11
        {30, 30, (120.5f + 124.5f) / 2}, // halfway between pixels 62 and 63
        {31.6f, 0, 0}, // px 64.1: beyond the far edge
        {-33, 0, 0}, // before the near edge
        {0, 40, 0}, // beyond in z
    };
    for (const Case& c : cases) {
        Vec3 normal(9, 9, 9);
        const float h = t->getHeight(c.x, c.z, &normal);
        const Vec2 p = t->convertToTerrainSpace(Vec2(c.x, c.z));
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < 64 && p.y < 64;
        EXPECT_NEAR(h, c.height, 1e-3f) << c.x << " " << c.z;
        if (!inside)
            EXPECT_EQ(normal, Vec3()) << c.x;
        else
            EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(t->getHeight(std::nanf(""), 0), 0.0f);

    // Scaling the node in y scales the answers, not the vertices.
    t->setScaleY(2);
    EXPECT_NEAR(t->getHeight(-22.5f, 3), 2 * (40 - 127.5f), 1e-3f);
    EXPECT_FLOAT_EQ(t->getHeightData()[10], 40 - 127.5f);
    // Moving it moves the query frame.
    t->setScaleY(1);
    t->setPosition3D(Vec3(100, 0, 0));
    EXPECT_NEAR(t->getHeight(-22.5f + 100, 3), 40 - 127.5f, 1e-3f);
    // Raising it leaves the answer in the terrain's own space: the ground in
    // the world is its y plus the answer (the README's line).
    t->setPosition3D(Vec3(100, 7, 0));
    EXPECT_NEAR(t->getHeight(-22.5f + 100, 3), 40 - 127.5f, 1e-3f);
    EXPECT_NEAR(t->getPositionY() + t->getHeight(-22.5f + 100, 3), 7 + 40 - 127.5f, 1e-3f);
}

TEST_F(TerrainTest, FlatMapsHaveUpNormalsAndFixedHeights)
{
    for (int value : {0, 255}) {
        Terrain* t = terrain(data(heightMap(17, 17, [value](int, int) { return value; }), 8, 2, 0.1f));
        ASSERT_NE(t, nullptr);
        const float expected = value == 0 ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(t->getMinHeight(), expected);
        EXPECT_FLOAT_EQ(t->getMaxHeight(), expected);
        EXPECT_EQ(t->getNormal(3, 4), Vec3(0, 1, 0));
        // A pixel past the image, as far as an int goes, has an up normal.
        for (int far : {-1, 17, INT_MAX, INT_MIN})
            EXPECT_EQ(t->getNormal(far, far), Vec3(0, 1, 0)) << far;
        Vec3 normal;
        EXPECT_FLOAT_EQ(t->getHeight(0.05f, 0.05f, &normal), expected);
        EXPECT_EQ(normal, Vec3(0, 1, 0));
    }
}

TEST_F(TerrainTest, LevelsFollowTheCameraDistance)
{
    // 8 x 8 chunks of 8 units; chunk (0, 0) is centred at (-28, -28).
    Terrain* t = terrain(data(heightMap(65, 65, flat), 8));
    ASSERT_NE(t, nullptr);
    t->setLODDistance(32, 64, 96);
    struct Case {
        float distance;
        int lod;
    };
    const Case cases[] = {{10, 0}, {32, 0}, {33, 1}, {70, 2}, {96, 2}, {100, 3}};
    for (const Case& c : cases) {
        lookFrom(Vec3(-28 + c.distance, 50, -28), Vec3(0, 0, 0));
        frame();
        EXPECT_EQ(t->getChunkLod(0, 0), c.lod) << c.distance;
    }
    // A camera that does not move keeps the levels, even when the terrain moves.
    lookFrom(Vec3(-28, 50, -28), Vec3(0, 0, 0));
    frame();
    EXPECT_EQ(t->getChunkLod(0, 0), 0);
    t->setPosition3D(Vec3(500, 0, 0));
    frame();
    EXPECT_EQ(t->getChunkLod(0, 0), 0);
}

TEST_F(TerrainTest, ChunksShareIndexBuffersByCase)
{
    // Every chunk near enough for level 0.
    Terrain* stitched = terrain(data(heightMap(33, 33, flat), 8));
    Terrain* skirted = terrain(data(heightMap(33, 33, flat), 8), Terrain::CrackFixMode::SKIRT);
    ASSERT_NE(stitched, nullptr);
    ASSERT_NE(skirted, nullptr);
    for (Terrain* t : {stitched, skirted})
        t->setLODDistance(1000, 2000, 3000);
    lookFrom(Vec3(0, 60, 60));
    frame();
    // Stitching: corners, edges and the inside differ by which neighbours exist.
    EXPECT_EQ(stitched->getIndexBufferCount(), 9u);
    // Skirts: one buffer per level.
    EXPECT_EQ(skirted->getIndexBufferCount(), 1u);

    // Levels spread over distance: still one buffer per level with skirts.
    skirted->setLODDistance(8, 16, 24);
    lookFrom(Vec3(-16, 60, -16), Vec3(0, 0, 0));
    frame();
    EXPECT_EQ(skirted->getChunkLod(0, 0), 0);
    EXPECT_EQ(skirted->getChunkLod(3, 3), 3);
    EXPECT_EQ(skirted->getIndexBufferCount(), 4u);

    // A single chunk without neighbours builds its full grid.
    Terrain* single = terrain(data(heightMap(9, 9, flat), 8));
    ASSERT_NE(single, nullptr);
    frame();
    EXPECT_EQ(single->getIndexBufferCount(), 1u);
    EXPECT_EQ(single->getDrawnChunkCount(), 1);
}

TEST(TerrainIndexPatternTest, StitchAndSkirtPatterns)
{
    using Triangles = std::vector<std::uint16_t>;
    auto slice = [](const Triangles& all, std::size_t from, std::size_t count) {
        return Triangles(all.begin() + from, all.begin() + from + count);
    };
    Triangles out;
    const bool none[4] = {false, false, false, false};
    terrain::stitchIndices(out, 8, 8, 1, none);
    EXPECT_EQ(out.size(), 4u * 4 * 6);
    EXPECT_EQ(slice(out, 0, 6), (Triangles{0, 18, 2, 2, 18, 20}));

    // Coarser on the left only: the interior, then the left edge's fans, ...
    const bool left[4] = {true, false, false, false};
    terrain::stitchIndices(out, 8, 8, 1, left);
    EXPECT_EQ(slice(out, 24, 9), (Triangles{2, 0, 36, 2, 36, 20, 20, 36, 38}));
    // ... and last the back edge, not coarser.
    EXPECT_EQ(slice(out, out.size() - 12, 12), (Triangles{2, 20, 22, 2, 22, 4, 4, 22, 24, 4, 24, 6}));

    // Skirts of a 4 x 4 chunk: the grid, then the right skirt from vertex 25.
    const int offsets[4] = {25, 30, 35, 40};
    terrain::skirtIndices(out, 4, 4, 0, offsets);
    EXPECT_EQ(out.size(), 192u);
    EXPECT_EQ(slice(out, 96, 6), (Triangles{4, 9, 25, 25, 9, 26}));

    // Every case of an 8 x 8 chunk stays inside its vertices.
    for (int lod = 0; lod < 4; ++lod) {
        for (int mask = 0; mask < 16; ++mask) {
            const bool coarser[4] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
            if (lod == 3 && mask != 0)
                continue; // nothing is coarser than the coarsest level
            terrain::stitchIndices(out, 8, 8, lod, coarser);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.size() % 3, 0u);
            EXPECT_LT(*std::max_element(out.begin(), out.end()), 81) << lod << " " << mask;
        }
        const int skirts[4] = {81, 90, 99, 108};
        terrain::skirtIndices(out, 8, 8, lod, skirts);
        EXPECT_LT(*std::max_element(out.begin(), out.end()), 117) << lod;
    }
}

TEST(TerrainSmoothingTest, CoarseLevelsOfSteepChunksTakeWindowMeans)
{
    // A 16 x 16 chunk whose only raised vertex is (3, 3), one above the window's
    // weightless first row and column of the vertex (4, 4) at level 2.
    const int gx = 16, w = gx + 1;
    std::vector<Terrain::TerrainVertex> vertices(static_cast<std::size_t>(w) * w);
    auto y = [&](int r, int c) -> float& { return vertices[static_cast<std::size_t>(r) * w + c]._position.y; };
    y(3, 3) = 8;
    std::vector<Terrain::TerrainVertex> out;
    // Weights per axis 0, 1, 2, 1 (sum 4): (3, 3) weighs 1 x 1 of 16.
    terrain::smoothForLod(vertices, out, gx, gx, 2, 2.0f);
    EXPECT_FLOAT_EQ(out[4 * w + 4]._position.y, 8.0f / 16);
    EXPECT_FLOAT_EQ(out[3 * w + 3]._position.y, 8.0f); // not on the level's grid
    // A vertex of the first row of a window weighs nothing.
    y(3, 3) = 0;
    y(2, 4) = 8;
    terrain::smoothForLod(vertices, out, gx, gx, 2, 2.0f);
    EXPECT_FLOAT_EQ(out[4 * w + 4]._position.y, 0.0f);
    y(2, 4) = 0;
    y(3, 3) = 8;
    struct Case {
        int lod;
        float slope;
    };
    for (const Case& c : {Case{1, 5.0f}, Case{2, 1.2f}, Case{3, std::nanf("")}}) {
        terrain::smoothForLod(vertices, out, gx, gx, c.lod, c.slope);
        EXPECT_FLOAT_EQ(out[4 * w + 4]._position.y, 0.0f) << c.lod << " " << c.slope;
    }
}

TEST_F(TerrainTest, FrustumCullingSkipsChunksOutOfView)
{
    Terrain* t = terrain(data(heightMap(65, 65, flat), 8));
    ASSERT_NE(t, nullptr);
    lookFrom(Vec3(-28, 5, 0), Vec3(-28, 0, -40)); // over the left edge, looking along it
    frame();
    const int culled = t->getDrawnChunkCount();
    EXPECT_GT(culled, 0);
    EXPECT_LT(culled, 64);
    t->setIsEnableFrustumCull(false);
    lookFrom(Vec3(-28, 5, 1), Vec3(-28, 0, -40)); // the flag counts from the next moved view
    frame();
    EXPECT_EQ(t->getDrawnChunkCount(), 64);
}

TEST_F(TerrainTest, DetailMapsBlendByTheAlphaMap)
{
    const std::string map = heightMap(17, 17, flat);
    // Left half: red channel (detail 0); right half: green channel (detail 1).
    // Alpha 255 everywhere, so the fourth weight (one minus alpha) is 0.
    const std::string alpha = writeImage(
        "alpha.png", 16, 16, [](int x, int) { return x < 8 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255); });
    const Terrain::DetailMap maps[2] = {
        Terrain::DetailMap(writeSolid("red.png", Color4B(255, 0, 0, 255)), 4),
        Terrain::DetailMap(writeSolid("green.png", Color4B(0, 255, 0, 255)), 4),
    };
    Terrain::TerrainData d(map, alpha, maps, 2, Size(8, 8), 2, 1);
    Terrain* t = terrain(d);
    ASSERT_NE(t, nullptr);
    lookFrom(Vec3(0, 20, 0.01f), Vec3(0, 0, 0)); // straight down, x to the right
    frame();
    EXPECT_RGB(pixel(20, 32), 255, 0, 0);
    EXPECT_RGB(pixel(44, 32), 0, 255, 0);

    // A black alpha texel with full alpha weighs every map 0.
    const std::string black = writeSolid("black.png", Color4B(0, 0, 0, 255));
    Terrain::TerrainData dark(map, black, maps, 2, Size(8, 8), 2, 1);
    t->removeFromParent();
    terrain(dark);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);

    // Without an alpha map: detail map 0 stretched once over the terrain.
    const std::string halves = writeImage(
        "halves.png", 16, 16, [](int x, int) { return x < 8 ? Color4B(0, 0, 255, 255) : Color4B(255, 255, 0, 255); });
    Terrain::TerrainData single(map, halves, Size(8, 8), 2, 1);
    scene->removeAllChildren();
    scene->addChild(camera);
    Terrain* plain = terrain(single);
    plain->setDrawWire(true); // stored only
    frame();
    EXPECT_RGB(pixel(20, 32), 0, 0, 255);
    EXPECT_RGB(pixel(44, 32), 255, 255, 0);

    // A light map darkens where it is dark; the light direction scales the rest.
    plain->setLightMap(writeImage(
        "light.png", 16, 16, [](int, int y) { return y < 8 ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 255); }));
    plain->setLightDir(Vec3(0, -0.5f, 0));
    lookFrom(Vec3(0, 20, 0.02f), Vec3(0, 0, 0)); // a moved view
    frame();
    EXPECT_RGB(pixel(20, 44), 0, 0, 128);
    EXPECT_RGB(pixel(20, 20), 0, 0, 0);
}

TEST_F(TerrainTest, NoCracksBetweenLevels)
{
    // Steep noise, seen at a slant with every level in view: any crack shows
    // the blue background through the red surface.
    const std::string noise = heightMap(65, 65, [](int x, int y) { return (x * 37 + y * 91 + x * y * 13) % 256; });
    for (auto mode : {Terrain::CrackFixMode::STITCH, Terrain::CrackFixMode::SKIRT}) {
        scene->removeAllChildren();
        scene->addChild(camera);
        director->setClearColor(Color4F(0, 0, 1, 1));
        Terrain* t = terrain(data(noise, 8, 6, 1), mode);
        ASSERT_NE(t, nullptr);
        t->setLODDistance(6, 14, 22);
        t->setLightDir(Vec3(0, -1, 0));
        lookFrom(Vec3(0, 25, 30), Vec3(0, 0, -5));
        frame();
        int lods[4] = {0, 0, 0, 0};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ++lods[t->getChunkLod(r, c)];
        for (int lod = 0; lod < 4; ++lod)
            EXPECT_GT(lods[lod], 0) << lod;
        int holes = 0;
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 56; ++x) {
                const test::RGBA p = pixel(x, y);
                if (p.b > 128 && p.r < 64)
                    ++holes;
            }
        EXPECT_EQ(holes, 0) << static_cast<int>(mode);
    }
}

} // namespace
