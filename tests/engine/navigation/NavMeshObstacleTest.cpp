#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <recastnavigation/DetourTileCache.h>

#include "NavFixture.h"
#include "engine/navigation/ObstacleRequests.h"
#include "tests/support/LogCapture.h"

using ge::NavMeshObstacle;
using ge::Node;
using ge::Vec3;

// Obstacles whose moves need more of the tile cache than it has free: every
// obstacle slot of the file held, or the list of additions waiting for the
// cache full.
class NavMeshObstacleTest : public NavFixture {
protected:
    // The arena again, its file giving the tile cache this many obstacle slots.
    void useSlots(int slots)
    {
        ge::test::NavBuildSettings settings;
        settings.maxObstacles = slots;
        const std::string path = navtest::writeTemp("arena-" + std::to_string(slots) + "-slots.bin",
                                                    ge::test::buildNavMeshFile(ge::test::arenaGeometry(), settings));
        navMesh = ge::NavMesh::create(path, navtest::arenaGeomPath());
        ASSERT_NE(navMesh, nullptr);
        scene->setNavMesh(navMesh);
    }

    NavMeshObstacle* addObstacle(const Vec3& at, float radius = 0.4f)
    {
        Node* node = Node::create();
        node->setPosition3D(at);
        NavMeshObstacle* obstacle = NavMeshObstacle::create(radius, 2.0f);
        node->addComponent(obstacle);
        scene->addChild(node);
        return obstacle;
    }

    static Vec3 nodePosition(const NavMeshObstacle* obstacle) { return obstacle->getOwner()->getPosition3D(); }

    // The cache's obstacle standing for the component, once cut out.
    const dtTileCacheObstacle* cutOut(const NavMeshObstacle* obstacle) const
    {
        const dtTileCacheObstacle* ob = navMesh->getTileCache()->getObstacleByRef(obstacle->getObstacleRef());
        return ob && ob->state == DT_OBSTACLE_PROCESSED ? ob : nullptr;
    }

    // The obstacles with a place in the cache, cut out or being cut out.
    int standingCount(const std::vector<NavMeshObstacle*>& obstacles) const
    {
        int n = 0;
        for (const NavMeshObstacle* obstacle : obstacles) {
            const dtTileCacheObstacle* ob = navMesh->getTileCache()->getObstacleByRef(obstacle->getObstacleRef());
            n += ob && (ob->state == DT_OBSTACLE_PROCESSING || ob->state == DT_OBSTACLE_PROCESSED);
        }
        return n;
    }

    int cutOutCount() const
    {
        const dtTileCache* cache = navMesh->getTileCache();
        int n = 0;
        for (int i = 0; i < cache->getObstacleCount(); ++i)
            n += cache->getObstacle(i)->state == DT_OBSTACLE_PROCESSED;
        return n;
    }

    // Every obstacle cut out where its node is, and no other.
    void expectAllCutOutWhereTheyAre(const std::vector<NavMeshObstacle*>& obstacles) const
    {
        for (std::size_t i = 0; i < obstacles.size(); ++i) {
            SCOPED_TRACE(i);
            const dtTileCacheObstacle* ob = cutOut(obstacles[i]);
            ASSERT_NE(ob, nullptr);
            const Vec3 at = nodePosition(obstacles[i]);
            EXPECT_EQ(Vec3(ob->cylinder.pos[0], ob->cylinder.pos[1], ob->cylinder.pos[2]), at);
        }
        EXPECT_EQ(cutOutCount(), static_cast<int>(obstacles.size()));
        EXPECT_EQ(navMesh->getObstacleCount(), static_cast<int>(obstacles.size()));
    }

    static int linesWith(const LogCapture& log, const std::string& part)
    {
        const std::vector<std::string> lines = log.lines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
};

// A moved obstacle asks for its new place while the old one stands; only a
// mesh without a slot to spare has the old place give its slot to the new.
// Either way the mesh ends with every obstacle cut out at its node's place.
TEST_F(NavMeshObstacleTest, MovedObstaclesEndCutOutWhereTheirNodesAre)
{
    const struct {
        int slots;
        int obstacles;
        int moves; // one a frame
    } cases[] = {{1, 1, 1}, {16, 12, 90}, {128, 12, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slots << " slots");
        useSlots(c.slots);
        std::vector<NavMeshObstacle*> obstacles;
        for (int i = 0; i < c.obstacles; ++i)
            obstacles.push_back(addObstacle(Vec3(1.5f + 1.5f * static_cast<float>(i), 0, 16)));
        steps(30);
        expectAllCutOutWhereTheyAre(obstacles);

        LogCapture log;
        for (int move = 1; move <= c.moves; ++move) {
            for (std::size_t i = 0; i < obstacles.size(); ++i)
                obstacles[i]->getOwner()->setPositionZ(16.0f + static_cast<float>((move + i) % 4) * 0.5f);
            steps(1);
            // With a slot to spare, every obstacle stands somewhere all along.
            if (c.slots > c.obstacles)
                ASSERT_EQ(standingCount(obstacles), c.obstacles) << "move " << move;
        }
        steps(60);
        EXPECT_FALSE(log.contains("is refused"));
        expectAllCutOutWhereTheyAre(obstacles);
        for (NavMeshObstacle* obstacle : obstacles)
            obstacle->getOwner()->removeFromParent();
        EXPECT_EQ(navMesh->getObstacleCount(), 0);
    }
}

// Additions beyond what may wait for the cache at once are asked for again
// at the next update, each obstacle's first wait with one log line; a moved
// obstacle that waits keeps its old place meanwhile.
TEST_F(NavMeshObstacleTest, ObstaclesBeyondTheWaitingListWaitTheirTurn)
{
    constexpr int kCount = ge::ObstacleRequests::MAX_WAITING_ADDS + 8;
    LogCapture log;
    std::vector<NavMeshObstacle*> obstacles;
    for (int i = 0; i < kCount; ++i)
        obstacles.push_back(addObstacle(Vec3(1.0f + 2.0f * static_cast<float>(i % 8), 0, 1.0f + 2.0f * (i / 8)), 0.3f));
    steps(60);
    EXPECT_EQ(linesWith(log, "waits its turn"), 8);
    EXPECT_FALSE(log.contains("is refused"));
    expectAllCutOutWhereTheyAre(obstacles);

    log.clear();
    std::vector<unsigned int> before;
    for (NavMeshObstacle* obstacle : obstacles) {
        before.push_back(obstacle->getObstacleRef());
        // Along the wall, not into it: the floor stays under every one.
        obstacle->getOwner()->setPositionZ(obstacle->getOwner()->getPositionZ() + 0.5f);
    }
    steps(1);
    EXPECT_TRUE(log.lines().empty()); // the same eight wait again
    for (std::size_t i = 0; i < obstacles.size(); ++i) { // no new place taken yet: every old one stands
        EXPECT_EQ(obstacles[i]->getObstacleRef(), before[i]) << i;
        EXPECT_NE(cutOut(obstacles[i]), nullptr) << i;
    }
    steps(60);
    expectAllCutOutWhereTheyAre(obstacles);
}

// With its only slot held by its old place, a moved obstacle gives that up,
// waits for the slot (one log line however long) and is cut out at its new
// place, where agents go round it.
TEST_F(NavMeshObstacleTest, AgentsGoRoundAnObstacleMovedInASingleSlot)
{
    useSlots(1);
    const Vec3 from(2, 0, 17), to(8, 0, 17), centre(5, 0, 17);
    NavMeshObstacle* obstacle = addObstacle(Vec3(5, 0, 5), 1.5f);
    steps(10);
    ASSERT_NE(cutOut(obstacle), nullptr);

    LogCapture log;
    obstacle->getOwner()->setPosition3D(centre);
    steps(30);
    EXPECT_EQ(linesWith(log, "all 1 obstacle slots are held"), 1);
    expectAllCutOutWhereTheyAre({obstacle});

    ge::NavMeshAgent* agent = addAgent(from);
    agent->move(to);
    float closest = 100;
    ASSERT_TRUE(stepUntil(600, [&] {
        closest = std::min(closest, navtest::distance2D(positionOf(agent), centre));
        return navtest::distance2D(positionOf(agent), to) < 0.5f;
    }));
    EXPECT_GT(closest, 1.5f - 0.35f);
}

// An obstacle moved step by step off every tile holds no place in the cache
// once its old places are gone (none stays behind on its way out for good),
// and put back it is cut out where it is now: in a mesh of one slot as in
// one of eight.
TEST_F(NavMeshObstacleTest, AnObstacleMovedOffTheTilesAndBackIsCutOutWhereItIs)
{
    const auto heldSlots = [this] {
        const dtTileCache* cache = navMesh->getTileCache();
        int n = 0;
        for (int i = 0; i < cache->getObstacleCount(); ++i)
            n += cache->getObstacle(i)->state != DT_OBSTACLE_EMPTY;
        return n;
    };
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        useSlots(slots);
        NavMeshObstacle* obstacle = addObstacle(Vec3(5, 0, 15), 1.0f);
        steps(10);
        ASSERT_NE(cutOut(obstacle), nullptr);
        Node* node = obstacle->getOwner();
        // Off the tiles (z below 0) from the fourth move on.
        for (int move = 1; move <= 16; ++move) {
            node->setPosition3D(node->getPosition3D() + Vec3(5, 0, -5));
            steps(1);
        }
        steps(10);
        EXPECT_EQ(heldSlots(), 0);
        EXPECT_EQ(nodePosition(obstacle), Vec3(85, 0, -65));

        node->setPosition3D(Vec3(5, 0, 5));
        steps(30);
        expectAllCutOutWhereTheyAre({obstacle});
        obstacle->getOwner()->removeFromParent();
    }
}
