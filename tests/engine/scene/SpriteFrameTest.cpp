/*
 * Checks a sprite frame on its own, without drawing. One test changes the content scale factor and
 * follows how a frame's values in points and in pixels move together or apart, then what a clone
 * keeps. The other writes a small image to disk, reads it back through a frame and the texture
 * cache, and uses reference counts to show how long a frame holds its texture.
 */
#include "SpriteFixture.h"

#include "engine/scene/SpriteFrame.h"

namespace ge {
namespace test {

namespace {
using SpriteFrameTest = SpriteFixture;
} // namespace

TEST_F(SpriteFrameTest, HoldsGeometryInPointsAndPixels)
{
    Texture2D* tex = quadrants();
    // At factor 2 each point is two pixels, so the rectangle (10, 20, 30, 40) becomes (20, 40, 60,
    // 80).
    director->setContentScaleFactor(2.0f);
    SpriteFrame* frame = SpriteFrame::createWithTexture(tex, Rect(10, 20, 30, 40));
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(20, 40, 60, 80)));
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(Size(60, 80)));
    EXPECT_TRUE(frame->getOriginalSize().equals(Size(30, 40)));
    EXPECT_EQ(frame->getOffset(), Vec2::ZERO);
    EXPECT_FALSE(frame->isRotated());
    EXPECT_FALSE(frame->hasAnchorPoint());

    // Setting the size in points leaves the pixel size alone, whereas setRect below updates its
    // pixel counterpart too.
    frame->setOriginalSize(Size(1, 1));
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(Size(60, 80)));
    frame->setOffsetInPixels(Vec2(4, 6));
    EXPECT_EQ(frame->getOffset(), Vec2(2, 3));
    frame->setRect(Rect(1, 1, 2, 2));
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(2, 2, 4, 4)));
    director->setContentScaleFactor(1.0f);

    frame->setAnchorPoint(Vec2(0.5f, 0));
    EXPECT_TRUE(frame->hasAnchorPoint());
    SpriteFrame* copy = frame->clone();
    // The anchor point is not carried over to a clone, though the texture and rectangle are.
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_EQ(copy->getTexture(), tex);
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
}

TEST_F(SpriteFrameTest, TextureByFileNameComesFromTheCache)
{
    auto* image = new Image();
    const std::vector<Color4B> pixels(4, kRed);
    // Four RGBA pixels of 4 bytes each make the 16 bytes passed for a 2 x 2 image.
    image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()), 16, 2, 2, 8, false);
    const std::string path = ::testing::TempDir() + "frame-texture.png";
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();

    SpriteFrame* frame = SpriteFrame::create(path, Rect(0, 0, 2, 2));
    Texture2D* loaded = frame->getTexture();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(frame->getTexture(), loaded);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey(path), loaded);
    // A missing file still yields a frame; only its texture is null.
    EXPECT_EQ(SpriteFrame::create("no/such.png", Rect(0, 0, 1, 1))->getTexture(), nullptr);

    // Initialised again with another texture, the frame lets go of the first.
    Texture2D* first = quadrants();
    // Counted relative to the start, since the texture already has other holders.
    const auto count = first->getReferenceCount();
    SpriteFrame* reused = SpriteFrame::createWithTexture(first, Rect(0, 0, 1, 1));
    EXPECT_EQ(first->getReferenceCount(), count + 1);
    reused->initWithTexture(loaded, Rect(0, 0, 1, 1));
    EXPECT_EQ(first->getReferenceCount(), count);
}

} // namespace test
} // namespace ge
