#pragma once
// A running physics scene that the test steps by hand: automatic stepping is
// off and update() is called directly. After each test the director ends and
// the pool is drained, so no node or body outlives its test.
#include <gtest/gtest.h>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

class PhysicsFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    void SetUp() override
    {
        director = ge::Director::getInstance();
        director->onDesignResolutionChanged(ge::Size(480, 320));
        // Without a GL view the dispatcher stays off; contact events need it.
        director->getEventDispatcher()->setEnabled(true);
        scene = ge::Scene::createWithPhysics();
        ASSERT_NE(scene, nullptr);
        director->replaceScene(scene);
        director->setNextDeltaTimeZero(true);
        director->drawScene();
        world = scene->getPhysicsWorld();
        ASSERT_NE(world, nullptr);
        world->setAutoStep(false);
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A node at the position, with the body, added to the scene.
    ge::Node* addBody(ge::PhysicsBody* body, const ge::Vec2& position, ge::Node* parent = nullptr)
    {
        ge::Node* node = ge::Node::create();
        node->setPosition(position);
        node->setPhysicsBody(body);
        (parent ? parent : scene)->addChild(node);
        return node;
    }

    void steps(int count, float dt = kStep)
    {
        for (int i = 0; i < count; ++i)
            world->update(dt);
    }

    ge::Director* director = nullptr;
    ge::Scene* scene = nullptr;
    ge::PhysicsWorld* world = nullptr;
};
