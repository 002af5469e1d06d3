#pragma once
// A running scene holding a navigation mesh of the test arena (see
// NavMeshFileBuilder.h), stepped by hand. The arena's files are built once
// per test program; with GE_FUZZ_SEED_DIR set they also become fuzz seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/NavMeshFileBuilder.h"

namespace navtest {

inline std::string folder()
{
    static const std::string dir = [] {
        const auto path = std::filesystem::temp_directory_path() / ("ge-nav-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return dir;
}

inline const std::string& arenaBytes()
{
    static const std::string bytes = [] {
        std::string b = ge::test::buildNavMeshFile(ge::test::arenaGeometry());
        ge::test::keepAsFuzzSeedIn("navfile", "arena", b);
        return b;
    }();
    return bytes;
}

// Writes bytes under a name in the test folder and gives the path.
inline std::string writeTemp(const std::string& name, const std::string& bytes)
{
    const std::string path = folder() + name;
    ge::test::writeFile(path, bytes);
    return path;
}

inline std::string arenaNavPath()
{
    static const std::string path = writeTemp("arena.bin", arenaBytes());
    return path;
}

inline std::string arenaGeomPath()
{
    static const std::string path = writeTemp("arena.gset", ge::test::arenaGeometryText());
    return path;
}

inline float distance2D(const ge::Vec3& a, const ge::Vec3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace navtest

class NavFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 30.0f;

    void SetUp() override
    {
        director = ge::Director::getInstance();
        director->onDesignResolutionChanged(ge::Size(480, 320));
        scene = ge::Scene::create();
        ASSERT_NE(scene, nullptr);
        director->replaceScene(scene);
        director->setNextDeltaTimeZero(true);
        director->drawScene();
        navMesh = ge::NavMesh::create(navtest::arenaNavPath(), navtest::arenaGeomPath());
        ASSERT_NE(navMesh, nullptr);
        scene->setNavMesh(navMesh);
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A node at the world position carrying a new agent, added to the scene
    // (so the agent joins the scene's mesh).
    ge::NavMeshAgent* addAgent(const ge::Vec3& position, const ge::NavMeshAgentParam& param = {},
                               ge::Node** nodeOut = nullptr)
    {
        ge::Node* node = ge::Node::create();
        node->setPosition3D(position);
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(param);
        node->addComponent(agent);
        scene->addChild(node);
        if (nodeOut)
            *nodeOut = node;
        return agent;
    }

    ge::Vec3 positionOf(const ge::NavMeshAgent* agent) const
    {
        const ge::Node* node = agent->getOwner();
        return ge::Vec3(node->getPositionX(), node->getPositionY(), node->getPositionZ());
    }

    // Steps the scene's physics and navigation; stops early once done() holds.
    template <class Done>
    bool stepUntil(int maxSteps, Done done)
    {
        for (int i = 0; i < maxSteps; ++i) {
            scene->stepPhysicsAndNavigation(kStep);
            if (done())
                return true;
        }
        return false;
    }

    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
            scene->stepPhysicsAndNavigation(kStep);
    }

    ge::Director* director = nullptr;
    ge::Scene* scene = nullptr;
    ge::NavMesh* navMesh = nullptr;
};
