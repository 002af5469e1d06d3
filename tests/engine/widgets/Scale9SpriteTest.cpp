/*
 * Draws nine-slice sprites from a small generated texture and checks them in two ways: by the
 * colour of single pixels and by the slice vertices themselves. The sprites come from nine(),
 * which wraps the texture in a plain sprite and hands that over with the cap insets. Size and
 * position are set next, and the drawing tests run a frame before they read pixels or slices.
 * Other tests cover copies, flips and failed loading.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WidgetFixture.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

class Scale9SpriteTest : public WidgetFixture {
protected:
    // A 12 x 12 texture of nine 4 x 4 cells: the corners red, the edges
    // green, the centre blue.
    Texture2D* ninePatchTexture()
    {
        std::vector<unsigned char> pixels(12 * 12 * 4);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Both flags set means a corner, exactly one an edge, neither the centre. The
                // pixel (5, 1) has only edgeY set, so it turns green.
                const bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
                unsigned char* p = &pixels[(y * 12 + x) * 4];
                p[0] = edgeX && edgeY ? 255 : 0;
                p[1] = edgeX != edgeY ? 255 : 0;
                p[2] = !edgeX && !edgeY ? 255 : 0;
                p[3] = 255;
            }
        }
        Image* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 12, 12, 8));
        Texture2D* texture = director->getTextureCache()->addImage(image, "/test/nine");
        image->release();
        texture->setAliasTexParameters(); // exact cells, no blending at their borders
        return texture;
    }
    Scale9Sprite* nine(const Rect& capInsets)
    {
        Sprite* sprite = Sprite::createWithTexture(ninePatchTexture());
        return createNodeFrom(sprite, capInsets);
    }
    static Scale9Sprite* createNodeFrom(Sprite* sprite, const Rect& capInsets)
    {
        Scale9Sprite* s = Scale9Sprite::create();
        s->updateWithSprite(sprite, Rect::ZERO, false, capInsets);
        return s;
    }
};

TEST_F(Scale9SpriteTest, CornersKeepTheirSizeTheCentreStretches)
{
    Scale9Sprite* s = nine(Rect(4, 4, 4, 4));
    EXPECT_EQ(s->getOriginalSize(), Size(12, 12));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPreferredSize(Size(40, 40));
    s->setPosition(Vec2(10, 10));
    scene->addChild(s);
    frame();
    // The sprite covers 10 to 50 on both axes, so this point lies 2 points inside the corner cell,
    // which ends at 14.
    EXPECT_RGB(pixel(12, 12), 255, 0, 0); // bottom left corner
    EXPECT_RGB(pixel(47, 47), 255, 0, 0); // top right corner
    EXPECT_RGB(pixel(30, 12), 0, 255, 0); // bottom edge, stretched
    EXPECT_RGB(pixel(12, 30), 0, 255, 0); // left edge
    EXPECT_RGB(pixel(16, 30), 0, 0, 255); // the centre starts 4 points in
    EXPECT_RGB(pixel(30, 30), 0, 0, 255);
    EXPECT_RGB(pixel(5, 5), 0, 0, 0);
    const auto& triangles = s->getSliceTriangles();
    // Four columns by four rows of shared vertices make 16; nine cells of two triangles each take
    // 9 x 6 = 54 indices.
    EXPECT_EQ(triangles.vertCount, 16);
    EXPECT_EQ(triangles.indexCount, 54);
}

TEST_F(Scale9SpriteTest, ZeroInsetsCutInThirds)
{
    Scale9Sprite* s = nine(Rect::ZERO);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPreferredSize(Size(30, 30));
    scene->addChild(s);
    frame();
    const auto& t = s->getSliceTriangles();
    ASSERT_EQ(t.vertCount, 16);
    // With no insets given, the texture is cut at 12 / 3 = 4. The outer bands keep their 4 points
    // and the middle takes the other 22, from 4 to 26.
    const float xs[4] = {0, 4, 26, 30};
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(t.verts[j].vertices.x, xs[j]);
}

TEST_F(Scale9SpriteTest, SmallerThanTheBandsShrinksThemAndTheCentreVanishes)
{
    Scale9Sprite* s = nine(Rect(4, 4, 4, 4));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPreferredSize(Size(4, 4));
    scene->addChild(s);
    frame();
    const auto& t = s->getSliceTriangles();
    ASSERT_EQ(t.vertCount, 16);
    // The two bands need 4 + 4 = 8 points but only 4 are there, so each is halved to 2. The inner
    // columns meet at 2 and must not cross, which would turn the centre inside out.
    const float xs[4] = {0, 2, 2, 4};
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(t.verts[j].vertices.x, xs[j]);
}

TEST_F(Scale9SpriteTest, QuadRenderingDrawsOneStretchedQuad)
{
    Scale9Sprite* s = nine(Rect(4, 4, 4, 4));
    s->setRenderingType(Scale9Sprite::RenderingType::QUAD);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPreferredSize(Size(24, 24));
    scene->addChild(s);
    frame();
    EXPECT_EQ(s->getSliceTriangles().vertCount, 4);
    EXPECT_EQ(s->getInsetLeft(), 0);
    EXPECT_EQ(s->getInsetTop(), 0);
    EXPECT_RGB(pixel(2, 2), 255, 0, 0);
    EXPECT_RGB(pixel(12, 12), 0, 0, 255);
    // 24 / 12 = 2, so the red corner reaches to 8. Sliced drawing would end it at 4 and show green
    // here.
    EXPECT_RGB(pixel(7, 2), 255, 0, 0) << "the corner stretched by two";
}

TEST_F(Scale9SpriteTest, SizeAndFlipRules)
{
    Scale9Sprite* s = nine(Rect(4, 4, 4, 4));
    s->setScale(2);
    s->setFlippedX(true);
    EXPECT_FLOAT_EQ(s->getScaleX(), 2);
    // The flip is kept as the sign of the node's own scale, while the sprite's getter hides it.
    // Code that needs the signed value has to call the Node version by name.
    EXPECT_FLOAT_EQ(s->Node::getScaleX(), -2);
    EXPECT_EQ(s->getPreferredSize(), Size(12, 12));
    s->setContentSize(Size(20, 20));
    EXPECT_EQ(s->getPreferredSize(), Size(20, 20));

    Scale9Sprite* empty = Scale9Sprite::create();
    EXPECT_EQ(empty->getSprite(), nullptr);
    scene->addChild(empty);
    frame(); // draws nothing, no crash
    EXPECT_EQ(Scale9Sprite::create(""), nullptr);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no such frame"), nullptr);
}

// A resized copy has its own image sprite: each draws its own size.
TEST_F(Scale9SpriteTest, ResizableCopyDrawsIndependently)
{
    Scale9Sprite* a = nine(Rect(4, 4, 4, 4));
    Scale9Sprite* b = a->resizableSpriteWithCapInsets(Rect(4, 4, 4, 4));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->getSprite(), a->getSprite());
    EXPECT_EQ(b->getSprite()->getTexture(), a->getSprite()->getTexture());
    for (Scale9Sprite* s : {a, b}) {
        s->setAnchorPoint(Vec2::ZERO);
        scene->addChild(s);
    }
    a->setPreferredSize(Size(40, 20));
    a->setPosition(Vec2(2, 2));
    b->setPreferredSize(Size(20, 30));
    b->setPosition(Vec2(2, 30));
    frame();
    EXPECT_RGB(pixel(40, 20), 255, 0, 0) << "a's top right corner";
    // b covers x 2 to 22 and y 30 to 60. At a's width of 40 it would also reach the point (40,
    // 58), which has to stay black.
    EXPECT_RGB(pixel(20, 58), 255, 0, 0) << "b's top right corner";
    EXPECT_RGB(pixel(40, 58), 0, 0, 0) << "b is 20 wide";
}

TEST_F(Scale9SpriteTest, ColourReachesTheSlices)
{
    Scale9Sprite* s = nine(Rect(4, 4, 4, 4));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPreferredSize(Size(40, 40));
    scene->addChild(s);
    frame();
    // Set after a first frame has drawn the slices, so a later change of colour has to reach them
    // too. The centre's blue of 255 times 128 / 255 gives 128, with 3 allowed for rounding.
    s->setColor(Color3B(0, 0, 128));
    frame();
    EXPECT_TRUE(rgbIs(pixel(20, 20), 0, 0, 128, 3));
}

} // namespace

namespace {

TEST_F(Scale9SpriteTest, MissingImageFailsWithALogLine)
{
    LogCapture log;
    for (const std::string& file : {std::string("nowhere/missing.png"), std::string()}) {
        EXPECT_EQ(Scale9Sprite::create(file), nullptr) << file;
        EXPECT_EQ(Scale9Sprite::create(file, Rect(0, 0, 4, 4), Rect(1, 1, 2, 2)), nullptr) << file;
        EXPECT_TRUE(log.contains("Scale9Sprite::initWithFile: cannot load the image \"" + file + "\"")) << file;
        // Emptied for each file, so a line from the previous round cannot satisfy the check.
        log.clear();
    }
    Scale9Sprite* sprite = Scale9Sprite::create();
    EXPECT_FALSE(sprite->initWithFile("nowhere/missing.png"));
}

} // namespace
