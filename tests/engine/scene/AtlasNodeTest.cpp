/*
 * Checks a node that draws quads from a texture atlas: the item grid it works out from the texture
 * size, how opacity scales its displayed colour, and how many quads reach the screen. The tests
 * get their nodes from one helper, which hands back an autoreleased node or null when
 * initialisation fails. The drawing test writes quads straight into the node's atlas, attaches the
 * node to the fixture's root, renders, and reads pixels and renderer counters back.
 */
#include "SpriteFixture.h"

#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/AtlasNode.h"
#include "tests/support/LoadAudit.h"

namespace ge {
namespace test {

namespace {

// Subclasses fill the atlas; this one leaves that to the test.
struct TestAtlasNode : AtlasNode {};

class AtlasNodeTest : public SpriteFixture {
protected:
    AtlasNode* atlasNode(Texture2D* tex, int w, int h, int items)
    {
        auto* node = new TestAtlasNode();
        if (!node->initWithTexture(tex, w, h, items)) {
            // The node is not in an autorelease pool yet, so on failure it must be deleted here;
            // once autorelease() has run, a direct delete would leave the pool with a dangling
            // pointer.
            delete node;
            return nullptr;
        }
        node->autorelease();
        return node;
    }
    // A texture whose colours count as premultiplied.
    Texture2D* premultiplied(int w, int h)
    {
        // Four bytes per pixel, all 255. The cast comes first so that the product is computed as
        // size_t rather than int.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 255);
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), w, h, 8, true);
        Texture2D* tex = director->getTextureCache()->addImage(image, "premultiplied");
        image->release();
        return tex;
    }
};

} // namespace

TEST_F(AtlasNodeTest, ItemGridFromTheTextureSize)
{
    Texture2D* tex = texture("grid", 256, 128, std::vector<Color4B>(256 * 128, kWhite));
    AtlasNode* node = atlasNode(tex, 16, 32, 4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getItemsPerRow(), 16);
    EXPECT_EQ(node->getItemsPerColumn(), 4);
    // Partial items are dropped: 256 / 24 gives 10 and 128 / 24 gives 5.
    AtlasNode* other = atlasNode(tex, 24, 24, 4);
    EXPECT_EQ(other->getItemsPerRow(), 10);
    EXPECT_EQ(other->getItemsPerColumn(), 5);
    EXPECT_EQ(node->getQuadsToDraw(), 4);
    EXPECT_EQ(atlasNode(tex, 0, 24, 4), nullptr); // no grid of empty items
    EXPECT_EQ(AtlasNode::create("no/such.png", 4, 4, 1), nullptr);
}

TEST_F(AtlasNodeTest, ColourIsScaledByOpacityForPremultipliedTextures)
{
    AtlasNode* node = atlasNode(premultiplied(4, 4), 2, 2, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isOpacityModifyRGB());
    node->setColor(Color3B(200, 100, 50));
    node->setOpacity(128);
    // Each channel is scaled by 128 / 255 and loses its fraction: 200 becomes 100, 100 becomes 50,
    // 50 becomes 25. getColor() must still return the unscaled value.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(100, 50, 25));
    EXPECT_EQ(node->getColor(), Color3B(200, 100, 50));
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B(200, 100, 50));

    AtlasNode* plain = atlasNode(quadrants(), 1, 1, 1);
    EXPECT_FALSE(plain->isOpacityModifyRGB());
    plain->setColor(Color3B(200, 100, 50));
    plain->setOpacity(128);
    EXPECT_EQ(plain->getDisplayedColor(), Color3B(200, 100, 50));
    EXPECT_EQ(plain->getColor(), Color3B(200, 100, 50));
}

TEST_F(AtlasNodeTest, DrawsItsQuadsInOneCommand)
{
    AtlasNode* node = atlasNode(quadrants(), 1, 1, 4);
    // Four items of one texel each, laid out as a 2 x 2 square of 16-pixel cells, mirrored.
    TextureAtlas* atlas = node->getTextureAtlas();
    for (int i = 0; i < 4; ++i) {
        const float u = (i % 2) * 0.5f, v = (i / 2) * 0.5f;
        // Item 0 starts at x = 32 and item 1 at x = 16, so the order across is the reverse of the
        // texture's. The pixels read below are cell centres, such as (40, 24) for item 0.
        const float x = 16.0f + (1 - i % 2) * 16, y = 16.0f + (i / 2) * 16;
        const Color4B white(255, 255, 255, 255);
        V3F_C4B_T2F_Quad q;
        q.tl = {Vec3(x, y + 16, 0), white, Vec2(u, v)};
        q.bl = {Vec3(x, y, 0), white, Vec2(u, v + 0.5f)};
        q.tr = {Vec3(x + 16, y + 16, 0), white, Vec2(u + 0.5f, v)};
        q.br = {Vec3(x + 16, y, 0), white, Vec2(u + 0.5f, v + 0.5f)};
        atlas->updateQuad(q, i);
    }
    root->addChild(node);
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_PIXEL(40, 24, kRed);
    EXPECT_PIXEL(24, 24, kGreen);
    EXPECT_PIXEL(40, 40, kBlue);
    EXPECT_PIXEL(24, 40, kWhite);

    // Only the first quadsToDraw are drawn, never more than the atlas holds.
    node->setQuadsToDraw(1);
    render();
    EXPECT_PIXEL(40, 24, kRed);
    EXPECT_PIXEL(24, 24, kClear);
    node->setQuadsToDraw(1000);
    render();
    // The request for 1000 is cut to the four quads held; each counts as six indices, hence 24.
    EXPECT_EQ(renderer->getDrawnVertices(), 24);
}

} // namespace test
} // namespace ge
