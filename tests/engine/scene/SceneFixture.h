#pragma once

#include <gtest/gtest.h>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/Scene.h"

// The director at a design size. After each test the director ends, the
// script registry goes and the pool is drained, so no node outlives its test.
class SceneFixture : public ::testing::Test {
protected:
    explicit SceneFixture(const ge::Size& designSize) : _designSize(designSize) {}

    void SetUp() override
    {
        director = ge::Director::getInstance();
        director->onDesignResolutionChanged(_designSize);
    }
    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A new scene, made the running one and drawn once.
    ge::Scene* runScene()
    {
        ge::Scene* scene = ge::Scene::create();
        director->replaceScene(scene);
        director->drawScene();
        return scene;
    }

    ge::Director* director = nullptr;

private:
    ge::Size _designSize;
};
