// Scripts drive navigation through the real Lua host: agents made from
// parameter tables, moves with Lua callbacks, off-mesh link tables.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "NavFixture.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/navigation/LuaNavMeshBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

using namespace ge;

namespace {

// Every chunk a test runs shares one Lua state. The globals scene, mesh and walker come from
// SetUp, and a test can set counters in one chunk, step the scene from C++, and read them back in
// a later chunk.
class LuaNavMeshTest : public NavFixture {
protected:
    void SetUp() override
    {
        // NavFixture::TearDown destroys the registry, so each test has to install the Lua engine
        // again, and it does so before the base SetUp creates the scene and the mesh.
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        NavFixture::SetUp();
        stack = LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
        lua_register_engine_modules(L);
        // This asks the director for the running scene, so it has to come after NavFixture::SetUp
        // has put one in place. walker adds the component before the node joins the scene, in the
        // same order as addAgent, and returns the agent first so that a call can be chained
        // straight onto it.
        run("scene = ge.Director:getInstance():getRunningScene() mesh = scene:getNavMesh() "
            "function walker(x, z, params) "
            "  local node = ge.Node:create() node:setPosition3D({x = x, y = 0, z = z}) "
            "  local agent = ge.NavMeshAgent:create(params or {}) node:addComponent(agent) "
            "  scene:addChild(node) return agent, node end");
    }

    // A failed ASSERT returns only from this helper, so the test body carries on with whatever
    // globals the chunk managed to set.
    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }

    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The message of the error a call raises, without the chunk's location.
    std::string errorOf(const std::string& body)
    {
        // Lua puts the chunk's name and line before the message, ending in the five characters
        // "]:1: ". The line is 1 because the bodies passed here hold no line break. Text without
        // that mark comes back whole, so a call that raised nothing shows its result in the failed
        // comparison.
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }

    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

} // namespace

TEST_F(LuaNavMeshTest, ParameterTablesFillEveryFieldWithDefaults)
{
    // Ranges that are not given follow the radius, 12 and 30 times it: radius 1 gives 12 and 30,
    // the default 0.6 gives 7.2 and 18, while the last row keeps its own 3 and 9. Values of the
    // wrong type count as not given. Whole-number fields lose their fraction and keep the low 8
    // bits: 300 - 256 = 44, 2.9 gives 2, -1 gives 255, and 1099511628076 is 2^40 + 300, so 44
    // again. Numbers as large as 1e300 or infinity give 0.
    const struct {
        const char* table;
        NavMeshAgentParam expected;
    } cases[] = {
        {"{}", {}},
        {"{radius = 1}", {1.0f, 2.0f, 8.0f, 3.5f, 12.0f, 30.0f, 2.0f, 27, 3, 0}},
        {"{maxSpeed = 'fast', height = {}}", {}},
        {"{updateFlags = 300, obstacleAvoidanceType = 2.9, queryFilterType = -1}",
         {0.6f, 2.0f, 8.0f, 3.5f, 7.2f, 18.0f, 2.0f, 44, 2, 255}},
        {"{updateFlags = 1099511628076, obstacleAvoidanceType = 1e300, queryFilterType = math.huge}",
         {0.6f, 2.0f, 8.0f, 3.5f, 7.2f, 18.0f, 2.0f, 44, 0, 0}},
        {"{radius = 0.5, height = 1, maxAcceleration = 4, maxSpeed = 2, collisionQueryRange = 3, "
         "pathOptimizationRange = 9, separationWeight = 1}",
         {0.5f, 1.0f, 4.0f, 2.0f, 3.0f, 9.0f, 1.0f, 27, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0);
        const int top = lua_gettop(L);
        NavMeshAgentParam p;
        p.radius = -1; // overwritten
        ASSERT_TRUE(luaval_to_navmeshagentparam(L, -1, &p));
        // The conversion has to pop each field it pushes; a leftover value would shift the index
        // -1 that callers use for the table.
        EXPECT_EQ(lua_gettop(L), top);
        lua_pop(L, 1);
        const NavMeshAgentParam& e = c.expected;
        EXPECT_FLOAT_EQ(p.radius, e.radius);
        EXPECT_FLOAT_EQ(p.height, e.height);
        EXPECT_FLOAT_EQ(p.maxAcceleration, e.maxAcceleration);
        EXPECT_FLOAT_EQ(p.maxSpeed, e.maxSpeed);
        EXPECT_FLOAT_EQ(p.collisionQueryRange, e.collisionQueryRange);
        EXPECT_FLOAT_EQ(p.pathOptimizationRange, e.pathOptimizationRange);
        EXPECT_FLOAT_EQ(p.separationWeight, e.separationWeight);
        EXPECT_EQ(p.updateFlags, e.updateFlags);
        EXPECT_EQ(p.obstacleAvoidanceType, e.obstacleAvoidanceType);
        EXPECT_EQ(p.queryFilterType, e.queryFilterType);
    }
    // A value that is not a table makes the conversion return false instead of raising a Lua
    // error, and a null output is tolerated on the same path.
    lua_pushnumber(L, 1);
    NavMeshAgentParam p;
    EXPECT_FALSE(luaval_to_navmeshagentparam(L, -1, &p));
    EXPECT_FALSE(luaval_to_navmeshagentparam(L, -1, nullptr));
    lua_pop(L, 1);
}

TEST_F(LuaNavMeshTest, ScriptsBuildMeshesAgentsAndObstacles)
{
    EXPECT_EQ(eval("local a = ge.NavMeshAgent:create({radius = 1, maxSpeed = 2}) "
                   "return a:getRadius() .. ' ' .. a:getMaxSpeed() .. ' ' .. a:getName()"),
              "1 2 ___NavMeshAgentComponent___");
    EXPECT_EQ(eval("local o = ge.NavMeshObstacle:create(1.5, 2) return o:getRadius() .. ' ' .. o:getHeight()"),
              "1.5 2");
    // Files that cannot be opened give nil, not an error, so a script can test the result.
    EXPECT_EQ(eval("return tostring(ge.NavMesh:create('absent.bin', 'absent.gset'))"), "nil");
    // This replaces the fixture's mesh in the scene. The counts below are therefore those of the
    // new mesh and start from zero; the navMesh member and the global mesh still mean the old one.
    const std::string created = "local m = ge.NavMesh:create('" + navtest::arenaNavPath() + "', '" +
                                navtest::arenaGeomPath() +
                                "') m:setDebugDrawEnable(true) scene:setNavMesh(m) "
                                "return tostring(scene:getNavMesh() == m and "
                                "m:isDebugDrawEnabled())";
    EXPECT_EQ(eval(created), "true");
    EXPECT_EQ(eval("local a = walker(5, 17) return scene:getNavMesh():getAgentCount()"), "1");
    EXPECT_EQ(eval("local node = ge.Node:create() node:setPosition3D({x = 5, y = 0, z = 5}) "
                   "node:addComponent(ge.NavMeshObstacle:create(1, 2)) scene:addChild(node) "
                   "return scene:getNavMesh():getObstacleCount()"),
              "1");
    // A mesh made with new has loaded nothing: it takes no agent and steps nothing.
    EXPECT_EQ(eval("local m = ge.NavMesh:new() m:update(0.1) m:addNavMeshAgent(ge.NavMeshAgent:create({})) "
                   "return m:getAgentCount()"),
              "0");
}

TEST_F(LuaNavMeshTest, MisusesRaiseTheirErrors)
{
    // The messages are compared whole, including the space and line break that end a wrong-count
    // message. The object before the colon is not counted as an argument, so move() reports 0. A
    // wrong count names 1 as expected even for move, which also accepts two. Calling with a dot
    // passes the node as self, which is refused by its class.
    const char* const cases[][2] = {
        {"ge.NavMeshAgent:create(5)", "ge.NavMeshAgent:create takes (table) -> ge.NavMeshAgent, not (number): invalid "
                                      "arguments in function 'lua_ge_navmesh_NavMeshAgent_create'"},
        {"ge.NavMeshAgent:create()", "ge.NavMeshAgent:create takes (table) -> ge.NavMeshAgent, not (): "
                                     "ge.NavMeshAgent:create has wrong number of arguments: 0, was expecting 1 \n"},
        {"walker(5, 17):move({x = 1, y = 0, z = 1}, nil, 3)",
         "ge.NavMeshAgent:move takes (Vec3) -> ge.NavMeshAgent or (Vec3, function) -> ge.NavMeshAgent, not (table, "
         "nil, number): ge.NavMeshAgent:move has wrong number of arguments: 3, was expecting 1 \n"},
        {"walker(5, 17):move()",
         "ge.NavMeshAgent:move takes (Vec3) -> ge.NavMeshAgent or (Vec3, function) -> ge.NavMeshAgent, not (): "
         "ge.NavMeshAgent:move has wrong number of arguments: 0, was expecting 1 \n"},
        {"walker(5, 17):move('there')",
         "ge.NavMeshAgent:move takes (Vec3) -> ge.NavMeshAgent or (Vec3, function) -> ge.NavMeshAgent, not (string): "
         "invalid arguments in function 'lua_ge_navmesh_NavMeshAgent_move'"},
        {"ge.NavMeshAgent.move(ge.Node:create(), {x = 1, y = 0, z = 1})",
         "invalid 'self' in function 'lua_ge_navmesh_NavMeshAgent_move': an object of class ge.Node where "
         "ge.NavMeshAgent was wanted; call it with ':' (object:move(...)), not '.'"},
        {"walker(5, 17):setUserData(1)", "invalid arguments in function 'lua_ge_navmesh_NavMeshAgent_setUserData'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c[0]), c[1]) << c[0];
    // An agent on which no user data was set successfully returns itself.
    EXPECT_EQ(eval("local a = walker(5, 17) return tostring(a:getUserData() == a)"), "true");
}

TEST_F(LuaNavMeshTest, MoveCallsBackEveryFrameUntilReplaced)
{
    // same is folded over the calls, so one call with a different agent object would leave it
    // false for good.
    run("agent = walker(3, 17) calls, last, same = 0, -1, true "
        "agent:move({x = 8, y = 0, z = 17}, function(a, t) calls = calls + 1 last = t same = same and a == agent end)");
    steps(3);
    EXPECT_EQ(eval("return calls .. ' ' .. tostring(same)"), "3 true");
    // Three frames give 2/30 = 0.0667 and not 0.1, because the time counted in the first frame is
    // cleared when the move reaches the crowd.
    EXPECT_EQ(eval("return string.format('%.4f', last)"), "0.0667");
    // A move without a callback walks on without calls; a new callback replaces the old.
    run("agent:move({x = 9, y = 0, z = 17}) other = 0");
    steps(2);
    EXPECT_EQ(eval("return calls"), "3");
    run("agent:move({x = 9, y = 0, z = 18}, function() other = other + 1 end)");
    steps(2);
    // The first callback stays at its 3 calls through four more frames, two without a callback and
    // two with the new one, so a replaced function is never called again.
    EXPECT_EQ(eval("return calls .. ' ' .. other"), "3 2");
    EXPECT_GT(std::stof(eval("return agent:getOwner():getPositionX()")), 3.1f);
}

TEST_F(LuaNavMeshTest, CallbackMayRemoveItsNodeAndReplaceItself)
{
    // The running function gives the agent another callback and then takes the node out of the
    // scene. It must stay alive until it returns although nothing on the agent refers to it any
    // more. Of the three frames only the first calls it, since the agent has left the mesh by the
    // second.
    run("agent, node = walker(3, 17) calls = 0 "
        "agent:move({x = 8, y = 0, z = 17}, function(a) calls = calls + 1 "
        "  a:move({x = 1, y = 0, z = 1}, function() end) node:removeFromParent() end)");
    steps(3);
    EXPECT_EQ(eval("return calls .. ' ' .. scene:getNavMesh():getAgentCount()"), "1 0");
}

TEST_F(LuaNavMeshTest, OffMeshLinkDataIsATableOfTwoPositions)
{
    // Off a link the table still has both positions, filled with zeros: six coordinates joined
    // without separators.
    EXPECT_EQ(eval("local d = walker(5, 17):getCurrentOffMeshLinkData() "
                   "return d.startPosition.x .. d.startPosition.y .. d.startPosition.z .. "
                   "d.endPosition.x .. d.endPosition.y .. d.endPosition.z"),
              "000000");
    run("agent = walker(15, 3) agent:move({x = 27, y = 0, z = 3})");
    // The test stops here if the link is never reached, because the data read below would then be
    // zeros. 600 steps are 20 seconds of walking.
    ASSERT_TRUE(stepUntil(600, [&] { return eval("return tostring(agent:isOnOffMeshLink())") == "true"; }));
    EXPECT_EQ(eval("local d = agent:getCurrentOffMeshLinkData() "
                   "return string.format('%.0f %.0f', d.startPosition.x, d.endPosition.x)"),
              "18 26");
}
