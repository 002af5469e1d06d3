/*
 * Checks how a scene sets itself up and keeps its cameras: its size and transform, the default
 * camera it comes with, the order of its camera list, and the mapping between world and window
 * points. The fixture sets a design size of 960 x 640 and opens no GL view. Tests that need a
 * running scene get one from runScene(), already drawn once; the others build scenes or cameras
 * directly. Many expected numbers follow from the design size, so changing it means working them
 * out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include "SceneFixture.h"

using namespace ge;

namespace {

class SceneTest : public SceneFixture {
protected:
    SceneTest() : SceneFixture(Size(960, 640)) {}
};

} // namespace

TEST_F(SceneTest, NewSceneCoversTheWindowWithItsOriginAtItsPosition)
{
    Scene* scene = Scene::create();
    EXPECT_EQ(scene->getContentSize().width, 960.0f);
    EXPECT_EQ(scene->getContentSize().height, 640.0f);
    EXPECT_EQ(scene->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    // A centre anchor that counted for the position would shift the scene by (-480, -320). Because
    // it is ignored, the transform stays the identity.
    EXPECT_TRUE(scene->getNodeToParentTransform().isIdentity());
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");

    Scene* sized = Scene::createWithSize(Size(10, 20));
    EXPECT_EQ(sized->getContentSize().height, 20.0f);
}

TEST_F(SceneTest, DefaultCameraJoinsWhenTheSceneRuns)
{
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getParent(), scene);
    // Being a child is not enough to be listed: the camera enters the list when the scene runs, as
    // the second half of the test shows.
    EXPECT_TRUE(scene->getCameras().empty());
    EXPECT_EQ(camera->getDepth(), 0);
    EXPECT_EQ(camera->getRenderOrder(), 32512);

    director->replaceScene(scene);
    director->drawScene();
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{camera});
    EXPECT_EQ(Camera::getDefaultCamera(), camera);
}

TEST_F(SceneTest, RemoveAllChildrenKeepsTheDefaultCameraRendering)
{
    Scene* scene = runScene();
    scene->addChild(Node::create());
    scene->addChild(Node::create());
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().at(0), scene->getDefaultCamera());
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});

    // Removed another way, the camera stays valid: the scene holds it.
    scene->removeAllChildrenWithCleanup(true);
    // Clearing the pool drops any reference still waiting there, so the camera read on the next
    // line lives on the scene's own reference.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(scene->getDefaultCamera()->getParent(), nullptr);
    EXPECT_TRUE(scene->getCameras().empty());
}

TEST_F(SceneTest, CamerasRenderInDepthOrderThenOrderOfEntry)
{
    Scene* scene = runScene();
    Camera* back = Camera::createPerspective(60, 1.5f, 1, 100); // depth -1
    Camera* late = Camera::createOrthographic(960, 640, -1, 1);
    late->setDepth(0);
    // One step down in depth, from 0 to -1, lowers the render order by one from the default
    // camera's 32512.
    EXPECT_EQ(back->getRenderOrder(), 32511);
    scene->addChild(late);
    scene->addChild(back);
    // The depths are -1, 0 and 0. The tie goes to the default camera, which entered before late,
    // although late was added before back.
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{back, scene->getDefaultCamera(), late}));

    // Changing the depth of a listed camera moves it without adding it again: the depths are now
    // 0, 0 and 5.
    back->setDepth(5);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{scene->getDefaultCamera(), late, back}));

    // An invisible camera stays in the list; removing one takes it out.
    late->setVisible(false);
    EXPECT_EQ(scene->getCameras().size(), 3u);
    late->removeFromParent();
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{scene->getDefaultCamera(), back}));
}

TEST_F(SceneTest, DefaultCameraFollowsTheDirectorsProjection)
{
    Scene* scene = runScene();
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(camera->getType(), Camera::Type::PERSPECTIVE);
    // At a distance of 320 * sqrt(3), about 554.26, a height of 640 fills a vertical angle of 60
    // degrees, since 320 / tan(30) is the same number. The far plane lies 320 beyond that, at
    // about 874.26.
    EXPECT_NEAR(camera->getPosition3D().z, 320 * std::sqrt(3.0f), 1e-2f);
    EXPECT_NEAR(camera->getFarPlane(), 320 * std::sqrt(3.0f) + 320, 1e-2f);
    // The centre of the window projects to itself.
    const Vec2 centre = camera->projectGL(Vec3(480, 320, 0));
    EXPECT_NEAR(centre.x, 480.0f, 1e-2f);
    EXPECT_NEAR(centre.y, 320.0f, 1e-2f);

    director->getEventDispatcher()->setEnabled(true);
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
    const Vec2 corner = camera->projectGL(Vec3(960, 640, 0));
    EXPECT_NEAR(corner.x, 960.0f, 1e-2f);
    EXPECT_NEAR(corner.y, 640.0f, 1e-2f);
    // Window coordinates have their origin at the top left.
    const Vec2 cornerInWindow = camera->project(Vec3(960, 600, 0));
    EXPECT_NEAR(cornerInWindow.x, 960.0f, 1e-2f);
    // Measured from the top, the point at y 600 is 640 - 600 = 40 down.
    EXPECT_NEAR(cornerInWindow.y, 40.0f, 1e-2f);
    // In this orthographic view x and y do not depend on depth, so the 0.5 has no part in the
    // expected result.
    const Vec3 back = camera->unprojectGL(Vec3(100, 200, 0.5f));
    EXPECT_NEAR(back.x, 100.0f, 1e-2f);
    EXPECT_NEAR(back.y, 200.0f, 1e-2f);
}

TEST_F(SceneTest, CameraLookingAtAPointSeesTheWorldThroughTheLookAtMatrix)
{
    Camera* camera = Camera::createPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    // The up vector is not at right angles to the line of sight, so the camera has to straighten
    // it just as createLookAt does.
    const Vec3 eye(3.0f, 4.0f, 12.0f), target(1.0f, -2.0f, 0.0f), up(0.0f, 1.0f, 0.2f);
    // The position comes first, because lookAt() is given only the target and the up vector and
    // has to take the eye from the camera.
    camera->setPosition3D(eye);
    camera->lookAt(target, up);

    Mat4 expected;
    Mat4::createLookAt(eye, target, up, &expected);
    const Mat4& view = camera->getViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view.m[i], expected.m[i], 1e-4f) << "element " << i;
}
