#include "SpriteFixture.h"

#include <cmath>

#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace ge {
namespace test {

namespace {

class SpriteTest : public SpriteFixture {
protected:
    // A sprite of the 2 x 2 quadrant texture drawn 32 x 32 with its lower-left corner at (16, 16).
    Sprite* quadrantSprite()
    {
        Sprite* sprite = Sprite::createWithTexture(quadrants());
        sprite->setScale(16.0f);
        sprite->setPosition(32, 32);
        root->addChild(sprite);
        return sprite;
    }

    // The colours seen in the four quarters of the 32 x 32 square: top-left, top-right, bottom-left, bottom-right.
    void expectQuarters(Color4B tl, Color4B tr, Color4B bl, Color4B br)
    {
        EXPECT_PIXEL(24, 40, tl);
        EXPECT_PIXEL(40, 40, tr);
        EXPECT_PIXEL(24, 24, bl);
        EXPECT_PIXEL(40, 24, br);
    }
};

} // namespace

TEST_F(SpriteTest, PlainSpriteUsesTheSharedWhiteTexture)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY));
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 2);
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect::ZERO));
    EXPECT_TRUE(sprite->getContentSize().equals(Size::ZERO));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getBatchNode(), nullptr);
    EXPECT_EQ(sprite->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(sprite->getGLProgram()->getDescription().empty(), false);
    EXPECT_EQ(Sprite::create("no/such/file.png"), nullptr);
    EXPECT_EQ(Sprite::create(""), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no such frame"), nullptr);
}

TEST_F(SpriteTest, DrawsItsTextureUprightAroundItsAnchor)
{
    quadrantSprite();
    render();
    expectQuarters(kRed, kGreen, kBlue, kWhite);
    EXPECT_PIXEL(8, 8, kClear);
    EXPECT_PIXEL(50, 50, kClear);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 6);
}

TEST_F(SpriteTest, AnchorAndRotationMoveTheImage)
{
    Sprite* sprite = quadrantSprite();
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(16, 16);
    render();
    expectQuarters(kRed, kGreen, kBlue, kWhite);

    // A quarter turn clockwise about the centre: the top row comes to the right.
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    sprite->setPosition(32, 32);
    sprite->setRotation(90);
    render();
    expectQuarters(kBlue, kRed, kWhite, kGreen);
}

TEST_F(SpriteTest, FlipsMirrorTheImage)
{
    Sprite* sprite = quadrantSprite();
    sprite->setFlippedX(true);
    render();
    expectQuarters(kGreen, kRed, kWhite, kBlue);

    sprite->setFlippedX(true); // unchanged: no second mirror
    sprite->setFlippedY(true);
    render();
    expectQuarters(kWhite, kBlue, kGreen, kRed);

    // A new rectangle rebuilds the quad unmirrored and swaps the texture
    // coordinates instead: the same picture.
    const V3F_C4B_T2F_Quad before = sprite->getQuad();
    sprite->setTextureRect(sprite->getTextureRect());
    render();
    expectQuarters(kWhite, kBlue, kGreen, kRed);
    EXPECT_NE(before.bl.vertices, sprite->getQuad().bl.vertices);
    EXPECT_EQ(sprite->getQuad().bl.vertices, Vec3(0, 0, 0));
}

TEST_F(SpriteTest, TextureRectShowsPartOfTheTexture)
{
    Sprite* sprite = Sprite::createWithTexture(quadrants(), Rect(1, 0, 1, 2));
    sprite->setScale(16.0f);
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(16, 16);
    root->addChild(sprite);
    render();
    EXPECT_TRUE(sprite->getContentSize().equals(Size(1, 2)));
    EXPECT_PIXEL(24, 40, kGreen);
    EXPECT_PIXEL(24, 24, kWhite);
    EXPECT_PIXEL(40, 40, kClear);
}

TEST_F(SpriteTest, RotatedFrameTextureCoordinates)
{
    // A 4 x 8 texture; the frame's rectangle (1, 2, 3, 2) is stored turned, so
    // it covers 2 pixels across and 3 down.
    Texture2D* tex = texture("tall", 4, 8, std::vector<Color4B>(32, kWhite));
    Sprite* sprite = Sprite::createWithTexture(tex, Rect(1, 2, 3, 2), true);
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    EXPECT_EQ(q.bl.texCoords, Vec2(1 / 4.0f, 2 / 8.0f));
    EXPECT_EQ(q.br.texCoords, Vec2(1 / 4.0f, 5 / 8.0f));
    EXPECT_EQ(q.tl.texCoords, Vec2(3 / 4.0f, 2 / 8.0f));
    EXPECT_EQ(q.tr.texCoords, Vec2(3 / 4.0f, 5 / 8.0f));
    EXPECT_TRUE(sprite->getContentSize().equals(Size(3, 2)));
}

TEST_F(SpriteTest, RotatedFrameDrawsUpright)
{
    // The quadrant picture stored turned a quarter clockwise in the texture:
    // rows become columns, read from the right.
    Texture2D* turned = texture("turned", 2, 2, {kBlue, kRed, kWhite, kGreen});
    auto* frame = SpriteFrame::createWithTexture(turned, Rect(0, 0, 2, 2), true, Vec2::ZERO, Size(2, 2));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    sprite->setScale(16.0f);
    sprite->setPosition(32, 32);
    root->addChild(sprite);
    render();
    expectQuarters(kRed, kGreen, kBlue, kWhite);
}

TEST_F(SpriteTest, TrimmedFrameSitsInsideItsUntrimmedSize)
{
    Texture2D* tex = texture("big", 128, 128, std::vector<Color4B>(128 * 128, kWhite));
    auto* frame = SpriteFrame::createWithTexture(tex, Rect(0, 0, 60, 40), false, Vec2(5, -3), Size(100, 100));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(25, 27));
    EXPECT_TRUE(sprite->getContentSize().equals(Size(100, 100)));
    EXPECT_EQ(sprite->getQuad().bl.vertices, Vec3(25, 27, 0));
    EXPECT_EQ(sprite->getQuad().tr.vertices, Vec3(85, 67, 0));
    sprite->setFlippedX(true);
    sprite->setTextureRect(sprite->getTextureRect(), false, sprite->getContentSize());
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(15, 27));

    // Drawn: a 60 x 40 trimmed image inside a 100 x 100 box scaled to 50 x 50.
    Sprite* shown = Sprite::createWithSpriteFrame(frame);
    shown->setScale(0.5f);
    shown->setAnchorPoint(Vec2(0, 0));
    root->addChild(shown);
    render();
    EXPECT_PIXEL(13, 14, kWhite);
    EXPECT_PIXEL(41, 32, kWhite);
    EXPECT_PIXEL(11, 14, kClear);
    EXPECT_PIXEL(13, 12, kClear);
    EXPECT_PIXEL(44, 32, kClear);
    EXPECT_PIXEL(13, 35, kClear);
}

TEST_F(SpriteTest, ColourAndOpacityTintTheVertices)
{
    Texture2D* white = texture("white4", 2, 2, std::vector<Color4B>(4, kWhite));
    Sprite* sprite = Sprite::createWithTexture(white);
    sprite->setScale(16.0f);
    sprite->setPosition(32, 32);
    sprite->setColor(Color3B(255, 0, 0));
    root->addChild(sprite);
    render();
    EXPECT_PIXEL(32, 32, kRed);

    // Cascading opacity halves the child's alpha; the image is not
    // premultiplied, so the colour is left as it is.
    root->setCascadeOpacityEnabled(true);
    root->setOpacity(128);
    EXPECT_EQ(sprite->getDisplayedOpacity(), 128);
    EXPECT_EQ(sprite->getQuad().tl.colors.a, 128);
    EXPECT_EQ(sprite->getQuad().tl.colors.r, 255);

    // With opacityModifyRGB the colour is scaled by the opacity.
    sprite->setOpacityModifyRGB(true);
    EXPECT_EQ(sprite->getQuad().tl.colors.r, 128);
}

TEST_F(SpriteTest, SpritesOfOneMaterialShareADrawCall)
{
    Texture2D* a = quadrants();
    Texture2D* b = texture("other", 2, 2, std::vector<Color4B>(4, kWhite));
    for (int i = 0; i < 3; ++i) {
        Sprite* sprite = Sprite::createWithTexture(a);
        sprite->setPosition(10.0f + i * 10, 10);
        root->addChild(sprite);
    }
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);

    Sprite* other = Sprite::createWithTexture(b);
    other->setPosition(50, 50);
    root->addChild(other);
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);

    // A different blend function breaks the batch too.
    other->setTexture(a);
    other->setBlendFunc(BlendFunc::ADDITIVE);
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
}

TEST_F(SpriteTest, ProgramsWithUniformsDrawEachSpriteAlone)
{
    // A program of its own with a uniform of its own: the texture times a tint.
    const char* vertex = "attribute vec4 a_position; attribute vec2 a_texCoord; varying mediump vec2 v_texCoord;"
                         "void main() { gl_Position = GE_PMatrix * a_position; v_texCoord = a_texCoord; }";
    const char* fragment = "uniform lowp vec4 u_tint; varying mediump vec2 v_texCoord;"
                           "void main() { gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_tint; }";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    state->setUniformVec4("u_tint", Vec4(1, 1, 1, 1));
    ASSERT_GT(state->getUniformCount(), 0u);
    for (int i = 0; i < 2; ++i) {
        Sprite* sprite = Sprite::createWithTexture(quadrants());
        sprite->setScale(8.0f);
        sprite->setPosition(16.0f + i * 32, 16);
        sprite->setGLProgramState(state);
        root->addChild(sprite);
    }
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_PIXEL(12, 20, kRed);
    EXPECT_PIXEL(44, 20, kRed);
}

TEST_F(SpriteTest, NodesStartOnACacheLine)
{
    // Their layout puts what a frame reads on as few lines as it can.
    for (Node* node : {Node::create(), static_cast<Node*>(Sprite::createWithTexture(quadrants()))})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % 64, 0u);
}

TEST_F(SpriteTest, FramesAndTheSpritesShowingThem)
{
    Texture2D* tex = quadrants();
    Texture2D* other = texture("other2", 2, 2, std::vector<Color4B>(4, kWhite));
    auto* frame = SpriteFrame::createWithTexture(tex, Rect(1, 0, 1, 1));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_EQ(frame->getReferenceCount(), 2u); // its own and the sprite's
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_FALSE(sprite->isFrameDisplayed(SpriteFrame::createWithTexture(other, Rect(1, 0, 1, 1))));

    // Made from a texture, the sprite describes what it shows in a new frame each time.
    Sprite* plain = Sprite::createWithTexture(tex, Rect(0, 0, 2, 1));
    director->setContentScaleFactor(2.0f);
    SpriteFrame* first = plain->getSpriteFrame();
    EXPECT_NE(first, plain->getSpriteFrame());
    EXPECT_TRUE(first->getRectInPixels().equals(Rect(0, 0, 4, 2)));
    director->setContentScaleFactor(1.0f);

    // A frame with an anchor point sets the sprite's.
    auto* anchored = SpriteFrame::createWithTexture(tex, Rect(0, 0, 2, 2));
    anchored->setAnchorPoint(Vec2(0.25f, 1));
    plain->setSpriteFrame(anchored);
    EXPECT_EQ(plain->getAnchorPoint(), Vec2(0.25f, 1));
    // An unknown frame leaves the sprite as it was.
    plain->setSpriteFrame(std::string("missing frame"));
    EXPECT_EQ(plain->getSpriteFrame(), anchored);
}

TEST_F(SpriteTest, ShowsAFrameOfACachedAnimation)
{
    Texture2D* tex = quadrants();
    auto* left = SpriteFrame::createWithTexture(tex, Rect(0, 0, 1, 2));
    auto* right = SpriteFrame::createWithTexture(tex, Rect(1, 0, 1, 2));
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames({left, right}, 0.1f), "walk");
    Sprite* sprite = Sprite::createWithSpriteFrame(left);

    sprite->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_EQ(sprite->getSpriteFrame(), right);
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect(1, 0, 1, 2)));
    sprite->setDisplayFrameWithAnimationName("walk", 0);
    EXPECT_EQ(sprite->getSpriteFrame(), left);

    // Refused calls leave the sprite showing what it showed.
    for (const auto& [name, index] :
         {std::pair<const char*, std::ptrdiff_t>{"", 1}, {"run", 0}, {"walk", 2}, {"walk", -1}}) {
        sprite->setDisplayFrameWithAnimationName(name, index);
        EXPECT_EQ(sprite->getSpriteFrame(), left) << name << " " << index;
    }
    AnimationCache::getInstance()->removeAnimation("walk");
    sprite->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_EQ(sprite->getSpriteFrame(), left);
}

TEST_F(SpriteTest, PolygonFrameDrawsItsMesh)
{
    Texture2D* white = texture("white5", 2, 2, std::vector<Color4B>(4, kWhite));
    // A triangle covering the lower-left half of a 2 x 2 frame.
    PolygonInfo info;
    auto* verts = new V3F_C4B_T2F[3];
    verts[0] = {Vec3(0, 0, 0), Color4B(255, 255, 255, 255), Vec2(0, 1)};
    verts[1] = {Vec3(2, 0, 0), Color4B(255, 255, 255, 255), Vec2(1, 1)};
    verts[2] = {Vec3(0, 2, 0), Color4B(255, 255, 255, 255), Vec2(0, 0)};
    info.adoptTriangles(verts, 3, new unsigned short[3]{0, 1, 2}, 3);
    auto* frame = SpriteFrame::createWithTexture(white, Rect(0, 0, 2, 2));
    frame->setPolygonInfo(info);
    EXPECT_TRUE(frame->hasPolygonInfo());

    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    sprite->setScale(16);
    sprite->setPosition(32, 32);
    sprite->setColor(Color3B(0, 0, 255));
    root->addChild(sprite);
    render();
    EXPECT_EQ(renderer->getDrawnVertices(), 3);
    EXPECT_PIXEL(20, 20, kBlue);
    EXPECT_PIXEL(44, 44, kClear);
}

} // namespace test
} // namespace ge
