// A model made together with its rigid body and component.
#include "tests/engine/physics3d/Physics3DFixture.h"

#include "engine/3d/Sprite3DCache.h"
#include "engine/physics3d/PhysicsSprite3D.h"
#include "tests/engine/3d/ModelFixtures.h"

using ge::Physics3DShape;
using ge::PhysicsSprite3D;
using ge::Vec3;

namespace {

class PhysicsSprite3DTest : public Physics3DFixture {
protected:
    // The base set-up runs first and the base tear-down last, so this class adds its files and
    // empties the model cache while the base fixture is still in place.
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        dir = model_fixtures::freshFolder("physics-sprite");
        model_fixtures::writeSolidPng(dir + "cube.png", 255, 0, 0);
        model_fixtures::writeFile(dir + "cube.obj", model_fixtures::cubeObj());
        model_fixtures::writeFile(dir + "cube.mtl", model_fixtures::cubeMtl());
    }

    void TearDown() override
    {
        // The cache is a singleton that outlives the test; without this, data loaded from this
        // cube.obj would still be held when the next test starts.
        ge::Sprite3DCache::getInstance()->removeAllSprite3DData();
        Physics3DFixture::TearDown();
    }

    std::string dir;
};

// Scripts can take the component off the node; the sprite then has no body.
TEST_F(PhysicsSprite3DTest, AComponentTakenOffLeavesTheSpriteWithoutABody)
{
    ge::Physics3DRigidBodyInfo info;
    info.mass = 1;
    info.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
    PhysicsSprite3D* sprite = PhysicsSprite3D::create(dir + "cube.obj", &info);
    ASSERT_NE(sprite, nullptr);
    // The scene has to hold the sprite before the pool is cleared below, as the clearing drops the
    // reference that create() left there.
    scene->addChild(sprite);
    ASSERT_TRUE(sprite->removeComponent(ge::Physics3DComponent::getPhysics3DComponentName()));
    // Drops references still waiting in the pool, so a pointer the sprite kept to the removed
    // component would now be stale.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // Another component under the same name is not the sprite's either.
    ge::Component* impostor = ge::Component::create();
    impostor->setName(ge::Physics3DComponent::getPhysics3DComponentName());
    sprite->addComponent(impostor);
    EXPECT_EQ(sprite->getPhysicsObj(), nullptr);
    // No expectation follows the two syncs: the test is that they return with both directions
    // switched on and no body to use.
    sprite->setSyncFlag(ge::Physics3DComponent::BOTH);
    sprite->syncNodeToPhysics();
    sprite->syncPhysicsToNode();
}

TEST_F(PhysicsSprite3DTest, TheSpriteCarriesItsBodyThroughTheScene)
{
    ge::Physics3DRigidBodyInfo info;
    info.mass = 1;
    info.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
    // The last argument is the offset between body and node, which the position check below
    // depends on.
    PhysicsSprite3D* sprite = PhysicsSprite3D::create(dir + "cube.obj", &info, Vec3(0, 1, 0));
    ASSERT_NE(sprite, nullptr);
    ge::Physics3DObject* body = sprite->getPhysicsObj();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getObjType(), ge::Physics3DObject::ObjType::RIGID_BODY);
    EXPECT_NE(sprite->getComponent(ge::Physics3DComponent::getPhysics3DComponentName()), nullptr);
    EXPECT_EQ(sprite->getContentSize().width, sprite->getBoundingBox().size.width);

    // Moving the node does not by itself show on the body here; the explicit sync carries it over,
    // giving 10 - 1 = 9.
    sprite->setPosition3D(Vec3(0, 10, 0));
    sprite->syncNodeToPhysics();
    EXPECT_NEAR(positionOf(body).y, 9, 1e-4f); // one unit below, by the offset
    scene->addChild(sprite);
    // Adding the sprite to the scene is what puts its body into the physics world; until then
    // steps would not move it.
    EXPECT_EQ(body->getPhysicsWorld(), world);
    steps(10);
    EXPECT_LT(sprite->getPosition3D().y, 10);
    // With NONE a step leaves the node alone, so the position set next survives it while the body
    // goes its own way.
    sprite->setSyncFlag(ge::Physics3DComponent::NONE);
    sprite->setPosition3D(Vec3(5, 5, 5));
    steps(1);
    EXPECT_EQ(sprite->getPosition3D(), Vec3(5, 5, 5));
    // An explicit sync works even under NONE. The x check is the telling one: it goes from 5 back
    // to about 0, where the body fell.
    sprite->syncPhysicsToNode();
    EXPECT_LT(sprite->getPosition3D().y, 10);
    EXPECT_NEAR(sprite->getPosition3D().x, 0, 1e-3f);
}

TEST_F(PhysicsSprite3DTest, AModelThatDoesNotLoadGivesNull)
{
    ge::Physics3DRigidBodyInfo info;
    // The shape is given, so the missing model file is what makes create() return null.
    info.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
    EXPECT_EQ(PhysicsSprite3D::create(dir + "missing.obj", &info), nullptr);
}

} // namespace
