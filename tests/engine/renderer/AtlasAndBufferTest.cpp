/*
 * Tests the quad atlas and the vertex and index buffers against a live GL context. Editing is
 * checked by tagging quads and reading their order back as letters; drawing is checked by reading
 * pixels and by the renderer's counts of batches and vertices. Those counts add up across draws,
 * so tests clear them before the part they measure. Capacity tests push sizes past the bounds and
 * expect a refusal or a clamped value, with no GL error left behind.
 */
#include "RendererFixture.h"

#include "engine/renderer/BatchCommand.h"
#include "engine/renderer/PrimitiveCommand.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/VertexIndexBuffer.h"

#include <string>

namespace ge {
namespace test {

using AtlasTest = RendererFixture;

namespace {

// The rest of the quad is zero; the tag sits in the x of the top left corner, where tags() looks
// for it.
V3F_C4B_T2F_Quad tagged(float tag)
{
    V3F_C4B_T2F_Quad q{};
    q.tl.vertices.x = tag;
    return q;
}

// Spells the atlas as one letter per quad, so tag 0 reads as A and 13 as N. Tags need to be whole
// numbers from 0 to 25 to give letters.
std::string tags(TextureAtlas& atlas)
{
    std::string text;
    const V3F_C4B_T2F_Quad* quads = atlas.getQuads();
    for (std::int64_t i = 0; i < atlas.getTotalQuads(); ++i)
        text += static_cast<char>('A' + static_cast<int>(quads[i].tl.vertices.x));
    return text;
}

} // namespace

TEST_F(AtlasTest, QuadEditing)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(255, 0, 0, 255)), 10));
    // Updating the index just past the last quad appends it, so the total grows from 0 to 5.
    for (int i = 0; i < 5; ++i)
        atlas.updateQuad(tagged(static_cast<float>(i)), i);
    EXPECT_EQ(tags(atlas), "ABCDE");
    // The arguments are the old index, the number of quads and the new index. The new index counts
    // after the quads are taken out: moving D from 1 to 3 in ADBCE leaves ABCE, and D goes in at 3
    // to give ABCDE.
    atlas.moveQuadsFromIndex(3, 1, 1);
    EXPECT_EQ(tags(atlas), "ADBCE");
    atlas.moveQuadsFromIndex(1, 1, 3);
    EXPECT_EQ(tags(atlas), "ABCDE");
    atlas.moveQuadsFromIndex(1, 1, 3);
    EXPECT_EQ(tags(atlas), "ACDBE");
    atlas.insertQuad(tagged(13), 0);
    EXPECT_EQ(tags(atlas), "NACDBE");
    atlas.removeQuadAtIndex(1);
    EXPECT_EQ(tags(atlas), "NCDBE");

    // Index 8 is past the five quads in use, so the total jumps to 9 and takes in the unwritten
    // slots between.
    atlas.updateQuad(tagged(7), 8);
    EXPECT_EQ(atlas.getTotalQuads(), 9);
    // Shrinking below the total cuts the total as well. Growing again yields zeroed slots, as
    // index 9 shows.
    ASSERT_TRUE(atlas.resizeCapacity(4));
    EXPECT_EQ(atlas.getTotalQuads(), 4);
    ASSERT_TRUE(atlas.resizeCapacity(10));
    EXPECT_EQ(atlas.getQuads()[9].tl.vertices.x, 0.0f);
}

// A script may initialise an atlas again: it starts empty at the new
// capacity, and the quads before go (under the leak checker, kept ones show).
TEST_F(AtlasTest, InitialisedAgainStartsAfresh)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(255, 0, 0, 255)), 10));
    atlas.updateQuad(tagged(1), 0);
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(0, 255, 0, 255)), 4));
    EXPECT_EQ(atlas.getTotalQuads(), 0);
    EXPECT_EQ(atlas.getCapacity(), 4);
    // Index 3 is the last slot of the new capacity, and writing it alone brings the total to 4.
    atlas.updateQuad(tagged(2), 3);
    EXPECT_EQ(atlas.getTotalQuads(), 4);
}

// Sizes above MAX_QUADS or below zero are refused. A null texture is no reason to refuse, so the
// atlas of 16 is made without one.
TEST_F(AtlasTest, CapacityIsBounded)
{
    TextureAtlas atlas;
    EXPECT_FALSE(atlas.initWithTexture(nullptr, TextureAtlas::MAX_QUADS + 1));
    EXPECT_FALSE(atlas.initWithTexture(nullptr, -1));
    TextureAtlas fits;
    ASSERT_TRUE(fits.initWithTexture(nullptr, 16));
    // A refused resize leaves the atlas as it was, still with room for 16.
    EXPECT_FALSE(fits.resizeCapacity(TextureAtlas::MAX_QUADS + 1));
    EXPECT_EQ(fits.getCapacity(), 16);
    // Past what one draw's 16-bit indices reach, and back.
    EXPECT_TRUE(fits.resizeCapacity(TextureAtlas::QUADS_PER_DRAW * 2 + 1));
    EXPECT_TRUE(fits.resizeCapacity(8));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An owner that lifts the bound may ask for more than memory holds: the
// atlas is left empty, with no capacity over quads that were never made.
// (The sanitizers report such a request instead of failing it.)
TEST_F(AtlasTest, AFailedAllocationLeavesAnEmptyAtlas)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator reports the request";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // This check is nested because a compiler without __has_feature can't parse its call, even
    // behind a defined() in the same condition.
    GTEST_SKIP() << "the sanitizer's allocator reports the request";
#endif
#endif
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(255, 0, 0, 255)), 4));
    // With the bound lifted, the request gets past the size check and fails in the allocation
    // itself: 2^50 quads of four 24-byte vertices come to about 10^17 bytes.
    atlas.setMostQuads(std::int64_t{1} << 50);
    EXPECT_FALSE(atlas.initWithTexture(solidTexture(Color4B(0, 255, 0, 255)), std::int64_t{1} << 50));
    EXPECT_EQ(atlas.getCapacity(), 0);
    EXPECT_EQ(atlas.getTotalQuads(), 0);
    // With a capacity of zero these calls must do nothing, and the update must not raise the
    // total.
    atlas.clearQuadRange(0, 1);
    atlas.updateQuad(tagged(1), 0);
    atlas.drawQuads();
    EXPECT_EQ(atlas.getTotalQuads(), 0);
}

// Quads past the first QUADS_PER_DRAW draw in further calls that reuse the
// same indices, whatever range is asked for.
TEST_F(AtlasTest, AtlasLargerThanOneDrawDrawsEveryQuad)
{
    // Makes three runs: two full ones and a last one of 10 quads.
    const std::int64_t perDraw = TextureAtlas::QUADS_PER_DRAW, total = perDraw * 2 + 10;
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(255, 255, 255, 255)), total));
    // Quads cover nothing except three markers: one in each run of quads.
    for (std::int64_t i = 0; i < total; ++i)
        atlas.updateQuad(quad(0, 0, 0, 0), i);
    const Color4B red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    // One marker per run, side by side on screen: quad 5 in the first, perDraw + 3 in the second
    // and the very last quad in the third.
    atlas.updateQuad(quad(0, 0, 16, 16, red), 5);
    atlas.updateQuad(quad(16, 0, 32, 16, green), perDraw + 3);
    atlas.updateQuad(quad(32, 0, 48, 16, blue), total - 1);
    struct Case {
        std::int64_t count, start;
        std::uint64_t draws;
        bool red, green, blue;
    };
    // Runs are cut at fixed multiples of perDraw, not counted from the start of the range. So
    // perDraw quads from 4 end at perDraw + 3 and take two draws, reaching red and green but not
    // blue. A count of total from perDraw + 3 is clipped to the end of the atlas and takes two as
    // well.
    for (const Case& c : {Case{total, 0, 3, true, true, true}, Case{perDraw, 4, 2, true, true, false},
                          Case{total, perDraw + 3, 2, false, true, true}, Case{1, total - 1, 1, false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.count << " from " << c.start);
        glClear(GL_COLOR_BUFFER_BIT);
        GL::resetCallCounts();
        renderer->clearDrawStats();
        // The atlas is drawn here without a command, so the test itself has to put the program in
        // use and set its matrices.
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        atlas.drawNumberOfQuads(c.count, c.start);
        EXPECT_EQ(GL::callCounts().drawCalls, c.draws);
        EXPECT_EQ(renderer->getDrawnBatches(), static_cast<std::int64_t>(c.draws));
        // Reads the middle of each 16-pixel marker; a marker outside the range must not show.
        EXPECT_EQ(pixelAt(8, 8).r == 255, c.red);
        EXPECT_EQ(pixelAt(24, 8).g == 255, c.green);
        EXPECT_EQ(pixelAt(40, 8).b == 255, c.blue);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The layout of the first run is back for the next atlas drawn.
    TextureAtlas small;
    ASSERT_TRUE(small.initWithTexture(solidTexture(Color4B(255, 255, 255, 255)), 1));
    small.updateQuad(quad(48, 48, 64, 64, green), 0);
    // The large atlas ends on its third run, so a vertex layout left there would make the small
    // atlas read the wrong quads.
    atlas.drawQuads();
    small.drawQuads();
    atlas.drawNumberOfQuads(1, 5);
    EXPECT_EQ(pixelAt(56, 56).g, 255);
    glClear(GL_COLOR_BUFFER_BIT);
    atlas.drawNumberOfQuads(1, 5);
    EXPECT_EQ(pixelAt(8, 8).r, 255);
}

TEST_F(AtlasTest, TotalQuadsStayWithinTheCapacity)
{
    // Counts written by hand (labels fill the quads, then add their number)
    // never reach past the quad array the draw copies from.
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(255, 0, 0, 255)), 4));
    atlas.addToTotalQuads(3);
    EXPECT_EQ(atlas.getTotalQuads(), 3);
    // 3 + 1000 is clamped to the capacity of 4, and further down 4 - 1000 is clamped to 0.
    atlas.addToTotalQuads(1000);
    EXPECT_EQ(atlas.getTotalQuads(), 4);
    atlas.getQuads(); // dirty: the next draw uploads the quads
    atlas.drawQuads();
    // Each quad is drawn as two triangles, so it counts six vertices.
    EXPECT_EQ(renderer->getDrawnVertices(), 4 * 6);
    atlas.addToTotalQuads(-1000);
    EXPECT_EQ(atlas.getTotalQuads(), 0);

    // A range past the end draws only what exists.
    atlas.addToTotalQuads(4);
    renderer->clearDrawStats();
    // Ten quads from index 2 are clipped to the two that exist, 2 and 3.
    atlas.drawNumberOfQuads(10, 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 2 * 6);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AtlasTest, BatchCommandDrawsTheAtlasInOneCall)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(solidTexture(Color4B(0, 0, 255, 255)), 4));
    // The quads lie in opposite corners, so the pixel at 48,16 is in neither and shows that the
    // single draw doesn't join them.
    atlas.updateQuad(quad(0, 0, 32, 32), 0);
    atlas.updateQuad(quad(32, 32, 64, 64), 1);
    BatchCommand command;
    command.init(0, GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor"), BlendFunc::DISABLE,
                 &atlas, Mat4::IDENTITY, 0);
    renderer->clearDrawStats();
    // The command is only queued here; the atlas is drawn by render(), so both have to stay alive
    // until then.
    renderer->addCommand(&command, nullptr);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 12);
    EXPECT_EQ(pixelAt(16, 16).b, 255);
    EXPECT_EQ(pixelAt(48, 48).b, 255);
    EXPECT_EQ(pixelAt(48, 16).b, 0);
}

TEST_F(AtlasTest, BuffersClipUpdatesAndPrimitivesDraw)
{
    // Room for 100 vertices of 24 bytes: 12 for the position, 4 for the colour and 8 for the
    // texture coordinates.
    VertexBuffer* vertices = VertexBuffer::create(24, 100, GL_STATIC_DRAW);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(VertexBuffer::create(0, 100, GL_STATIC_DRAW), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 0, GL_STATIC_DRAW), nullptr);
    std::vector<unsigned char> data(24 * 10, 1);
    // Ten vertices from 95 would end at 105; the update is clipped to the buffer and still
    // succeeds. A start of 100 leaves no room for even one vertex and fails.
    EXPECT_TRUE(vertices->updateVertices(data.data(), 10, 95));
    EXPECT_TRUE(vertices->updateVertices(data.data(), 10, -3));
    EXPECT_FALSE(vertices->updateVertices(nullptr, 10, 0));
    EXPECT_FALSE(vertices->updateVertices(data.data(), 10, 100));

    // A full-screen green quad through a primitive with 32-bit indices.
    const Color4B green(0, 255, 0, 255);
    V3F_C4B_T2F corners[4] = {{Vec3(0, 0, 0), green, Vec2()},
                              {Vec3(64, 0, 0), green, Vec2()},
                              {Vec3(0, 64, 0), green, Vec2()},
                              {Vec3(64, 64, 0), green, Vec2()}};
    vertices->updateVertices(corners, 4, 0);
    VertexData* layout = VertexData::create();
    EXPECT_TRUE(layout->setStream(vertices, {false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3}));
    // The colour begins at byte 12, after the three floats of the position, in the same buffer.
    EXPECT_TRUE(layout->setStream(vertices, {true, 12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4}));
    EXPECT_EQ(layout->getStreamCount(), 2u);
    IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 12, GL_STATIC_DRAW);
    // The first six indices are fillers that point outside the four corners. Starting at 6 skips
    // them, and the rest form two triangles, 0 1 2 and 3 2 1, that cover the square.
    const std::uint32_t values[12] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 3, 2, 1};
    EXPECT_TRUE(indices->updateIndices(values, 12, 0));
    Primitive* primitive = Primitive::create(layout, indices, GL_TRIANGLES);
    ASSERT_NE(primitive, nullptr);
    primitive->setStart(6);
    primitive->setCount(6);
    PrimitiveCommand command;
    command.init(0, 0, programState("ShaderPositionColor"), BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);
    renderer->clearDrawStats();
    renderer->addCommand(&command, nullptr);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(pixelAt(10, 50).g, 255);
    EXPECT_EQ(Primitive::create(nullptr, indices, GL_TRIANGLES), nullptr);
}

} // namespace test
} // namespace ge
