#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <string>
#include <vector>

#include "engine/3d/AABB.h"
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Sprite.h"
#include "tests/support/GLTestContext.h"

#include "SceneFixture.h"

using namespace ge;

namespace {

// Records which camera visited it, and may run a hook while drawing.
class Marker : public Node {
public:
    static Marker* make(std::vector<std::string>* log, const std::string& name, unsigned short mask)
    {
        auto* marker = new Marker();
        marker->_log = log;
        marker->setName(name);
        marker->setCameraMask(mask);
        marker->autorelease();
        return marker;
    }
    void draw(Renderer*, const Mat4&, std::uint32_t) override
    {
        const Camera* camera = Camera::getVisitingCamera();
        _log->push_back(getName() + "@" + (camera ? camera->getName() : "none"));
        if (hook)
            hook();
    }
    std::function<void()> hook;

private:
    std::vector<std::string>* _log = nullptr;
};

// A brush that records its use.
class CountingBrush : public CameraBackgroundBrush {
public:
    void drawBackground(Camera*) override { ++draws; }
    int draws = 0;
};

// A running 64 x 64 scene on a headless GL view; the purge at the end of each
// test ends the view.
class CameraPassTest : public SceneFixture {
protected:
    CameraPassTest() : SceneFixture(Size(64, 64)) {}

    void SetUp() override
    {
        SceneFixture::SetUp();
        view = GLViewImpl::createWithRect("passes", Rect(0, 0, 64, 64));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        director->setProjection(Director::Projection::_2D);
        scene = runScene();
        scene->getDefaultCamera()->setName("default");
    }

    Camera* userCamera(const std::string& name, Camera::CameraFlag flag)
    {
        Camera* camera = Camera::createOrthographic(64, 64, -1024, 1024);
        camera->setName(name);
        camera->setCameraFlag(static_cast<unsigned short>(flag));
        camera->setDepth(1);
        scene->addChild(camera);
        return camera;
    }

    Texture2D* solid(const std::string& key, Color4B color)
    {
        const std::vector<Color4B> pixels(4, color);
        auto* image = new Image();
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()), 16, 2, 2, 8, false);
        Texture2D* texture = director->getTextureCache()->addImage(image, key);
        image->release();
        return texture;
    }

    GLViewImpl* view = nullptr;
    Scene* scene = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(CameraPassTest, CameraMasksChooseThePasses)
{
    userCamera("user", Camera::CameraFlag::USER1);
    struct Case {
        unsigned short mask;
        std::vector<std::string> passes;
    };
    const Case cases[] = {
        {1, {"n@default"}},
        {2, {"n@user"}},
        {3, {"n@default", "n@user"}},
        {4, {}},
    };
    for (const Case& c : cases) {
        Marker* marker = Marker::make(&log, "n", c.mask);
        scene->addChild(marker);
        log.clear();
        director->drawScene();
        EXPECT_EQ(log, c.passes) << "mask " << c.mask;
        marker->removeFromParent();
    }

    // The mask goes down to the children unless told otherwise.
    Node* parent = Node::create();
    Marker* child = Marker::make(&log, "c", 1);
    parent->addChild(child);
    parent->setCameraMask(2, false);
    EXPECT_EQ(child->getCameraMask(), 1);
    parent->setCameraMask(2);
    EXPECT_EQ(child->getCameraMask(), 2);
}

TEST_F(CameraPassTest, EachPassDrawsWithItsOwnCamera)
{
    glClearColor(0, 0, 0, 0);
    director->setClearColor(Color4F(0, 0, 0, 0));
    Sprite* red = Sprite::createWithTexture(solid("red", Color4B(255, 0, 0, 255)));
    red->setScale(8);
    red->setPosition(16, 32); // covers 8..24 across
    Sprite* green = Sprite::createWithTexture(solid("green", Color4B(0, 255, 0, 255)));
    green->setScale(8);
    green->setPosition(16, 32);
    green->setCameraMask(2);
    scene->addChild(red);
    scene->addChild(green);
    // The user camera looks 32 units further left: its pass shows the green
    // sprite 32 pixels to the right.
    Camera* user = userCamera("user", Camera::CameraFlag::USER1);
    user->setPosition3D(Vec3(-32, 0, 0));
    director->drawScene();
    auto at = [](int x, int y) { return test::readPixels(x, y, 1, 1); };
    EXPECT_EQ(at(16, 32)[0], 255);
    EXPECT_EQ(at(16, 32)[1], 0);
    EXPECT_EQ(at(48, 32)[1], 255);
    EXPECT_EQ(at(48, 32)[0], 0);
    EXPECT_EQ(at(32, 32)[0], 0);
}

TEST_F(CameraPassTest, EveryPassClearsWithItsBrushInsideItsViewport)
{
    auto* brush = new CountingBrush();
    Camera* user = userCamera("user", Camera::CameraFlag::USER1);
    user->setBackgroundBrush(brush);
    brush->release();
    user->setViewport(experimental::Viewport(0.5f, 0.5f, 0.5f, 0.5f));
    director->drawScene();
    EXPECT_EQ(brush->draws, 1);
    EXPECT_TRUE(user->isBrushValid());

    // A pass leaves the viewport as it found it.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(Camera::getDefaultViewport()._width, 64.0f);

    user->setVisible(false); // an invisible camera stays in the list but draws nothing
    director->drawScene();
    EXPECT_EQ(brush->draws, 1);
    EXPECT_EQ(scene->getCameras().size(), 2u);
}

TEST_F(CameraPassTest, ACameraRemovedDuringAPassIsNotVisitedLater)
{
    Camera* user = userCamera("user", Camera::CameraFlag::USER1);
    Marker* marker = Marker::make(&log, "n", 3);
    scene->addChild(marker);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the scene alone holds the camera
    marker->hook = [&] {
        if (user) {
            user->removeFromParent(); // its last reference goes mid-walk
            user = nullptr;
        }
    };
    director->drawScene();
    EXPECT_EQ(log, std::vector<std::string>{"n@default"});
    log.clear();
    director->drawScene();
    EXPECT_EQ(log, std::vector<std::string>{"n@default"});
}

// A script may name a scene for a camera that never enters it; when the
// camera goes, the scene no longer lists it, and later frames read nothing
// freed.
TEST_F(CameraPassTest, ACameraNamedForASceneLeavesItsListWhenItGoes)
{
    Camera* stray = Camera::create();
    stray->setScene(scene);
    EXPECT_EQ(scene->getCameras().size(), 2u);
    PoolManager::getInstance()->getCurrentPool()->clear(); // nothing else holds it
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});
    director->drawScene();
}

TEST_F(CameraPassTest, TheDefaultCameraOutlivesItsRemoval)
{
    Camera* camera = scene->getDefaultCamera();
    scene->removeChild(camera);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(scene->getDefaultCamera(), camera);
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_TRUE(scene->getCameras().empty());
    director->drawScene(); // nothing to render with, nothing read from a freed camera
    EXPECT_EQ(Camera::getDefaultCamera(), camera);

    scene->removeAllChildren(); // puts it back
    EXPECT_EQ(camera->getParent(), scene);
    director->drawScene();
    EXPECT_EQ(scene->getCameras().size(), 1u);
}

TEST_F(CameraPassTest, FrameBufferAndFrustum)
{
    Camera* camera = Camera::createOrthographic(64, 64, -10, 10);
    EXPECT_EQ(camera->getRenderOrder(), 32511);
    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getDefaultFrameBuffer(view);
    ASSERT_NE(fbo, nullptr);
    camera->setFrameBufferObject(fbo);
    EXPECT_EQ(camera->getRenderOrder(), fbo->getFID() * 256 - 1);
    camera->setFrameBufferObject(nullptr);

    AABB inside(Vec3(10, 10, -1), Vec3(20, 20, 1));
    AABB beside(Vec3(100, 10, -1), Vec3(120, 20, 1));
    AABB behind(Vec3(10, 10, 20), Vec3(20, 20, 30));
    EXPECT_TRUE(camera->isVisibleInFrustum(&inside));
    EXPECT_FALSE(camera->isVisibleInFrustum(&beside));
    EXPECT_FALSE(camera->isVisibleInFrustum(&behind));
    camera->setPosition3D(Vec3(90, 0, 0)); // moved: the frustum follows
    EXPECT_TRUE(camera->isVisibleInFrustum(&beside));
    EXPECT_FALSE(camera->isVisibleInFrustum(&inside));
}

TEST_F(CameraPassTest, SpritesOutsideTheViewAreCulled)
{
    Sprite* sprite = Sprite::createWithTexture(solid("white", Color4B(255, 255, 255, 255)));
    sprite->setScale(8);
    sprite->setPosition(-100, -100);
    scene->addChild(sprite);
    director->drawScene();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
    sprite->setPosition(32, 32);
    director->drawScene();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
}

TEST_F(CameraPassTest, CullingFollowsTheDefaultCameraFromFrameToFrame)
{
    Sprite* sprite = Sprite::createWithTexture(solid("white", Color4B(255, 255, 255, 255)));
    sprite->setScale(8);
    sprite->setPosition(32, 32);
    scene->addChild(sprite);
    Camera* camera = scene->getDefaultCamera();
    const Vec3 home = camera->getPosition3D();
    const struct {
        float dx;
        int batches;
    } cases[] = {{0, 1}, {200, 0}, {-200, 0}, {0, 1}, {20, 1}, {200, 0}};
    for (const auto& c : cases) {
        // The sprite stays put: only the camera's move can change what is culled.
        camera->setPosition3D(Vec3(home.x + c.dx, home.y, home.z));
        director->drawScene();
        EXPECT_EQ(director->getRenderer()->getDrawnBatches(), c.batches) << "camera moved by " << c.dx;
    }
}

// The scene marks its cameras moved only when they moved: a still camera
// lets sprites that did not move keep their last culling answer.
TEST_F(CameraPassTest, OnlyAMovedCameraIsMarkedMoved)
{
    Camera* camera = scene->getDefaultCamera();
    const Vec3 home = camera->getPosition3D();
    const struct {
        float dx;
        bool moved;
    } frames[] = {{0, false}, {0, false}, {30, true}, {30, false}, {0, true}, {0, false}};
    for (const auto& f : frames) {
        camera->setPosition3D(Vec3(home.x + f.dx, home.y, home.z));
        director->drawScene();
        EXPECT_EQ(camera->isViewProjectionUpdated(), f.moved) << "camera at +" << f.dx;
    }
}
