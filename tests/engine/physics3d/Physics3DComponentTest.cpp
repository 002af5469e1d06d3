/*
 * Checks how a component ties a node to a physics object and keeps the two in step. A component
 * joins the scene's world when its node enters the scene and leaves it again on removal, disabling
 * or destruction; in between, each step may copy the node's pose to the body, the body's pose to
 * the node, both or neither. Tests call the two copies directly or let the world step run them,
 * then compare positions on both sides. The last test covers a scene that has no 3D world to join.
 */
#include <cmath>

#include "tests/engine/physics3d/Physics3DFixture.h"
#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

using ge::Node;
using ge::Physics3DComponent;
using ge::Physics3DRigidBody;
using ge::Physics3DShape;
using ge::Quaternion;
using ge::Vec3;

namespace {

using Physics3DComponentTest = Physics3DFixture;

// Poses pass through matrices on their way between node and body, so exact equality would be too
// strict.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The lookup goes by the shared component name, and the unchecked cast relies on that name being
// used for this class only.
Physics3DComponent* componentOf(Node* node)
{
    return static_cast<Physics3DComponent*>(node->getComponent(Physics3DComponent::getPhysics3DComponentName()));
}

TEST_F(Physics3DComponentTest, ANewComponentHasTheSharedNameBothCopiesAndNoOffset)
{
    Physics3DComponent* component = Physics3DComponent::create(body(Physics3DShape::createSphere(1), 1));
    EXPECT_EQ(component->getName(), "___Physics3DComponent___");
    EXPECT_EQ(component->getSyncFlag(), Physics3DComponent::BOTH);
    // A node holds at most one: the second is refused by name.
    Node* node = Node::create();
    EXPECT_TRUE(node->addComponent(component));
    EXPECT_FALSE(node->addComponent(Physics3DComponent::create(body(Physics3DShape::createSphere(1), 1))));
    node->setPosition3D(Vec3(1, 2, 3));
    // The copy works for a node that is in no scene.
    component->syncNodeToPhysics();
    expectNear(positionOf(component->getPhysics3DObject()), Vec3(1, 2, 3));
}

TEST_F(Physics3DComponentTest, TheOffsetSeparatesBodyAndNodeAndScaleStaysWithTheNode)
{
    Physics3DRigidBody* b = body(Physics3DShape::createBox(Vec3(1, 1, 1)), 0);
    Node* node = Node::create();
    // The node sits at the body's position plus this offset, so with the node at y 5 the body
    // belongs at y 4.
    node->addComponent(Physics3DComponent::create(b, Vec3(0, 1, 0)));
    node->setPosition3D(Vec3(0, 5, 0));
    node->setScale(2);
    scene->addChild(node);
    Physics3DComponent* component = componentOf(node);
    component->syncNodeToPhysics();
    expectNear(positionOf(b), Vec3(0, 4, 0));
    // Without scale in the body's transform.
    const ge::Mat4 m = b->getWorldTransform();
    // With the node's scale of 2 left in, these diagonal entries would read 2.
    EXPECT_NEAR(m.m[0], 1, 1e-5f);
    EXPECT_NEAR(m.m[5], 1, 1e-5f);
    // The node is moved away first, so that its return to y 5, which is the body's 4 plus the
    // offset 1, can only come from the copy.
    node->setPosition3D(Vec3(9, 9, 9));
    component->syncPhysicsToNode();
    expectNear(node->getPosition3D(), Vec3(0, 5, 0));
    EXPECT_FLOAT_EQ(node->getScaleX(), 2);
}

TEST_F(Physics3DComponentTest, NodesUnderATransformedParentFollowTheirBodies)
{
    Node* parent = Node::create();
    parent->setPosition3D(Vec3(10, 0, 0));
    // A quarter turn about Y carries the parent's Z axis onto world X. The child's local (0, 5, 2)
    // therefore lies at x 10 + 2 = 12 and z 0 in the world.
    parent->setRotationQuat(Quaternion(Vec3(0, 1, 0), static_cast<float>(M_PI / 2)));
    scene->addChild(parent);
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    Node* child = addNode(b, Vec3(0, 5, 2), parent);
    steps(1);
    // Body placed from the node's world position, then the node from the body.
    const Vec3 world = positionOf(b);
    EXPECT_NEAR(world.x, 12, 1e-3f);
    EXPECT_NEAR(world.z, 0, 1e-3f);
    // The world pose is turned back into the parent's space: the child's local z is still 2, and
    // only y has changed, through gravity.
    EXPECT_NEAR(child->getPosition3D().z, 2, 1e-3f);
    EXPECT_LT(child->getPosition3D().y, 5);
}

TEST_F(Physics3DComponentTest, SyncFlagsChooseWhichCopiesTheStepMakes)
{
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    Node* node = addNode(b, Vec3(0, 10, 0));
    Physics3DComponent* component = componentOf(node);

    // From here the body leads: a position set on the node is overwritten by the next step.
    component->setSyncFlag(Physics3DComponent::PHYSICS_TO_NODE);
    steps(1);
    node->setPosition3D(Vec3(50, 50, 50)); // not copied to the body
    steps(1);
    EXPECT_NEAR(positionOf(b).x, 0, 1e-4f);
    EXPECT_NEAR(node->getPosition3D().x, 0, 1e-4f); // the node followed the body
    EXPECT_LT(node->getPosition3D().y, 10);

    // With no copies the body keeps falling while the node stays exactly where it was put.
    component->setSyncFlag(Physics3DComponent::NONE);
    node->setPosition3D(Vec3(50, 50, 50));
    steps(1);
    EXPECT_NEAR(positionOf(b).x, 0, 1e-4f);
    EXPECT_EQ(node->getPosition3D(), Vec3(50, 50, 50));
    // The flag governs only what the step does; a direct call still copies.
    component->syncNodeToPhysics();
    expectNear(positionOf(b), Vec3(50, 50, 50));

    component->setSyncFlag(Physics3DComponent::NODE_TO_PHYSICS);
    node->setPosition3D(Vec3(-5, 3, 0));
    steps(1);
    // Only x is compared, because gravity moves the body's y within the step, and in this mode
    // that fall is not copied back to the node.
    EXPECT_NEAR(positionOf(b).x, -5, 1e-4f);
    EXPECT_EQ(node->getPosition3D(), Vec3(-5, 3, 0));
}

TEST_F(Physics3DComponentTest, ChildrenAreListedBeforeTheirAncestors)
{
    Node* parent = addNode(body(Physics3DShape::createSphere(1), 1), Vec3());
    Node* loose = addNode(body(Physics3DShape::createSphere(1), 1), Vec3(5, 0, 0));
    // A node without a component stands between the two, so the ordering has to look at all
    // ancestors and not just the direct parent.
    Node* plain = Node::create();
    parent->addChild(plain);
    Node* grandchild = addNode(body(Physics3DShape::createSphere(1), 1), Vec3(), plain);
    const auto& list = world->getComponents();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], componentOf(loose));
    EXPECT_EQ(list[1], componentOf(grandchild));
    // The parent was added first and still comes last, so the list does not simply follow the
    // order of adding.
    EXPECT_EQ(list[2], componentOf(parent));
}

TEST_F(Physics3DComponentTest, LeavingTheSceneLeavesTheWorldAndReenteringRejoins)
{
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    Node* node = addNode(b, Vec3(0, 10, 0));
    // Keeps the node alive while it has no parent; the release at the end balances it.
    node->retain();
    EXPECT_EQ(b->getPhysicsWorld(), world);
    node->removeFromParent();
    EXPECT_EQ(b->getPhysicsWorld(), nullptr);
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    EXPECT_TRUE(world->getComponents().empty());
    // Reparenting keeps the node's physics.
    scene->addChild(node);
    EXPECT_EQ(b->getPhysicsWorld(), world);
    EXPECT_EQ(world->getComponents().size(), 1u);
    // Being listed again is not enough: the body must really fall and carry the node with it.
    steps(10);
    EXPECT_LT(node->getPosition3D().y, 10);
    node->release();
}

TEST_F(Physics3DComponentTest, DisablingTakesTheBodyOutAndEnablingPutsItBack)
{
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    Node* node = addNode(b, Vec3(0, 10, 0));
    Physics3DComponent* component = componentOf(node);
    // Disabling removes the body from the world but leaves the component on its node.
    component->setEnabled(false);
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    steps(10);
    // Nothing moves the node during these ten steps, so an exact comparison is right.
    EXPECT_EQ(node->getPosition3D().y, 10);
    component->setEnabled(true);
    EXPECT_EQ(world->getPhysicsObjects().size(), 1u);
    steps(10);
    EXPECT_LT(node->getPosition3D().y, 10);
    // Disabled and out of the scene, entering again keeps it out.
    component->setEnabled(false);
    node->retain();
    node->removeFromParent();
    scene->addChild(node);
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    node->release();
}

TEST_F(Physics3DComponentTest, RemovingOrDestroyingAListedComponentUnlistsIt)
{
    Node* node = addNode(body(Physics3DShape::createSphere(1), 1), Vec3());
    node->removeComponent(Physics3DComponent::getPhysics3DComponentName());
    EXPECT_TRUE(world->getComponents().empty());
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    // Stepping after the removal shows that the world kept nothing of the component that it would
    // still visit.
    steps(2);

    // A component destroyed while a world still lists it.
    ge::Physics3DWorldInfo info;
    ge::Physics3DWorld* own = ge::Physics3DWorld::create(&info);
    // Without this reference, clearing the pool below would destroy the world along with the
    // component.
    own->retain();
    Physics3DComponent* component = Physics3DComponent::create(body(Physics3DShape::createSphere(1), 1));
    // The component joins directly, without a node, so leaving a scene cannot be what unlists it.
    component->addToPhysicsWorld(own);
    EXPECT_EQ(own->getComponents().size(), 1u);
    // Drops the component's only reference and so destroys it; its destruction has to take it off
    // the world's list.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(own->getComponents().empty());
    EXPECT_TRUE(own->getPhysicsObjects().empty());
    // This step would reach a destroyed component if the list still held it.
    own->stepSimulate(kStep);
    own->release();
}

TEST_F(Physics3DComponentTest, TheScenesFrameStepMovesBodiesAndNodes)
{
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    Node* node = addNode(b, Vec3(0, 10, 0));
    // The scene's own entry point is used here in place of the fixture's stepping, and it must run
    // the copy to the node as well.
    scene->stepPhysicsAndNavigation(kStep * 10);
    EXPECT_LT(positionOf(b).y, 10);
    EXPECT_FLOAT_EQ(node->getPosition3D().y, positionOf(b).y);
}

// A component entering a scene made without a 3D world is left alone, and
// that is said once, naming the node and how to make a scene with a world.
TEST_F(Physics3DComponentTest, ASceneWithoutA3DWorldLeavesTheObjectAlone)
{
    ge::Scene* plain = ge::Scene::create();
    ASSERT_EQ(plain->getPhysics3DWorld(), nullptr);
    // The pushed scene becomes the running one when a frame is drawn, so the nodes added later
    // enter it at once. The zero delta keeps that frame from advancing time.
    director->pushScene(plain);
    director->setNextDeltaTimeZero(true);
    director->drawScene();
    // Capture starts after the scene change, so only what the nodes cause is compared.
    LogCapture log;
    Physics3DRigidBody* b = nullptr;
    Node* node = nullptr;
    // Three nodes with the same name enter, and one line is expected for all of them.
    for (int i = 0; i < 3; ++i) {
        b = body(Physics3DShape::createSphere(1), 1);
        node = Node::create();
        node->setName("crate");
        node->addComponent(Physics3DComponent::create(b));
        plain->addChild(node);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Physics3DComponent on node 'crate': its scene has no 3D physics "
                                                    "world, so its body never moves (make the scene with "
                                                    "ge.Scene:createWithPhysics())"});
    EXPECT_EQ(b->getPhysicsWorld(), nullptr);
    // Switching the component off and on again, and then removing its node, must cope with there
    // being no world.
    componentOf(node)->setEnabled(false);
    componentOf(node)->setEnabled(true);
    node->removeFromParent();
    EXPECT_EQ(b->getPhysicsWorld(), nullptr);
}

} // namespace
