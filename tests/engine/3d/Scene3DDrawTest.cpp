#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Scene3DFixture.h"
#include "engine/3d/AABB.h"
#include "engine/3d/BillBoard.h"
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/3d/Frustum.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/3d/Skybox.h"
#include "engine/renderer/TextureCube.h"
#include "engine/scene/Sprite.h"

using namespace ge;

namespace {

constexpr float kPi = 3.14159265f;

bool isDark(test::RGBA p)
{
    return p.r < 20 && p.g < 20 && p.b < 20;
}

// ---------------------------------------------------------------- billboards

class BillBoardTest : public Scene3DFixture {
protected:
    BillBoard* billboard(BillBoard::Mode mode, const Vec3& position, Node* parent = nullptr)
    {
        BillBoard* b = BillBoard::createWithTexture(solidTexture(Color4B(255, 0, 0, 255)), mode);
        b->setScale(10); // 20 x 20 world units
        b->setPosition3D(position);
        return add3D(b, parent);
    }
    // The billboard's z axis in the world (scale removed).
    static Vec3 facing(const Node* node)
    {
        const float* m = node->getModelViewTransform().m;
        return Vec3(m[8], m[9], m[10]).getNormalized();
    }
};

TEST_F(BillBoardTest, FacesTheCameraWhateverItsParentsRotation)
{
    // Edge-on to the camera, a plain sprite would vanish; the billboard turns back.
    Node* parent = add3D(Node::create());
    parent->setRotation3D(Vec3(0, 90, 0));
    billboard(BillBoard::Mode::FACE_CAMERA_POSITION, Vec3(0, 0, 0), parent);
    Sprite* plain = add3D(Sprite::createWithTexture(solidTexture(Color4B(0, 255, 0, 255))), parent);
    plain->setScale(10);
    plain->setPosition3D(Vec3(0, 15, 0)); // edge-on above the billboard
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    EXPECT_RGB(pixel(36, 28), 255, 0, 0);
    for (int x = 20; x < 44; ++x)
        EXPECT_LT(pixel(x, 41).g, 128) << x; // the sprite shows at most a sliver
}

TEST_F(BillBoardTest, ParentScaleKeepsItsSize)
{
    Node* parent = add3D(Node::create());
    parent->setScale(2);
    parent->setRotation3D(Vec3(0, 0, 45)); // not followed either
    billboard(BillBoard::Mode::FACE_CAMERA_POSITION, Vec3(0, 0, 0), parent);
    frame();
    // 40 world units at distance 100 with a 60 degree view: about 22 pixels wide.
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    EXPECT_RGB(pixel(32 + 9, 32), 255, 0, 0);
    EXPECT_RGB(pixel(32, 32 - 9), 255, 0, 0); // an upright square, not a diamond
    EXPECT_TRUE(isDark(pixel(32 + 14, 32)));
    const Mat4& m = parent->getChildren().at(0)->getModelViewTransform();
    EXPECT_NEAR(Vec3(m.m[0], m.m[1], m.m[2]).length(), 20.0f, 1e-3f);
}

TEST_F(BillBoardTest, ViewPlaneModeSharesOneOrientationCameraModeTurnsEach)
{
    camera->setPosition3D(Vec3(30, 10, 100));
    camera->lookAt(Vec3(0, 0, 0));
    BillBoard* planeA = billboard(BillBoard::Mode::FACE_VIEW_PLANE, Vec3(-20, 0, 0));
    BillBoard* planeB = billboard(BillBoard::Mode::FACE_VIEW_PLANE, Vec3(20, 5, -30));
    BillBoard* towardA = billboard(BillBoard::Mode::FACE_CAMERA_POSITION, Vec3(-20, 0, 0));
    BillBoard* towardB = billboard(BillBoard::Mode::FACE_CAMERA_POSITION, Vec3(20, 5, -30));
    frame();
    const Mat4 cameraToWorld = camera->getNodeToWorldTransform();
    const Vec3 back = Vec3(cameraToWorld.m[8], cameraToWorld.m[9], cameraToWorld.m[10]).getNormalized();
    for (BillBoard* b : {planeA, planeB}) {
        const Vec3 z = facing(b);
        EXPECT_NEAR(z.dot(back), 1.0f, 1e-4f);
    }
    const Vec3 eye(30, 10, 100);
    for (BillBoard* b : {towardA, towardB}) {
        const Vec3 toEye = (eye - b->getPosition3D()).getNormalized();
        EXPECT_NEAR(facing(b).dot(toEye), 1.0f, 1e-4f);
    }
    EXPECT_LT(facing(towardA).dot(facing(towardB)), 0.99f);
}

TEST_F(BillBoardTest, AtTheCameraItTurnsAlongTheCameraAxisAndChildrenFollow)
{
    // No direction from the camera: the camera's own z axis stands in for it.
    BillBoard* b = billboard(BillBoard::Mode::FACE_CAMERA_POSITION, Vec3(0, 0, 100));
    Node* child = Node::create();
    child->setPosition3D(Vec3(1, 0, 0));
    b->addChild(child);
    frame();
    const Vec3 z = facing(b);
    EXPECT_NEAR(z.z, -1.0f, 1e-5f) << z.x << " " << z.y;
    Mat4 expected = b->getModelViewTransform();
    expected.translate(1, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(child->getModelViewTransform().m[i], expected.m[i], 1e-4f) << i;
}

// ---------------------------------------------------------------- 3D motion streak

using MotionStreak3DTest = Scene3DFixture;

TEST_F(MotionStreak3DTest, PointBudgetSpacingAndFade)
{
    Texture2D* white = solidTexture(Color4B(255, 255, 255, 255));
    MotionStreak3D* streak = MotionStreak3D::create(0.5f, -1, 10, Color3B(255, 0, 0), white);
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->getMaxPoints(), 32u);
    // Steady movement at 60 frames a second never overflows.
    for (int i = 0; i < 120; ++i) {
        streak->setPosition3D(Vec3(i * 3.0f, 0, -i * 1.0f));
        streak->update(1.0f / 60);
        ASSERT_LE(streak->getNumberOfPoints(), 31u) << i;
    }
    streak->reset();
    EXPECT_EQ(streak->getNumberOfPoints(), 0u);

    // A minimum segment of -1 with stroke 10 means 2 units.
    streak->setPosition3D(Vec3(0, 0, 0));
    streak->update(0);
    streak->setPosition3D(Vec3(0, 0, 1.9f));
    streak->update(0);
    EXPECT_EQ(streak->getNumberOfPoints(), 1u);
    streak->setPosition3D(Vec3(0, 0, 2.1f));
    streak->update(0);
    EXPECT_EQ(streak->getNumberOfPoints(), 2u);
    // Dithering within the segment adds nothing; the ribbon fades out (a
    // lone head point is all that is left, and one point draws nothing).
    for (int i = 0; i < 40; ++i) {
        streak->setPosition3D(Vec3(0, 0, 2.1f + (i % 2) * 0.5f));
        streak->update(1.0f / 60);
        ASSERT_LE(streak->getNumberOfPoints(), 2u);
    }
    EXPECT_LE(streak->getNumberOfPoints(), 1u);

    // Rotation does nothing; the head reads back in both forms.
    streak->setRotation3D(Vec3(0, 90, 0));
    EXPECT_EQ(streak->getRotation3D(), Vec3());
    streak->setPosition(Vec2(4, 5));
    EXPECT_EQ(streak->getPosition(), Vec2(4, 5));
    EXPECT_EQ(streak->Node::getPosition(), Vec2(0, 0));

    for (float fade : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e12f})
        EXPECT_EQ(MotionStreak3D::create(fade, 1, 4, Color3B(), white), nullptr) << fade;
}

TEST_F(MotionStreak3DTest, RibbonLiesAcrossItsSweepAxis)
{
    Texture2D* white = solidTexture(Color4B(255, 255, 255, 255));
    MotionStreak3D* facingCamera = add3D(MotionStreak3D::create(2, 1, 10, Color3B(255, 0, 0), white));
    MotionStreak3D* edgeOn = add3D(MotionStreak3D::create(2, 1, 10, Color3B(0, 255, 0), white));
    edgeOn->setSweepAxis(Vec3(0, 0, 3)); // flat in the ground plane: seen edge-on
    EXPECT_EQ(edgeOn->getSweepAxis(), Vec3(0, 0, 1));
    for (int i = 0; i <= 20; ++i) {
        facingCamera->setPosition3D(Vec3(-30 + i * 3.0f, 15, 0));
        edgeOn->setPosition3D(Vec3(-30 + i * 3.0f, 0, 0)); // at the camera's height
        frame(1.0f / 60);
    }
    ASSERT_GT(facingCamera->getNumberOfPoints(), 10u);
    // The red ribbon, 10 units high, crosses the view above the middle; the
    // newest points are nearly opaque.
    EXPECT_GT(pixel(40, 40).r, 150);
    EXPECT_GT(pixel(40, 42).r, 150);
    EXPECT_LT(pixel(40, 32).r, 40);
    // The green one is a strip seen from its edge: no area.
    for (int y = 28; y < 36; ++y)
        EXPECT_LT(pixel(40, y).g, 40) << y;

    // Tinting recolours the points already laid, not only the next ones.
    facingCamera->tintWithColor(Color3B(0, 0, 255));
    frame();
    EXPECT_GT(pixel(40, 40).b, 150);
    EXPECT_LT(pixel(40, 40).r, 40);
}

// ---------------------------------------------------------------- sky box and backgrounds

using SkyboxTest = Scene3DFixture;

TEST_F(SkyboxTest, TurnsWithTheCameraButNeverMoves)
{
    const auto faces = cubeFaces();
    Skybox* sky = add3D(Skybox::create(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]));
    ASSERT_NE(sky->getTexture(), nullptr);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 255); // looking along -z
    camera->setPosition3D(Vec3(500, -300, 40)); // moving changes nothing
    camera->setRotation3D(Vec3(0, 0, 0));
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 255);
    camera->setRotation3D(Vec3(0, 90, 0)); // turned left: looking along -x
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    camera->setRotation3D(Vec3(90, 0, 0)); // looking up
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 255);

    // Behind the far plane: a billboard in front of it stays visible.
    camera->setRotation3D(Vec3(0, 0, 0));
    camera->setPosition3D(Vec3(0, 0, 100));
    BillBoard* b = add3D(BillBoard::createWithTexture(solidTexture(Color4B(255, 255, 255, 255))));
    b->setScale(5);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 255, 255);
    EXPECT_RGB(pixel(12, 12), 255, 0, 255);
}

TEST_F(SkyboxTest, MissingFacesGiveANodeWithoutTextureOrNoBrush)
{
    const auto faces = cubeFaces();
    Skybox* sky = Skybox::create(faces[0], faces[1], dir + "/missing.png", faces[3], faces[4], faces[5]);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->getTexture(), nullptr);
    add3D(sky);
    frame(); // draws without a texture, no crash
    EXPECT_EQ(CameraBackgroundBrush::createSkyboxBrush(faces[0], faces[1], faces[2], dir + "/missing.png", faces[4],
                                                       faces[5]),
              nullptr);
}

using CameraBackgroundTest = Scene3DFixture;

// A corner of the view shows the background; its centre the white billboard
// there, when it is seen, else the background too.
void expectCornerAndCentre(const char* name, int r, int g, int b, bool billboardSeen)
{
    EXPECT_RGB(ge::test::pixelAt(12, 12), r, g, b) << name;
    if (billboardSeen)
        EXPECT_RGB(ge::test::pixelAt(32, 32), 255, 255, 255) << name;
    else
        EXPECT_RGB(ge::test::pixelAt(32, 32), r, g, b) << name;
}

TEST_F(CameraBackgroundTest, FourBrushesFillTheViewport)
{
    const auto faces = cubeFaces();
    director->setClearColor(Color4F(0, 0, 1, 1));
    BillBoard* b = add3D(BillBoard::createWithTexture(solidTexture(Color4B(255, 255, 255, 255))));
    b->setScale(5);
    struct Case {
        const char* name;
        CameraBackgroundBrush* brush;
        CameraBackgroundBrush::BrushType type;
        int r, g, b; // a corner of the view
        bool billboardSeen;
    };
    const Case cases[] = {
        {"depth far", CameraBackgroundBrush::createDepthBrush(1), CameraBackgroundBrush::BrushType::DEPTH, 0, 0, 255,
         true},
        // Depth at the near plane hides everything drawn with the depth test.
        {"depth near", CameraBackgroundBrush::createDepthBrush(-1), CameraBackgroundBrush::BrushType::DEPTH, 0, 0, 255,
         false},
        {"colour", CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), 1),
         CameraBackgroundBrush::BrushType::COLOR, 255, 0, 0, true},
        {"sky box",
         CameraBackgroundBrush::createSkyboxBrush(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]),
         CameraBackgroundBrush::BrushType::SKYBOX, 255, 0, 255, true},
        {"none", CameraBackgroundBrush::createNoneBrush(), CameraBackgroundBrush::BrushType::NONE, 0, 0, 255, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.brush, nullptr) << c.name;
        EXPECT_EQ(c.brush->getBrushType(), c.type) << c.name;
        EXPECT_TRUE(c.brush->isValid()) << c.name;
        camera->setBackgroundBrush(c.brush);
        frame();
        expectCornerAndCentre(c.name, c.r, c.g, c.b, c.billboardSeen);
    }

    // An inactive sky-box brush draws nothing and reports itself invalid.
    auto* sky = static_cast<CameraBackgroundSkyBoxBrush*>(
        CameraBackgroundBrush::createSkyboxBrush(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]));
    sky->setActived(false);
    EXPECT_FALSE(sky->isValid());
    camera->setBackgroundBrush(sky);
    frame();
    EXPECT_RGB(pixel(12, 12), 0, 0, 255);
}

// A depth brush's clear waits until a pass draws, and is skipped where the
// frame's clear left that depth: a later pass still meets the depth each
// camera's brush asked for.
TEST_F(CameraBackgroundTest, AnEmptyPassStillLeavesItsDepth)
{
    director->setClearColor(Color4F(0, 0, 1, 1));
    BillBoard* b = add3D(BillBoard::createWithTexture(solidTexture(Color4B(255, 255, 255, 255))));
    b->setScale(5);
    struct Case {
        const char* name;
        CameraBackgroundBrush* first; // the scene's camera, which draws nothing
        CameraBackgroundBrush* second; // the camera that draws the billboard
        int r, g, b; // a corner of the view
        bool billboardSeen;
    };
    const Case cases[] = {
        {"near, then none", CameraBackgroundBrush::createDepthBrush(-1), CameraBackgroundBrush::createNoneBrush(), 0, 0,
         255, false},
        {"near, then far", CameraBackgroundBrush::createDepthBrush(-1), CameraBackgroundBrush::createDepthBrush(1), 0,
         0, 255, true},
        {"far, then none", CameraBackgroundBrush::createDepthBrush(1), CameraBackgroundBrush::createNoneBrush(), 0, 0,
         255, true},
        {"red near, then none", CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), -1),
         CameraBackgroundBrush::createNoneBrush(), 255, 0, 0, false},
    };
    for (const Case& c : cases) {
        scene->getDefaultCamera()->setBackgroundBrush(c.first);
        camera->setBackgroundBrush(c.second);
        frame();
        expectCornerAndCentre(c.name, c.r, c.g, c.b, c.billboardSeen);
    }
    scene->getDefaultCamera()->setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(1));
}

TEST_F(CameraBackgroundTest, DepthAndColourBrushesRestoreTheStateTheyFound)
{
    for (CameraBackgroundBrush* brush : {CameraBackgroundBrush::createDepthBrush(0.5f),
                                         CameraBackgroundBrush::createColorBrush(Color4F(0, 1, 0, 1), 1)}) {
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glStencilMask(0x0F);
        brush->drawBackground(camera);
        GLint func = 0, stencil = 0;
        GLboolean mask = GL_TRUE, colorMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(func, GL_GREATER);
        EXPECT_EQ(mask, GL_FALSE);
        EXPECT_EQ(stencil, 0x0F);
        for (GLboolean channel : colorMask)
            EXPECT_EQ(channel, GL_TRUE);
    }
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
}

// ---------------------------------------------------------------- frustum

using FrustumTest = Scene3DFixture;

TEST_F(FrustumTest, CullsBoxesOutsideAnyPlane)
{
    Frustum frustum;
    EXPECT_FALSE(frustum.isOutOfFrustum(AABB(Vec3(1e6f, 1e6f, 1e6f), Vec3(1e6f + 1, 1e6f + 1, 1e6f + 1))));
    ASSERT_TRUE(frustum.initFrustum(camera)); // at (0, 0, 100) looking along -z, near 1, far 1000
    struct Case {
        const char* name;
        AABB box;
        bool outside;
    };
    const Case cases[] = {
        {"in front", AABB(Vec3(-1, -1, -1), Vec3(1, 1, 1)), false},
        {"straddling the left plane", AABB(Vec3(-80, -1, -1), Vec3(-40, 1, 1)), false},
        {"left", AABB(Vec3(-200, -1, -1), Vec3(-150, 1, 1)), true},
        {"above", AABB(Vec3(-1, 150, -1), Vec3(1, 200, 1)), true},
        {"behind the camera", AABB(Vec3(-1, -1, 110), Vec3(1, 1, 120)), true},
        {"beyond the far plane", AABB(Vec3(-1, -1, -1100), Vec3(1, 1, -1050)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.isOutOfFrustum(c.box), c.outside) << c.name;
    // Without the near and far planes, depth no longer culls.
    frustum.setClipZ(false);
    EXPECT_FALSE(frustum.isOutOfFrustum(cases[5].box));
    EXPECT_TRUE(frustum.isOutOfFrustum(cases[2].box));
    // The planes point out of the volume.
    EXPECT_EQ(frustum.getPlane(4).sideOfPoint(Vec3(0, 0, 0)), PointSide::BEHIND_PLANE);
}

} // namespace
