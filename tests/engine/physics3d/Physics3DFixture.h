#pragma once
// A running physics scene whose 3D world the test steps by hand with
// stepSimulate; after each test the director ends and the pool is drained.
#include <gtest/gtest.h>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/physics3d/Physics3DComponent.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

class Physics3DFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    void SetUp() override
    {
        director = ge::Director::getInstance();
        director->onDesignResolutionChanged(ge::Size(480, 320));
        scene = ge::Scene::createWithPhysics();
        ASSERT_NE(scene, nullptr);
        director->replaceScene(scene);
        director->setNextDeltaTimeZero(true);
        director->drawScene();
        world = scene->getPhysics3DWorld();
        ASSERT_NE(world, nullptr);
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static ge::Mat4 at(const ge::Vec3& position)
    {
        ge::Mat4 m;
        ge::Mat4::createTranslation(position, &m);
        return m;
    }

    // A free body of the shape (not in any world).
    static ge::Physics3DRigidBody* body(ge::Physics3DShape* shape, float mass, const ge::Vec3& position = ge::Vec3())
    {
        ge::Physics3DRigidBodyInfo info;
        info.mass = mass;
        info.shape = shape;
        info.originalTransform = at(position);
        return ge::Physics3DRigidBody::create(&info);
    }

    // A body in the world, linked the way a component links it.
    ge::Physics3DRigidBody* addBody(ge::Physics3DShape* shape, float mass, const ge::Vec3& position = ge::Vec3())
    {
        ge::Physics3DRigidBody* b = body(shape, mass, position);
        b->setPhysicsWorld(world);
        world->addPhysics3DObject(b);
        return b;
    }

    // A node at the position carrying the body through a component, in the scene.
    ge::Node* addNode(ge::Physics3DObject* object, const ge::Vec3& position, ge::Node* parent = nullptr)
    {
        ge::Node* node = ge::Node::create();
        node->setPosition3D(position);
        node->addComponent(ge::Physics3DComponent::create(object));
        (parent ? parent : scene)->addChild(node);
        return node;
    }

    static ge::Vec3 positionOf(const ge::Physics3DObject* object)
    {
        const ge::Mat4 m = object->getWorldTransform();
        return ge::Vec3(m.m[12], m.m[13], m.m[14]);
    }

    void steps(int count, float dt = kStep)
    {
        for (int i = 0; i < count; ++i)
            world->stepSimulate(dt);
    }

    ge::Director* director = nullptr;
    ge::Scene* scene = nullptr;
    ge::Physics3DWorld* world = nullptr;
};
