/*
 * Runs navigation agents and obstacles on the test arena and compares what the nodes show with
 * what the Detour crowd and tile cache hold. In most tests a component enters the mesh when its
 * node joins the scene, move gives it a target, and steps or stepUntil advance everything by 1/30
 * s at a time. Positions are read from the owner node, so an arrival also shows that the crowd's
 * result reached the node. Objects from create belong to the autorelease pool, so a test that
 * empties the pool midway first retains the components it reads afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourTileCache.h>

#include "NavFixture.h"
#include "engine/foundation/Quaternion.h"
#include "tests/support/LogCapture.h"

using ge::NavMeshAgent;
using ge::NavMeshAgentParam;
using ge::NavMeshObstacle;
using ge::Node;
using ge::Vec3;

namespace {

// Gives the crowd's own record of an agent, to be compared with what the component reports.
// Callers use the pointer at once, so the agent must be in the crowd: outside it the index is -1,
// for which Detour returns null.
const dtCrowdAgent* crowdAgentOf(ge::NavMesh* mesh, const NavMeshAgent* agent)
{
    return mesh->getCrowd()->getAgent(agent->getAgentIndex());
}

} // namespace

class NavMeshAgentTest : public NavFixture {
protected:
    // Only x and z count, so the height at which the mesh places the node does not matter.
    bool arrived(const NavMeshAgent* agent, const Vec3& target, float within = 0.5f) const
    {
        return navtest::distance2D(positionOf(agent), target) < within;
    }
};

// This runs without the fixture, so there is no scene or mesh and the values are those of a
// component that has never met a crowd. The two ranges are 12 and 30 times the radius of 0.6.
TEST(NavMeshAgentDefaults, NewAgentCarriesTheCrowdDefaults)
{
    NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam());
    ASSERT_NE(agent, nullptr);
    const NavMeshAgentParam& p = agent->getParam();
    EXPECT_FLOAT_EQ(p.radius, 0.6f);
    EXPECT_FLOAT_EQ(p.height, 2.0f);
    EXPECT_FLOAT_EQ(p.maxAcceleration, 8.0f);
    EXPECT_FLOAT_EQ(p.maxSpeed, 3.5f);
    EXPECT_FLOAT_EQ(p.collisionQueryRange, 7.2f);
    EXPECT_FLOAT_EQ(p.pathOptimizationRange, 18.0f);
    EXPECT_FLOAT_EQ(p.separationWeight, 2.0f);
    EXPECT_EQ(p.updateFlags, 27);
    EXPECT_EQ(p.obstacleAvoidanceType, 3);
    EXPECT_EQ(p.queryFilterType, 0);
    EXPECT_EQ(agent->getSyncFlag(), 3);
    EXPECT_EQ(agent->getName(), "___NavMeshAgentComponent___");
    EXPECT_EQ(NavMeshObstacle::create(1, 2)->getName(), "___NavMeshObstacleComponent___");
    // Off the mesh: no velocity, no link.
    EXPECT_EQ(agent->getVelocity(), Vec3());
    const ge::OffMeshLinkData link = agent->getCurrentOffMeshLinkData();
    EXPECT_EQ(link.startPosition, Vec3());
    EXPECT_EQ(link.endPosition, Vec3());
    // No TearDown empties the pool for this test, so it does so itself.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(NavMeshAgentTest, WalksAroundTheWallToItsTarget)
{
    NavMeshAgent* agent = addAgent(Vec3(5, 0, 5));
    EXPECT_EQ(navMesh->getAgentCount(), 1);
    const Vec3 target(15, 0, 5);
    agent->move(target);
    // A straight walk from (5, 5) to (15, 5) would keep z at 5. The largest z is sampled at each
    // step, and a value above 14 shows that the path went round the end of the wall.
    float maxZ = 0;
    const bool done = stepUntil(900, [&] {
        maxZ = std::max(maxZ, positionOf(agent).z);
        return arrived(agent, target);
    });
    EXPECT_TRUE(done) << positionOf(agent).x << ", " << positionOf(agent).z;
    EXPECT_GT(maxZ, 14.0f);
}

TEST_F(NavMeshAgentTest, FollowsTheNodeParentsSpace)
{
    Node* parent = Node::create();
    parent->setPosition3D(Vec3(2, 0, 2));
    scene->addChild(parent);
    Node* node = Node::create();
    node->setPosition3D(Vec3(1, 0, 16)); // world (3, 0, 18)
    NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam());
    node->addComponent(agent);
    parent->addChild(node);
    // The agent entered the crowd inside addChild, so its start can be read before any step. The
    // pointer leads into the crowd's live record and would show later positions after stepping.
    const float* start = crowdAgentOf(navMesh, agent)->npos;
    EXPECT_NEAR(start[0], 3.0f, 0.01f);
    EXPECT_NEAR(start[2], 18.0f, 0.01f);

    // move takes world coordinates while the node keeps local ones: world x 7 less the parent's 2
    // gives local 5, and world z 18 gives 16. Mixing up the two spaces would be off by 2, far
    // beyond the tolerance of 0.3.
    agent->move(Vec3(7, 0, 18));
    ASSERT_TRUE(stepUntil(300, [&] { return std::fabs(node->getPositionX() - 5.0f) < 0.3f; }));
    EXPECT_NEAR(node->getPositionZ(), 16.0f, 0.3f);
}

TEST_F(NavMeshAgentTest, DetoursAroundAnObstacleAddedAtRunTime)
{
    const Vec3 from(2, 0, 17), to(8, 0, 17), centre(5, 0, 17);
    // Without the obstacle the straight way passes the centre.
    NavMeshAgent* free = addAgent(from);
    free->move(to);
    // Any start value above the real distances will do; the first step, about 3 units from the
    // centre, already replaces it.
    float closest = 100;
    ASSERT_TRUE(stepUntil(300, [&] {
        closest = std::min(closest, navtest::distance2D(positionOf(free), centre));
        return arrived(free, to);
    }));
    EXPECT_LT(closest, 0.5f);
    // By now this agent stands at the target of the second run. Left there, it would be a
    // neighbour that the next agent has to avoid, and the count below also shows that leaving the
    // scene takes it out of the mesh.
    free->getOwner()->removeFromParent();
    EXPECT_EQ(navMesh->getAgentCount(), 0);

    Node* post = Node::create();
    post->setPosition3D(centre);
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1.5f, 2.0f);
    post->addComponent(obstacle);
    scene->addChild(post);
    EXPECT_EQ(navMesh->getObstacleCount(), 1);
    steps(5); // the tile cache cuts the obstacle out

    NavMeshAgent* agent = addAgent(from);
    agent->move(to);
    closest = 100;
    ASSERT_TRUE(stepUntil(600, [&] {
        closest = std::min(closest, navtest::distance2D(positionOf(agent), centre));
        return arrived(agent, to);
    }));
    // The path has to keep about the obstacle's radius away from its centre; the slack of 0.35
    // lowers the bound to 1.15. The free run came within 0.5, so the two outcomes cannot be
    // confused.
    EXPECT_GT(closest, 1.5f - 0.35f);

    // Gone again: the tile is rebuilt whole.
    post->removeFromParent();
    EXPECT_EQ(navMesh->getObstacleCount(), 0);
    steps(5);
    // The same agent walks back along the straight line, which passes the centre again only if the
    // hole in the mesh has been filled.
    agent->move(from);
    closest = 100;
    ASSERT_TRUE(stepUntil(600, [&] {
        closest = std::min(closest, navtest::distance2D(positionOf(agent), centre));
        return arrived(agent, from);
    }));
    EXPECT_LT(closest, 0.5f);
}

TEST_F(NavMeshAgentTest, CrossesAnOffMeshLinkByItself)
{
    NavMeshAgent* agent = addAgent(Vec3(15, 0, 3));
    const Vec3 target(27, 0, 3);
    agent->move(target);
    bool sawLink = false;
    ge::OffMeshLinkData link;
    ASSERT_TRUE(stepUntil(900, [&] {
        // The ends are copied on the first frame on the link, because the data is zero again once
        // the agent has left it.
        if (agent->isOnOffMeshLink() && !sawLink) {
            sawLink = true;
            link = agent->getCurrentOffMeshLinkData();
        }
        return arrived(agent, target);
    }));
    ASSERT_TRUE(sawLink);
    // The link runs from x = 18 to x = 26. Checking both ends also fixes its direction, start on
    // the near side and end on the far side.
    EXPECT_LT(navtest::distance2D(link.startPosition, Vec3(18, 0, 3)), 0.7f);
    EXPECT_LT(navtest::distance2D(link.endPosition, Vec3(26, 0, 3)), 0.7f);
}

TEST_F(NavMeshAgentTest, WaitsOnAManualOffMeshLinkUntilCompleted)
{
    NavMeshAgent* agent = addAgent(Vec3(15, 0, 3));
    const Vec3 target(27, 0, 3);
    agent->move(target);
    ASSERT_TRUE(stepUntil(600, [&] { return agent->isOnOffMeshLink(); }));
    // Switching the automatic crossing off while the agent is already on the link must still hold
    // it there. The waiting position is read after the switch, so nothing covered before it counts
    // as movement.
    agent->setAutoTraverseOffMeshLink(false);
    const Vec3 waiting = positionOf(agent);
    // Two seconds at the default top speed of 3.5 would cover up to 7 units, so a drift below 0.01
    // means that the agent really waits.
    steps(60);
    EXPECT_TRUE(agent->isOnOffMeshLink());
    EXPECT_LT(navtest::distance2D(positionOf(agent), waiting), 0.01f);
    // A move requested on the link waits for its end.
    agent->move(Vec3(28, 0, 4));

    // The script carries the node over and hands the agent back.
    const ge::OffMeshLinkData link = agent->getCurrentOffMeshLinkData();
    // Nothing moves the node while the link waits, so the caller has to place it at the far end
    // before completing the link; the agent walks on from there.
    agent->getOwner()->setPosition3D(link.endPosition);
    agent->completeOffMeshLink();
    EXPECT_FALSE(agent->isOnOffMeshLink());
    // (28, 4) lies about 1.4 from the first target (27, 3), while arrived accepts 0.5. Reaching it
    // shows that the move requested on the link replaced the old target.
    ASSERT_TRUE(stepUntil(600, [&] { return arrived(agent, Vec3(28, 0, 4)); }));
}

TEST_F(NavMeshAgentTest, ParameterSettersReachTheCrowdOnlyThroughNodeToAgentSync)
{
    // Each row pairs a setter with a reader of the matching crowd field. The lambdas capture
    // nothing, which lets them be plain function pointers, and the avoidance type is read as a
    // float so that one column type serves every row. Each expected value differs from the field's
    // default; otherwise a value that never arrived would look like one that did.
    const struct {
        const char* name;
        void (*set)(NavMeshAgent*);
        float (*read)(const dtCrowdAgentParams&);
        float expected;
    } cases[] = {
        {"radius", [](NavMeshAgent* a) { a->setRadius(0.4f); }, [](const dtCrowdAgentParams& p) { return p.radius; },
         0.4f},
        {"height", [](NavMeshAgent* a) { a->setHeight(1.5f); }, [](const dtCrowdAgentParams& p) { return p.height; },
         1.5f},
        {"max acceleration", [](NavMeshAgent* a) { a->setMaxAcceleration(3); },
         [](const dtCrowdAgentParams& p) { return p.maxAcceleration; }, 3.0f},
        {"max speed", [](NavMeshAgent* a) { a->setMaxSpeed(1.25f); },
         [](const dtCrowdAgentParams& p) { return p.maxSpeed; }, 1.25f},
        {"separation weight", [](NavMeshAgent* a) { a->setSeparationWeight(0.5f); },
         [](const dtCrowdAgentParams& p) { return p.separationWeight; }, 0.5f},
        {"avoidance type", [](NavMeshAgent* a) { a->setObstacleAvoidanceType(1); },
         [](const dtCrowdAgentParams& p) { return float(p.obstacleAvoidanceType); }, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two flags differ in whether the node side is passed on to the crowd. The same change
        // must therefore arrive under one and stay out under the other.
        for (int flag : {NavMeshAgent::AGENT_TO_NODE, NavMeshAgent::NODE_AND_NODE}) {
            NavMeshAgent* agent = addAgent(Vec3(5, 0, 17));
            agent->setSyncFlag(flag);
            // One step lets the crowd run with the starting parameters first, so the comparison
            // after the next step concerns the setter alone.
            steps(1);
            c.set(agent);
            steps(1);
            const bool pushed = c.read(crowdAgentOf(navMesh, agent)->params) == c.expected;
            EXPECT_EQ(pushed, flag == NavMeshAgent::NODE_AND_NODE) << "sync flag " << flag;
            // The next round places its agent on the same spot, so this one has to leave the crowd
            // first.
            agent->getOwner()->removeFromParent();
        }
    }
}

TEST_F(NavMeshAgentTest, SyncFlagsChooseWhichSideFollows)
{
    // Crowd to node only: the node follows the crowd, which never sees the
    // node's own moves.
    Node* node = nullptr;
    // The agent joins with the default flag, so the crowd learns the start position; only then is
    // the node side cut off.
    NavMeshAgent* follower = addAgent(Vec3(3, 0, 17), {}, &node);
    follower->setSyncFlag(NavMeshAgent::AGENT_TO_NODE);
    steps(1);
    // Moving the node by 12 units would be plain to see if the crowd took it over. Instead one
    // step puts the node back near x = 3.
    node->setPosition3D(Vec3(15, 0, 17));
    steps(1);
    EXPECT_NEAR(node->getPositionX(), 3.0f, 0.1f);

    // Node to crowd only: the crowd walks, the node stays put.
    Node* still = nullptr;
    NavMeshAgent* leader = addAgent(Vec3(3, 0, 19), {}, &still);
    leader->setSyncFlag(NavMeshAgent::NODE_TO_AGENT);
    leader->move(Vec3(8, 0, 19));
    // One second is enough to pick up speed. The node does not follow here, so the velocity, which
    // is read from the crowd, is the evidence that the agent walks.
    steps(30);
    EXPECT_FLOAT_EQ(still->getPositionX(), 3.0f);
    EXPECT_GT(leader->getVelocity().length(), 0.5f);
}

TEST_F(NavMeshAgentTest, MoveCallbackCountsTimeUntilTheAgentHalts)
{
    NavMeshAgent* agent = addAgent(Vec3(3, 0, 17));
    std::vector<float> times;
    // The callback captures locals by reference, so it must not be called after the test body
    // ends; the plain move at the end replaces it.
    agent->move(Vec3(8, 0, 17), [&](NavMeshAgent* a, float t) {
        EXPECT_EQ(a, agent);
        times.push_back(t);
    });
    steps(3);
    ASSERT_EQ(times.size(), 3u);
    // The first frame's time is cleared when the move reaches the crowd.
    EXPECT_NEAR(times[1], kStep, 1e-5f);
    EXPECT_NEAR(times[2], 2 * kStep, 1e-5f);

    // stop silences the callback and also halts its clock. After three silent frames the next call
    // reports 3/30 and not 6/30, and resume goes on with the same move without a new target.
    agent->stop();
    steps(3);
    EXPECT_EQ(times.size(), 3u);
    agent->resume();
    steps(1);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[3], 3 * kStep, 1e-5f);

    // Another move without a callback drops the earlier one.
    agent->move(Vec3(4, 0, 17));
    steps(2);
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(NavMeshAgentTest, TurnsAlongItsWayAboveTheTurningSpeed)
{
    NavMeshAgent* agent = addAgent(Vec3(2, 0, 17));
    agent->move(Vec3(8, 0, 17));
    steps(20);
    // The node's forward axis (0, 0, 1) now points along +x.
    Vec3 forward(0, 0, 1);
    const ge::Quaternion q = agent->getOwner()->getRotationQuat();
    ge::Mat4 rotation;
    ge::Mat4::createRotation(q, &rotation);
    // Rotating the reference axis and looking at the result avoids depending on the quaternion's
    // sign, since q and -q are the same rotation.
    rotation.transformVector(&forward);
    EXPECT_NEAR(forward.x, 1.0f, 0.1f);
    EXPECT_NEAR(forward.z, 0.0f, 0.3f);

    NavMeshAgentParam slowParam;
    // At 0.25 units a second the agent covers at most about 0.17 in 20 steps. It must move, hence
    // the bound of 2.05 from a start at 2, yet stay below the speed at which it turns.
    slowParam.maxSpeed = 0.25f;
    NavMeshAgent* slow = addAgent(Vec3(2, 0, 19), slowParam);
    slow->move(Vec3(8, 0, 19));
    steps(20);
    EXPECT_GT(slow->getOwner()->getPositionX(), 2.05f);
    const ge::Quaternion still = slow->getOwner()->getRotationQuat();
    // w is the cosine of half the angle, so 1 means that the node has not turned at all.
    EXPECT_FLOAT_EQ(still.w, 1.0f);

    // Straight against the reference axis: half a turn, not a broken rotation.
    NavMeshAgent* back = addAgent(Vec3(5, 0, 17));
    // With the reference axis along +x and the velocity along -x, the two vectors are exactly
    // opposite. Their cross product is then zero and gives no axis to turn about, so this case
    // needs its own handling.
    back->setOrientationRefAxes(Vec3(1, 0, 0));
    // The velocity is written straight into the crowd's record and syncToNode is called by hand,
    // because a crowd step would compute a new velocity and lose the exact opposition.
    dtCrowdAgent* crowdAgent = navMesh->getCrowd()->getEditableAgent(back->getAgentIndex());
    crowdAgent->vel[0] = -2.0f;
    crowdAgent->vel[1] = crowdAgent->vel[2] = 0.0f;
    back->syncToNode();
    const ge::Quaternion turned = back->getOwner()->getRotationQuat();
    // Half a turn has w = cos 90° = 0. The axis check below is still needed, because a zero
    // quaternion would pass this line too.
    EXPECT_NEAR(std::fabs(turned.w), 0.0f, 1e-5f);
    Vec3 axis(1, 0, 0);
    ge::Mat4 half;
    ge::Mat4::createRotation(turned, &half);
    half.transformVector(&axis);
    EXPECT_NEAR(axis.x, -1.0f, 1e-5f);
}

TEST_F(NavMeshAgentTest, SlotsHold128AgentsAndRefuseDuplicates)
{
    std::vector<NavMeshAgent*> agents;
    // One agent more than the crowd holds. They go straight to the mesh without nodes, and the
    // vector only borrows them: the refused and the removed ones stay usable because the pool is
    // not emptied before TearDown.
    for (int i = 0; i < ge::NavMesh::MAX_AGENTS + 1; ++i) {
        NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam());
        agents.push_back(agent);
        navMesh->addNavMeshAgent(agent);
    }
    EXPECT_EQ(navMesh->getAgentCount(), 128);
    // A full crowd refuses the newcomer and leaves it unattached, so the same object can be added
    // again once a slot is free.
    EXPECT_FALSE(agents.back()->isInCrowd());
    // Removing one frees its slot for the next.
    navMesh->removeNavMeshAgent(agents[7]);
    EXPECT_EQ(navMesh->getAgentCount(), 127);
    EXPECT_FALSE(agents[7]->isInCrowd());
    navMesh->addNavMeshAgent(agents.back());
    EXPECT_EQ(navMesh->getAgentCount(), 128);
    EXPECT_TRUE(agents.back()->isInCrowd());
    // An agent already in the crowd does not take a second slot.
    navMesh->removeNavMeshAgent(agents[8]);
    // A slot was freed just before, so the count staying at 127 means that the agent was refused
    // as a duplicate and not because the crowd was full.
    navMesh->addNavMeshAgent(agents[0]);
    EXPECT_EQ(navMesh->getAgentCount(), 127);
    // One never added changes nothing.
    NavMeshAgent* stranger = NavMeshAgent::create(NavMeshAgentParam());
    navMesh->removeNavMeshAgent(stranger);
    EXPECT_EQ(navMesh->getAgentCount(), 127);
}

TEST_F(NavMeshAgentTest, CallbacksMayRemoveAgentsNodesOrTheMesh)
{
    Node* selfNode = nullptr;
    Node* otherNode = nullptr;
    // This agent is added before the other one and its callback removes the other within the same
    // frame. otherCalls staying at 0 shows that an agent removed while callbacks are running is
    // skipped even though its move was already under way.
    NavMeshAgent* self = addAgent(Vec3(3, 0, 17), {}, &selfNode);
    NavMeshAgent* other = addAgent(Vec3(3, 0, 19), {}, &otherNode);
    int otherCalls = 0;
    other->move(Vec3(8, 0, 19), [&](NavMeshAgent*, float) { ++otherCalls; });
    // The first agent takes its own node and the other agent out of the scene.
    int selfCalls = 0;
    self->move(Vec3(8, 0, 17), [&](NavMeshAgent* a, float) {
        // Replaces the running callback from inside it, then still uses what
        // it captured.
        a->move(Vec3(1, 0, 1), [](NavMeshAgent*, float) {});
        // From here on the agent is out of the mesh while its own callback still runs. The
        // captured otherNode and selfCalls are used after this, so the function object has to
        // outlive its replacement.
        a->getOwner()->removeFromParent();
        otherNode->removeFromParent();
        ++selfCalls;
    });
    // The second step makes sure that neither callback comes back after the removal.
    steps(2);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(navMesh->getAgentCount(), 0);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_FALSE(self->isInCrowd());

    // A callback that drops the scene's mesh: the step finishes, the mesh
    // goes, and its agents leave the destroyed crowd behind.
    NavMeshAgent* last = addAgent(Vec3(3, 0, 17));
    // The mesh is dropped in the middle of its own step, so something besides the scene must hold
    // it until the step ends.
    last->move(Vec3(8, 0, 17), [&](NavMeshAgent*, float) { scene->setNavMesh(nullptr); });
    // The extra reference keeps the agent readable once the pool has been emptied, whoever else
    // lets go of it.
    last->retain();
    steps(2);
    ge::PoolManager::getInstance()->getCurrentPool()->clear(); // the mesh's last holder
    EXPECT_EQ(scene->getNavMesh(), nullptr);
    EXPECT_FALSE(last->isInCrowd());
    // Without a crowd the velocity is zero; the agent must not read the slot it used to have.
    EXPECT_EQ(last->getVelocity(), Vec3());
    last->release();
}

TEST_F(NavMeshAgentTest, ObstaclesAreReinsertedOnlyWhenMovedOrResized)
{
    Node* node = Node::create();
    node->setPosition3D(Vec3(5, 0, 5));
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1.0f, 2.0f);
    node->addComponent(obstacle);
    scene->addChild(node);
    steps(2);
    // The reference stands for one insertion: a cylinder put in again gets a new one, because the
    // tile cache counts the reuses of a slot into it. Comparing references therefore tells whether
    // the obstacle was reinserted.
    const unsigned int first = obstacle->getObstacleRef();
    ASSERT_NE(first, NavMeshObstacle::NO_OBSTACLE);
    steps(2);
    EXPECT_EQ(obstacle->getObstacleRef(), first);

    // x and y stay equal, so a check that looked at only some of the axes would miss this move.
    node->setPositionZ(6.0f); // one axis only
    steps(2);
    const unsigned int moved = obstacle->getObstacleRef();
    EXPECT_NE(moved, first);
    const dtTileCacheObstacle* ob = navMesh->getTileCache()->getObstacleByRef(moved);
    ASSERT_NE(ob, nullptr);
    EXPECT_FLOAT_EQ(ob->cylinder.pos[2], 6.0f);

    // Obstacle to node only: the node's moves are not seen, and the node
    // is put back where the obstacle is.
    obstacle->setSyncFlag(NavMeshObstacle::OBSTACLE_TO_NODE);
    // The obstacle stays in the cache at x = 5 under the same reference, and one step writes that
    // position back over the 9 set here.
    node->setPositionX(9.0f);
    steps(1);
    EXPECT_EQ(obstacle->getObstacleRef(), moved);
    EXPECT_FLOAT_EQ(node->getPositionX(), 5.0f);

    node->removeFromParent();
    // Leaving the scene resets the component at once, with no step needed.
    EXPECT_EQ(obstacle->getObstacleRef(), NavMeshObstacle::NO_OBSTACLE);
    EXPECT_EQ(navMesh->getObstacleCount(), 0);
}

TEST_F(NavMeshAgentTest, ComponentsTakenOffTheirNodesStayWhereTheyWere)
{
    Node* node = nullptr;
    NavMeshAgent* agent = addAgent(Vec3(5, 0, 17), {}, &node);
    Node* post = Node::create();
    post->setPosition3D(Vec3(15, 0, 17));
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1.0f, 2.0f);
    post->addComponent(obstacle);
    scene->addChild(post);
    steps(2);
    // removeComponent ends the node's hold on them, and both are still used below.
    agent->retain();
    obstacle->retain();
    const unsigned int ref = obstacle->getObstacleRef();
    // A component without an owner has no position to pass on. The steps that follow must leave
    // the crowd and the tile cache as they are instead of sending a zero position.
    node->removeComponent(agent);
    post->removeComponent(obstacle);
    steps(3);
    // Still in the mesh (only leaving the scene takes them out), not moved to the origin.
    EXPECT_NEAR(crowdAgentOf(navMesh, agent)->npos[0], 5.0f, 0.1f);
    EXPECT_EQ(obstacle->getObstacleRef(), ref);
    // With no node left, no departure from the scene will take these out, so they are removed by
    // hand before the last references go.
    navMesh->removeNavMeshAgent(agent);
    navMesh->removeNavMeshObstacle(obstacle);
    agent->release();
    obstacle->release();
}

TEST_F(NavMeshAgentTest, ADestroyedMeshLetsGoOfItsAgentsAndObstacles)
{
    NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam());
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1, 2);
    agent->retain();
    obstacle->retain();
    // Both are handed straight to the mesh without a node, so only the mesh's own end can detach
    // them; no node leaves the scene to do it.
    navMesh->addNavMeshAgent(agent);
    navMesh->addNavMeshObstacle(obstacle);
    ASSERT_TRUE(agent->isInCrowd());
    ASSERT_TRUE(obstacle->isInTileCache());
    // The mesh is held by the scene and by the pool, so both have to let go before it is
    // destroyed. The navMesh member is stale after the pool is emptied and must not be used below.
    scene->setNavMesh(nullptr);
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(agent->isInCrowd());
    EXPECT_EQ(agent->getAgentIndex(), -1);
    EXPECT_FALSE(obstacle->isInTileCache());
    EXPECT_EQ(obstacle->getObstacleRef(), NavMeshObstacle::NO_OBSTACLE);
    // What needs the crowd or the cache now does nothing.
    agent->syncToAgent();
    agent->setAutoTraverseOffMeshLink(false);
    obstacle->syncToObstacle();
    agent->release();
    obstacle->release();
}

TEST_F(NavMeshAgentTest, HugeAgentsReachTheCrowdWithinItsNeighbourGrid)
{
    NavMeshAgentParam param;
    // Radius and query range both decide how many grid cells a neighbour search visits, so both
    // need a bound on their way into the crowd.
    param.radius = 1e6f;
    param.collisionQueryRange = 1e9f;
    NavMeshAgent* agent = addAgent(Vec3(5, 0, 17), param);
    // The values already crossed once when the agent joined. The setter sends the whole set a
    // second time, and the bound has to hold on that way as well.
    agent->setMaxSpeed(2); // pushes the parameters again
    steps(2); // would walk some 10^13 grid cells
    const dtCrowdAgentParams& p = crowdAgentOf(navMesh, agent)->params;
    // The bound is 0.6 * 3 * 64 = 115.2, far below the 1e6 and 1e9 that were asked for.
    EXPECT_LE(p.radius, 0.6f * 3 * 64);
    EXPECT_LE(p.collisionQueryRange, 0.6f * 3 * 64);
    EXPECT_FLOAT_EQ(agent->getRadius(), 1e6f); // the component keeps what it was given
}

TEST_F(NavMeshAgentTest, HugeObstaclesReachTheTileCacheWithinAFewTiles)
{
    Node* node = Node::create();
    node->setPosition3D(Vec3(5, 0, 5));
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1e9f, 2.0f);
    node->addComponent(obstacle);
    scene->addChild(node);
    // Only the node side drives the obstacle here, so a changed reference would come from its own
    // comparison. Holding the requested 1e9 against the reduced cylinder would find a difference
    // each frame and insert it anew; the equal references below rule that out.
    obstacle->setSyncFlag(NavMeshObstacle::NODE_TO_OBSTACLE);
    steps(3); // would walk some 10^16 tiles, and re-add the obstacle every frame
    const unsigned int ref = obstacle->getObstacleRef();
    steps(1);
    EXPECT_EQ(obstacle->getObstacleRef(), ref);
    const dtTileCacheObstacle* ob = navMesh->getTileCache()->getObstacleByRef(ref);
    ASSERT_NE(ob, nullptr);
    // The bound is 4 * 0.3 * 32 = 38.4, while the component goes on reporting the radius it was
    // given.
    EXPECT_LE(ob->cylinder.radius, 4 * 0.3f * 32);
    EXPECT_FLOAT_EQ(obstacle->getRadius(), 1e9f);
}

TEST_F(NavMeshAgentTest, TableIndicesAndUndefinedValuesStayWithinTheCrowd)
{
    NavMeshAgentParam param;
    // Both values index fixed tables in the crowd, and 255 and 200 lie beyond their ends. They
    // enter here with the agent; the setter further down tries the same on an agent already in the
    // crowd.
    param.queryFilterType = 255;
    param.obstacleAvoidanceType = 200;
    NavMeshAgent* agent = addAgent(Vec3(2, 0, 2), param);
    NavMeshAgentParam undefined;
    // NaN fails every comparison, so a plain upper or lower limit can let it through. The fields
    // below cover NaN, infinity and a negative number.
    undefined.radius = NAN;
    undefined.maxSpeed = INFINITY;
    undefined.maxAcceleration = -1;
    undefined.separationWeight = NAN;
    NavMeshAgent* other = addAgent(Vec3(3, 0, 8), undefined);
    other->setObstacleAvoidanceType(255);
    const Vec3 target(6, 0, 2);
    agent->move(target);
    other->move(Vec3(3, 0, 3));
    // Arriving shows that the reduced filter index still names a filter with which a path can be
    // found. It also shows that the other agent's odd values do not disturb its neighbour.
    EXPECT_TRUE(stepUntil(300, [&] { return arrived(agent, target); }));
    const dtCrowdAgentParams& p = crowdAgentOf(navMesh, agent)->params;
    EXPECT_LT(p.queryFilterType, DT_CROWD_MAX_QUERY_FILTER_TYPE);
    EXPECT_LT(p.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS);
    const dtCrowdAgentParams& q = crowdAgentOf(navMesh, other)->params;
    EXPECT_LT(q.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS);
    for (float value : {q.radius, q.maxSpeed, q.maxAcceleration, q.separationWeight})
        EXPECT_TRUE(std::isfinite(value) && value >= 0) << value;
    // One NaN in the speed or separation sums would spread to the position, so the position is
    // checked as well as the parameters.
    const Vec3 at = positionOf(other);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.z));
}

// A target off the mesh: near it, the agent goes to the mesh's nearest point;
// far from it, the move is refused and the agent keeps walking where it was
// going. Each is said once, however often the game clicks off the mesh.
TEST_F(NavMeshAgentTest, TargetsOffTheMeshGoToItsNearestPointOrAreRefusedSaidOnce)
{
    NavMeshAgent* agent = addAgent(Vec3(5, 0, 5));
    LogCapture log;
    // Just outside the mesh: the walk ends at the nearest point, so x has to pass 18.5 but stay
    // below 20. The second target, at 20.4, is treated the same way and adds no line to the log.
    agent->move(Vec3(20.2f, 0, 5));
    steps(1);
    agent->move(Vec3(20.4f, 0, 6));
    EXPECT_TRUE(stepUntil(900, [&] { return positionOf(agent).x > 18.5f; })) << positionOf(agent).x;
    const float reached = positionOf(agent).x;
    EXPECT_LT(reached, 20.0f);

    // This target is on the mesh and gets one step to take effect. The three refused moves after
    // it must neither clear nor replace it.
    agent->move(Vec3(10, 0, 15));
    steps(1);
    for (int i = 0; i < 3; ++i) {
        agent->move(Vec3(300, 0, 300));
        steps(1);
    }
    EXPECT_TRUE(stepUntil(900, [&] { return arrived(agent, Vec3(10, 0, 15)); })) << "the refused move stops nothing";

    const std::vector<std::string> lines = log.lines();
    // Five of the six moves aim off the mesh, two near it and three far away, yet one line is
    // logged for each kind.
    ASSERT_EQ(lines.size(), 2u);
    // Only the start of the line is compared, because the coordinates of the point that was found
    // follow it.
    EXPECT_NE(lines[0].find("NavMeshAgent:move: the target (20.2, 0, 5) is off the navigation mesh; the agent goes to "
                            "its nearest point ("),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("NavMeshAgent:move: the target (300, 0, 300) is off the navigation mesh, with no point "
                            "of it within ("),
              std::string::npos)
        << lines[1];
}

// Only a scene's mesh moves its agents: a move on a scene without one is
// said once.
TEST_F(NavMeshAgentTest, AMoveOnASceneWithoutAMeshIsSaidOnce)
{
    // This scene never becomes the running one. The running scene does have a mesh, so the message
    // shows that the agent asks its own scene.
    ge::Scene* bare = ge::Scene::create();
    Node* node = Node::create();
    NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam());
    node->addComponent(agent);
    bare->addChild(node);
    LogCapture log;
    // A different target each time, so the single line cannot come from dropping repeated equal
    // moves.
    for (int i = 0; i < 10; ++i)
        agent->move(Vec3(1, 0, static_cast<float>(i)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"NavMeshAgent:move: the agent's scene has no navigation mesh "
                                                    "(Scene:setNavMesh); it does not move"});
}

// The director's pause line names the agents only while one of them walks:
// agents held with pause() are not said to step.
TEST_F(NavMeshAgentTest, ThePauseLineLeavesOutAgentsThatArePaused)
{
    NavMeshAgent* first = addAgent(Vec3(2, 0, 2));
    NavMeshAgent* second = addAgent(Vec3(4, 0, 2));
    first->pause();
    second->pause();
    // The capture lives inside the lambda, so each call returns only the lines of its own three
    // frames. The director is resumed before returning, so the next call begins a new pause that
    // may speak again.
    const auto pausedFrames = [this] {
        LogCapture log;
        director->pause();
        for (int i = 0; i < 3; ++i)
            director->drawScene();
        director->resume();
        return log.lines();
    };
    EXPECT_EQ(pausedFrames(), std::vector<std::string>{});
    // Neither agent was given a target, and one of them stays paused. A single agent that is not
    // held is enough for the line, which appears once for the three frames drawn.
    second->resume();
    EXPECT_EQ(pausedFrames(),
              std::vector<std::string>{"Director:pause: timers and actions wait, but the running scene still steps, "
                                       "0.25 s a frame: its navigation agents (each NavMeshAgent's pause() holds it)"});
}
