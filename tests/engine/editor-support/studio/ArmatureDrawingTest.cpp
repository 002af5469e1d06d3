#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/BatchNode.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/Skin.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/DrawPrimitives.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor-support/studio/ArmatureRigs.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using ge::test::RigBuilder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A running scene on a 64 x 64 headless view, one point a pixel, with 8 x 8
// sprite frames of one colour each.
class ArmatureDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        director = Director::getInstance();
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        GLViewImpl* view = GLViewImpl::createWithRect("armatures", Rect(0, 0, 64, 64));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        view->setDesignResolutionSize(64, 64, ResolutionPolicy::EXACT_FIT);
        director->setProjection(Director::Projection::_2D);
        scene = Scene::create();
        director->runWithScene(scene);
        frame();
    }

    void TearDown() override
    {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        for (Texture2D* texture : textures)
            texture->release();
        ArmatureDataManager::destroyInstance();
        if (director) {
            director->end();
            director->mainLoop();
        }
        ScriptEngineRegistry::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame()
    {
        director->setNextDeltaTimeZero(true);
        director->drawScene();
    }

    void addFrame(const std::string& name, const Color4B& color)
    {
        std::vector<unsigned char> pixels(8 * 8 * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = color.r;
            pixels[i + 1] = color.g;
            pixels[i + 2] = color.b;
            pixels[i + 3] = color.a;
        }
        auto* texture = new Texture2D();
        ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), PixelFormat::RGBA8888, 8, 8, Size(8, 8)));
        textures.push_back(texture);
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8)),
                                                        name);
    }

    // "pair": bone red at rest (0, 0), bone blue at rest (16, 0), z order 1
    // above red; "slide" moves blue 10 to the right over frames 0 to 10.
    void pairRig()
    {
        addFrame("red0.png", Color4B(255, 0, 0, 255));
        addFrame("blue0.png", Color4B(0, 0, 255, 255));
        RigBuilder rig("pair");
        rig.bone("red", "", 0, 0, 1, 0);
        rig.bone("blue", "", 16, 0, 1, 1);
        MovementData* idle = rig.movement("idle", 1, true);
        RigBuilder::keys(idle, "red", {{0}});
        RigBuilder::keys(idle, "blue", {{0}});
        MovementData* slide = rig.movement("slide", 11, false);
        RigBuilder::keys(slide, "red", {{0}});
        RigBuilder::keys(slide, "blue", {{0}, {10, 10}});
        rig.registerAll();
    }

    static ::testing::AssertionResult is(test::RGBA p, int r, int g, int b)
    {
        if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                             << ") wanted (" << r << ", " << g << ", " << b << ")";
    }

    Director* director = nullptr;
    Scene* scene = nullptr;
    std::vector<Texture2D*> textures;
};

} // namespace

TEST_F(ArmatureDrawing, BonesDrawTheirDisplaysWhereTheMovementPutsThem)
{
    pairRig();
    Armature* armature = Armature::create("pair");
    ASSERT_NE(armature, nullptr);
    // The box of both skins, centred on their bones: (-4, -4) to (20, 4).
    EXPECT_TRUE(armature->getContentSize().equals(Size(24, 8)));
    EXPECT_EQ(armature->getOffsetPoints(), Vec2(4, 4));
    EXPECT_EQ(armature->getAnchorPointInPoints(), Vec2(4, 4));
    armature->setPosition(20, 32);
    scene->addChild(armature);
    frame();
    EXPECT_TRUE(is(test::pixelAt(20, 32), 255, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(36, 32), 0, 0, 255));
    EXPECT_TRUE(is(test::pixelAt(28, 32), 0, 0, 0));

    armature->getAnimation()->play("slide");
    for (int i = 0; i < 11; ++i)
        armature->update(kFrame);
    frame();
    EXPECT_TRUE(is(test::pixelAt(46, 32), 0, 0, 255));
    EXPECT_TRUE(is(test::pixelAt(36, 32), 0, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(20, 32), 255, 0, 0));

    // The armature's own transform carries every display.
    armature->setPositionY(12);
    frame();
    EXPECT_TRUE(is(test::pixelAt(46, 12), 0, 0, 255));
    EXPECT_TRUE(is(test::pixelAt(46, 32), 0, 0, 0));

    // Hit test in world space; the later child (higher z) wins.
    EXPECT_EQ(armature->getBoneAtPoint(46, 12), armature->getBone("blue"));
    EXPECT_EQ(armature->getBoneAtPoint(20, 12), armature->getBone("red"));
    EXPECT_EQ(armature->getBoneAtPoint(33, 12), nullptr);
    armature->getBone("red")->setPosition(26, 0);
    armature->getBone("red")->setTransformDirty(true);
    armature->update(0);
    EXPECT_EQ(armature->getBoneAtPoint(46, 12), armature->getBone("blue"));
}

TEST_F(ArmatureDrawing, BlendFunctionsOfSkins)
{
    addFrame("half0.png", Color4B(255, 0, 0, 128));
    RigBuilder rig("glass");
    rig.bone("half");
    MovementData* idle = rig.movement("idle", 1, true);
    RigBuilder::keys(idle, "half", {{0}});
    MovementData* glow = rig.movement("glow", 1, true);
    studio::MovementBoneData* track = RigBuilder::keys(glow, "half", {{0}});
    track->frames.at(0)->blendFunc = {GL_SRC_ALPHA, GL_ONE};
    rig.registerAll();
    Armature* armature = Armature::create("glass");
    armature->setPosition(32, 32);
    scene->addChild(armature);
    auto* skin = dynamic_cast<Skin*>(armature->getBone("half")->getDisplayRenderNode());
    ASSERT_NE(skin, nullptr);

    // A texture without premultiplied alpha under the default blends is
    // blended by its alpha: half of red over black.
    frame();
    EXPECT_EQ(skin->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_TRUE(is(test::pixelAt(32, 32), 128, 0, 0));

    // The armature's own blend comes next; a key frame's blend on the bone wins.
    armature->setBlendFunc(BlendFunc::ADDITIVE);
    frame();
    EXPECT_EQ(skin->getBlendFunc(), BlendFunc::ADDITIVE);
    armature->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    armature->getAnimation()->play("glow");
    frame();
    EXPECT_EQ(skin->getBlendFunc(), (BlendFunc{GL_SRC_ALPHA, GL_ONE}));
}

TEST_F(ArmatureDrawing, ABatchNodeGroupsRunsOfArmatures)
{
    pairRig();
    BatchNode* batch = BatchNode::create();
    scene->addChild(batch);
    Armature* left = Armature::create("pair");
    left->setPosition(10, 32);
    LayerColor* green = LayerColor::create(Color4B(0, 255, 0, 255), 4, 64);
    green->setPosition(24, 0);
    Armature* right = Armature::create("pair");
    right->setPosition(28, 20);
    batch->addChild(left);
    batch->addChild(green);
    batch->addChild(right);
    EXPECT_EQ(left->getBatchNode(), batch);
    frame();
    // Two runs of armatures, each in a group of its own.
    EXPECT_EQ(batch->getGroupCommandCount(), 2u);
    EXPECT_TRUE(is(test::pixelAt(10, 32), 255, 0, 0)); // left red
    EXPECT_TRUE(is(test::pixelAt(26, 32), 0, 255, 0)); // green over left blue (22..30)
    EXPECT_TRUE(is(test::pixelAt(23, 32), 0, 0, 255)); // left blue beside green
    EXPECT_TRUE(is(test::pixelAt(29, 32), 0, 0, 255));
    EXPECT_TRUE(is(test::pixelAt(26, 20), 255, 0, 0)); // right red over green
    EXPECT_TRUE(is(test::pixelAt(44, 20), 0, 0, 255));

    batch->removeChild(left, true);
    EXPECT_EQ(left->getBatchNode(), nullptr);
    frame();
    EXPECT_TRUE(is(test::pixelAt(10, 32), 0, 0, 0));
}

// Armatures and batch nodes draw what is below them themselves: each still
// carries it with its own transform, and hiding either hides all of it.
TEST_F(ArmatureDrawing, AnArmatureAndItsBatchNodeCarryAndHideTheBones)
{
    pairRig();
    BatchNode* batch = BatchNode::create();
    scene->addChild(batch);
    Armature* armature = Armature::create("pair");
    armature->setPosition(10, 32);
    batch->addChild(armature);
    batch->setPosition(0, -20);
    frame();
    EXPECT_TRUE(is(test::pixelAt(10, 12), 255, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(26, 12), 0, 0, 255));
    EXPECT_TRUE(is(test::pixelAt(10, 32), 0, 0, 0));

    const struct {
        const char* name;
        Node* node;
    } hidden[] = {{"armature", armature}, {"batch node", batch}};
    for (const auto& c : hidden) {
        SCOPED_TRACE(c.name);
        c.node->setVisible(false);
        frame();
        EXPECT_TRUE(is(test::pixelAt(10, 12), 0, 0, 0));
        EXPECT_TRUE(is(test::pixelAt(26, 12), 0, 0, 0));
        c.node->setVisible(true);
        frame();
        EXPECT_TRUE(is(test::pixelAt(10, 12), 255, 0, 0));
    }
}

// Draws the collider outlines of an armature in green, in the space its
// parent draws in, after the armature itself.
class ColliderOutlines : public Node {
public:
    static ColliderOutlines* create(Armature* armature)
    {
        auto* node = new ColliderOutlines();
        node->_armature = armature;
        node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override
    {
        _command.init(_globalZOrder, transform, flags);
        _command.func = [this] {
            DrawPrimitives::drawColor4B(0, 255, 0, 255);
            _armature->drawColliderOutlines();
        };
        renderer->addCommand(&_command, nullptr);
    }

private:
    Armature* _armature = nullptr;
    CustomCommand _command;
};

TEST_F(ArmatureDrawing, ColliderOutlinesFollowTheBoneTheyBelongTo)
{
    pairRig();
    // The red bone's skin has a square collider reaching 10.5 each way from
    // the bone: its edges fall on pixel centres. The blue one has none.
    TextureData* texture = TextureData::create();
    ContourData* square = ContourData::create();
    for (const Vec2& corner : {Vec2(-10.5f, -10.5f), Vec2(10.5f, -10.5f), Vec2(10.5f, 10.5f), Vec2(-10.5f, 10.5f)})
        square->addVertex(corner);
    texture->addContourData(square);
    ArmatureDataManager::getInstance()->addTextureData("red0", texture);

    Armature* armature = Armature::create("pair");
    ASSERT_NE(armature, nullptr);
    armature->setPosition(20, 32);
    scene->addChild(armature);
    scene->addChild(ColliderOutlines::create(armature));
    frame();
    // The red bone rests at (20, 32): edges at 9.5, 30.5 across and 21.5,
    // 42.5 up; inside them only the skin.
    EXPECT_TRUE(is(test::pixelAt(9, 32), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(30, 26), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(14, 21), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(25, 42), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(12, 32), 0, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(20, 32), 255, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(36, 21), 0, 0, 0)); // the blue bone has no outline

    // The outline moves with the armature.
    armature->setPosition(30, 20);
    frame();
    EXPECT_TRUE(is(test::pixelAt(19, 20), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(40, 20), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(9, 32), 0, 0, 0));
}

TEST_F(ArmatureDrawing, ANestedArmatureDrawsAtItsHoldingBone)
{
    addFrame("red0.png", Color4B(255, 0, 0, 255));
    RigBuilder inner("inner");
    inner.bone("red", "", 0, 0, 1, 0);
    RigBuilder::keys(inner.movement("idle", 1, true), "red", {{0, 4}});
    inner.registerAll();
    RigBuilder outer("outer");
    ArmatureDisplayData* display = ArmatureDisplayData::create();
    display->displayName = "inner";
    outer.bone("holder", "", 16, 0, 0)->addDisplayData(display);
    RigBuilder::keys(outer.movement("idle", 1, true), "holder", {{0}});
    outer.registerAll();

    Armature* armature = Armature::create("outer");
    ASSERT_NE(armature, nullptr);
    armature->setPosition(12, 32);
    scene->addChild(armature);
    frame();
    // The holder rests 16 along the armature, the inner bone's key puts its
    // skin 4 further: 20 from the armature's origin, drawn 8 wide.
    const Vec2 origin = armature->convertToWorldSpace(Vec2(20, 0));
    EXPECT_TRUE(is(test::pixelAt(static_cast<int>(origin.x), 32), 255, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(static_cast<int>(origin.x) + 6, 32), 0, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(static_cast<int>(origin.x) - 6, 32), 0, 0, 0));
}

TEST_F(ArmatureDrawing, SkinsPlaceTheirQuadInArmatureSpace)
{
    EXPECT_EQ(Skin::createWithSpriteFrameName("absent.png"), nullptr);
    addFrame("tile.png", Color4B(255, 255, 255, 255));
    Skin* skin = Skin::createWithSpriteFrameName("tile.png");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getDisplayName(), "tile.png");

    // Radians to degrees, y mirrored.
    BaseData rest;
    rest.skewX = 0.5f;
    skin->setSkinData(rest);
    EXPECT_NEAR(skin->getRotationSkewX(), 28.64789f, 1e-4);
    rest.skewX = 0;
    rest.skewY = 0.5f;
    skin->setSkinData(rest);
    EXPECT_NEAR(skin->getRotationSkewY(), -28.64789f, 1e-4);

    // Without a bone the rest transform alone places the quad: a move by
    // (10, 20) with the anchor in the middle.
    BaseData moved;
    moved.x = 10;
    moved.y = 20;
    skin->setSkinData(moved);
    skin->updateTransform();
    EXPECT_EQ(skin->getQuad().bl.vertices, Vec3(6, 16, 0));
    EXPECT_EQ(skin->getQuad().tr.vertices, Vec3(14, 24, 0));
    skin->setFlippedX(true);
    skin->updateArmatureTransform();
    skin->updateTransform();
    EXPECT_EQ(skin->getQuad().bl.vertices, Vec3(14, 16, 0)); // mirrored about the rectangle
    skin->setVisible(false);
    skin->updateTransform();
    EXPECT_EQ(skin->getQuad().tr.vertices, Vec3(0, 0, 0));
}
