// Scripts drive the 2D physics through the real Lua host: point lists,
// material tables, queries with Lua callbacks and contact handlers.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "tests/support/LuaEval.h"

using namespace ge;

namespace {

// Each test shares one Lua state between C++ and scripts. SetUp publishes the globals world, scene
// and ball, tests add more with run, step the world from C++, and read results back as text
// through eval or errorOf. Globals such as a, b, j and listener outlive the chunk that sets them,
// while Lua locals end with it. Log lines gather in logged, so a test can check both a call's
// result and what it reported.
class LuaPhysicsTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        // The script engine is registered before the base set-up, so Lua is already in place for
        // whatever the base creates.
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        PhysicsFixture::SetUp();
        stack = LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
        // Needs the running scene, so it follows the base set-up. A ball has radius 10 and
        // restitution 1, and the contact mask of -1 sets every bit so that contact handlers hear
        // it.
        run("world = ge.Director:getInstance():getRunningScene():getPhysicsWorld() "
            "scene = world:getScene() "
            "function ball(x, y, vx) "
            "  local body = ge.PhysicsBody:createCircle(10, {density = 1, restitution = 1}) "
            "  body:setContactTestBitmask(-1) "
            "  local node = ge.Node:create() node:setPosition(x, y) node:setPhysicsBody(body) "
            "  scene:addChild(node) return body end");
        // A lambda without captures converts to a plain function pointer, so the vector travels
        // through the user argument. Installed last, it leaves set-up lines out of logged.
        setLogSink([](const char* line, std::size_t length,
                      void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line, length); },
                   &logged);
    }

    void TearDown() override
    {
        // The sink points at a member of this fixture, so it is taken off before the fixture goes.
        setLogSink(nullptr, nullptr);
        // The handlers are Lua functions, so the listener must leave the dispatcher before the Lua
        // state closes. Tests that set no listener skip this through the nil test.
        run("if listener then ge.Director:getInstance():getEventDispatcher():removeEventListener(listener) end");
        PhysicsFixture::TearDown(); // closes the Lua state too
    }

    // A failed ASSERT returns from run alone; the calling test carries on with its next line.
    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }

    // The body's value, or "error: <message>".
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The message of the error a call raises, without the chunk's location.
    std::string errorOf(const std::string& body)
    {
        // The marker is five characters long and ends the chunk's location, so the message starts
        // at at + 5. A body that raises nothing comes back whole, and the comparison then shows
        // its value.
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }

    // Both lines must be present, in any order. Since older lines would count too, tests clear
    // logged between two checks.
    bool loggedInvalidObject() const
    {
        bool error = false, invalid = false;
        for (const std::string& line : logged) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            error = error || line.rfind("lua: ERROR: File ", 0) == 0;
            invalid = invalid || line == "Invalid Native Object\n";
        }
        return error && invalid;
    }

    // Borrowed from the engine and fetched anew in each SetUp, because TearDown closes the Lua
    // state.
    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
    std::vector<std::string> logged;
};

TEST_F(LuaPhysicsTest, PointListsInAndOut)
{
    // Mass is area times density: 4 * 2 * 2 = 16.
    EXPECT_EQ(eval("local body = ge.PhysicsBody:createPolygon({{x=0,y=0},{x=4,y=0},{x=4,y=2},{x=0,y=2}}, "
                   "{density=2, restitution=0, friction=0}) return body:getMass()"),
              "16");
    // The box is centred on its origin, so corners lie at half its size, 2 and 1. math.abs keeps
    // the test free of which corner comes first.
    EXPECT_EQ(eval("local s = ge.PhysicsShapeBox:create({width=4, height=2}) local p = s:getPoints() "
                   "return #p .. ' ' .. math.abs(p[1].x) .. ' ' .. math.abs(p[1].y)"),
              "4 2 1");
    EXPECT_EQ(eval("local s = ge.PhysicsShapeEdgeChain:create({{x=0,y=0},{x=10,y=0},{x=10,y=10}}) "
                   "local p = s:getPoints() return #p .. ' ' .. p[3].y"),
              "3 10");
    // The nil holds the material's place so that a third argument can follow it.
    EXPECT_EQ(eval("local s = ge.PhysicsShapeEdgePolygon:create({{x=0,y=0},{x=10,y=0},{x=10,y=10}}, nil, 2) "
                   "return #s:getPoints()"),
              "3");
    // The square's centre is (11, 11). Its first point becomes 10 - 11 + 5 = 4 and 10 - 11 + 0 =
    // -1.
    EXPECT_EQ(eval("local p = ge.PhysicsShape:recenterPoints({{x=10,y=10},{x=12,y=10},{x=12,y=12},{x=10,y=12}}, "
                   "{x=5,y=0}) return p[1].x .. ' ' .. p[1].y"),
              "4 -1");
    // A triangle's centre is the mean of its corners: 6 / 3 = 2 and 3 / 3 = 1. Both spellings of
    // the name must stay callable.
    EXPECT_EQ(eval("local pts = {{x=0,y=0},{x=6,y=0},{x=0,y=3}} local a = ge.PhysicsShape:getPolygonCenter(pts) "
                   "local b = ge.PhysicsShape:getPolyonCenter(pts) return a.x .. ' ' .. a.y .. ' ' .. b.x"),
              "2 1 2");
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:calculateArea({{x=0,y=0},{x=2,y=0},{x=2,y=2},{x=0,y=2}})"), "4");
    // For a centred rectangle the moment is m * (w * w + h * h) / 12, here 6 * 8 / 12 = 4.
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:calculateMoment(6, {{x=-1,y=-1},{x=1,y=-1},{x=1,y=1},{x=-1,y=1}})"),
              "4");
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:create({{x=0,y=0},{x=6,y=0},{x=0,y=3}}):getCenter().x"), "2");
    // Well-formed lists must not log anything.
    EXPECT_TRUE(logged.empty());
}

TEST_F(LuaPhysicsTest, BadPointListsAreReportedAndRefused)
{
    // Too few points make no body: nil, after the two log lines.
    EXPECT_EQ(eval("return tostring(ge.PhysicsBody:createPolygon({}))"), "nil");
    EXPECT_TRUE(loggedInvalidObject());
    logged.clear();
    // select('#') counts returned values: 0 means nothing came back, whereas a returned nil would
    // count as 1.
    EXPECT_EQ(eval("return select('#', ge.PhysicsShapePolygon:calculateArea('square'))"), "0");
    EXPECT_TRUE(loggedInvalidObject());
    logged.clear();
    EXPECT_EQ(eval("return select('#', ge.PhysicsBody:createEdgeChain(5))"), "0");
    EXPECT_TRUE(loggedInvalidObject());
    // Points that are not tables fail the list.
    EXPECT_EQ(eval("return select('#', ge.PhysicsBody:createPolygon({1, 2, 3}))"), "0");
}

TEST_F(LuaPhysicsTest, WrongCountsRaiseTheirErrors)
{
    // These messages are compared exactly, down to the differing spaces around the line break.
    EXPECT_EQ(errorOf("ge.PhysicsBody:createPolygon()"),
              "createPolygon has wrong number of arguments: 0, was expecting 2\n ");
    EXPECT_EQ(errorOf("ge.PhysicsBody:createCircle(1):getJoints(1)"),
              "getJoints has wrong number of arguments: 1, was expecting 0 \n");
    EXPECT_EQ(errorOf("world:rayCast(function() end, {x=0,y=0})"),
              "rayCast has wrong number of arguments: 2, was expecting 3 \n");
    EXPECT_EQ(errorOf("ge.EventListenerPhysicsContact:create():registerScriptHandler(function() end)"),
              "'registerScriptHandler' has wrong number of arguments: 1, was expecting 2\n");
    // The dot call passes a circle as self to a box method, so the class check on self has to
    // catch it.
    EXPECT_EQ(errorOf("ge.PhysicsShapeBox.getPoints(ge.PhysicsShapeCircle:create(1))"),
              "invalid 'self' in function 'getPoints'");
}

TEST_F(LuaPhysicsTest, ConstantsAndTheScene)
{
    // The values 0, 1, 2, 4 and 7 are joined without separators; the last one combines the three
    // flags, 1 + 2 + 4.
    EXPECT_EQ(
        eval("return ge.PhysicsWorld.DEBUGDRAW_NONE .. ge.PhysicsWorld.DEBUGDRAW_SHAPE .. "
             "ge.PhysicsWorld.DEBUGDRAW_JOINT .. ge.PhysicsWorld.DEBUGDRAW_CONTACT .. ge.PhysicsWorld.DEBUGDRAW_ALL"),
        "01247");
    // This is the largest finite float, not Lua's math.huge.
    EXPECT_EQ(eval("return PHYSICS_INFINITY == 3.4028234663852886e38"), "true");
    EXPECT_EQ(eval("return world:getScene() == scene and scene == ge.Director:getInstance():getRunningScene()"),
              "true");
    // A body without joints gives an empty table; taking the length of nil would raise.
    EXPECT_EQ(eval("return #ge.PhysicsBody:createCircle(1):getJoints()"), "0");
}

TEST_F(LuaPhysicsTest, QueriesCallTheFunctionPerHitUntilItSaysStop)
{
    run("a = ball(100, 100, 0) b = ball(200, 100, 0) world:setGravity({x=0, y=0})");
    world->update(kStep);
    // The ray meets the left edges at 90 and 190, at 90 / 300 = 0.3 and 190 / 300 = 0.63 of its
    // length. Sorting removes any dependence on hit order, and as text '190' comes before '90'.
    EXPECT_EQ(eval("local hits = {} world:rayCast(function(w, info) "
                   "  hits[#hits + 1] = string.format('%.0f %.1f %s', info.contact.x, info.fraction, "
                   "    tostring(w == world)) return true end, {x=0, y=100}, {x=300, y=100}) "
                   "table.sort(hits) return table.concat(hits, ',')"),
              "190 0.6 true,90 0.3 true");
    // Two balls lie on the ray, so a count of 1 shows that returning false ended the query.
    EXPECT_EQ(eval("local n = 0 world:rayCast(function() n = n + 1 return false end, {x=0,y=100}, {x=300,y=100}) "
                   "return n"),
              "1");
    // The rectangle spans 80 to 120 and covers ball a, while ball b starts at 190.
    EXPECT_EQ(eval("local found = {} world:queryRect(function(w, shape) found[#found + 1] = shape:getBody() "
                   "return true end, {x=80, y=80, width=40, height=40}) return #found == 1 and found[1] == a"),
              "true");
    // The point is 5 from the centre of b, inside its radius of 10.
    EXPECT_EQ(eval("local found world:queryPoint(function(w, shape) found = shape:getBody() return true end, "
                   "{x=205, y=100}) return found == b"),
              "true");
}

TEST_F(LuaPhysicsTest, ContactHandlersHearThePairInOrder)
{
    // Kinds 53 to 56 are registered on one listener. The 54 handler keeps its record in the global
    // kept, so it can be read after the callback is over.
    run("log = {} a = ball(100, 100) b = ball(140, 100) world:setGravity({x=0, y=0}) "
        "listener = ge.EventListenerPhysicsContact:create() "
        "listener:registerScriptHandler(function(c) log[#log + 1] = 'never' return true end, 53) "
        "listener:registerScriptHandler(function(c) "
        "  log[#log + 1] = 'b' .. c:getEventCode() return true end, 53) "
        "listener:registerScriptHandler(function(c, pre) "
        "  if log[#log] ~= 'p' then log[#log + 1] = 'p' end kept = pre return true end, 54) "
        "listener:registerScriptHandler(function(c, post) "
        "  if log[#log] ~= 'P' then log[#log + 1] = 'P' .. post:getRestitution() end end, 55) "
        "listener:registerScriptHandler(function(c) log[#log + 1] = 's' end, 56) "
        "ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)");
    // A kind no contact has is refused: its handler would never run.
    EXPECT_NE(eval("listener:registerScriptHandler(function(c) log[#log + 1] = 'x' end, 57)")
                  .find("argument #2 is 'number'; handler type (53 to 56) expected"),
              std::string::npos);
    world->update(0);
    // The centres are 40 apart and the radii take up 20, so at a closing speed of 120 the balls
    // touch after 1/6 second.
    run("a:setVelocity({x=60, y=0}) b:setVelocity({x=-60, y=0})");
    steps(60);
    // The second begin handler replaced the first.
    EXPECT_EQ(eval("return table.concat(log, ',')"), "b1,p,P1,s");
    // A record kept past its callback reads zeros instead of a freed pair.
    EXPECT_EQ(eval("return kept:getFriction() .. ' ' .. kept:getRestitution()"), "0 0");
    EXPECT_EQ(eval("return b:getPosition().x - a:getPosition().x > 20"), "true"); // they bounced
}

TEST_F(LuaPhysicsTest, ABeginHandlerThatRejectsOrRemovesTheOtherNode)
{
    run("log = {} a = ball(100, 100) b = ball(140, 100) world:setGravity({x=0, y=0}) "
        "listener = ge.EventListenerPhysicsContact:create() "
        "listener:registerScriptHandler(function(c) "
        "  log[#log + 1] = 'b' "
        "  world:setAutoStep(false) world:step(0.1) world:update(0.1) " // refused inside the library's step
        "  c:getShapeB():getBody():getNode():removeFromParent() "
        "  return false end, 53) "
        "listener:registerScriptHandler(function(c) log[#log + 1] = 's' end, 56) "
        "ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)");
    world->update(0);
    run("a:setVelocity({x=60, y=0}) b:setVelocity({x=-60, y=0})");
    steps(60);
    // One 'b' shows that the nested step and update did not run the handler again. The 's' shows
    // that separation is still reported after a rejected contact and a removed node.
    EXPECT_EQ(eval("return table.concat(log, ',')"), "b,s");
    EXPECT_EQ(eval("return #world:getAllBodies()"), "1");
}

// A joint is not reference counted: whatever ends it (the world, a body, the
// scene) leaves the script's handle empty, so a later call raises instead of
// reading freed memory.
TEST_F(LuaPhysicsTest, AJointKeptPastItsEndRaisesOnUse)
{
    // Each entry is Lua code that ends the joint j in another way.
    const char* const endings[] = {
        "world:removeJoint(j)",
        "world:removeAllJoints()",
        "a:getNode():removeFromParent()",
        "world:removeBody(b)",
        // The world cannot build a joint of a body with itself and drops it.
        "world:removeJoint(j) j = ge.PhysicsJointLimit:construct(a, a, {x=0,y=0}, {x=0,y=0}, 10, 50) "
        "world:addJoint(j) world:update(0)",
    };
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        run("a = ball(100, 100) b = ball(150, 100) "
            "j = ge.PhysicsJointLimit:construct(a, b, {x=0,y=0}, {x=0,y=0}, 10, 50) world:addJoint(j)");
        world->update(kStep);
        // The handle must work before it is ended, or the errors below would prove nothing.
        ASSERT_EQ(eval("return j:getMin() .. ' ' .. tostring(j:getBodyB() == b)"), "10 true");
        run(ending);
        // One call goes through the base class and one through the joint's own class, since both
        // bindings check self.
        EXPECT_EQ(errorOf("j:getBodyA()"), "invalid 'self' in function 'lua_ge_PhysicsJoint_getBodyA'");
        EXPECT_EQ(errorOf("j:getMin()"), "invalid 'self' in function 'lua_ge_PhysicsJointLimit_getMin'");
        // Handing the dead joint back to the world does nothing.
        eval("world:removeJoint(j) world:addJoint(j)");
        world->update(kStep);
        EXPECT_EQ(eval("return #a:getJoints() + #b:getJoints()"), "0");
        run("world:removeAllBodies() scene:removeAllChildren()");
    }
}

TEST_F(LuaPhysicsTest, AJointTakenOutButKeptStaysUsable)
{
    run("a = ball(100, 100) b = ball(150, 100) "
        "j = ge.PhysicsJointLimit:construct(a, b, {x=0,y=0}, {x=0,y=0}, 10, 50) world:addJoint(j)");
    world->update(kStep);
    // The second argument, false, takes the joint out without ending it, so the script's handle
    // stays valid.
    run("world:removeJoint(j, false)");
    world->update(kStep);
    EXPECT_EQ(eval("return j:getMin() .. ' ' .. tostring(j:getWorld())"), "10 nil");
    run("world:addJoint(j)");
    world->update(kStep);
    EXPECT_EQ(eval("return #a:getJoints() .. ' ' .. tostring(j:getWorld() == world)"), "1 true");
}

// The world goes with its scene, taking its joints along.
TEST_F(LuaPhysicsTest, AWorldKeptPastItsSceneRaisesOnUse)
{
    run("a = ball(100, 100) b = ball(150, 100) j = ge.PhysicsJointPin:construct(a, b, {x=125, y=100}) "
        "world:addJoint(j)");
    world->update(kStep);
    run("ge.Director:getInstance():replaceScene(ge.Scene:createWithPhysics())");
    // The scene switch requested by the script takes place while drawing.
    director->drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear(); // the old scene's last reference
    // These are the C++ fields, which would dangle now. The Lua globals of the same names keep the
    // old handles for the checks below.
    world = nullptr;
    scene = nullptr;
    EXPECT_EQ(errorOf("world:getGravity()"), "invalid 'self' in function 'lua_ge_PhysicsWorld_getGravity'");
    EXPECT_EQ(errorOf("world:getScene()"), "invalid 'self' in function 'getScene'");
    EXPECT_EQ(errorOf("j:getBodyA()"), "invalid 'self' in function 'lua_ge_PhysicsJoint_getBodyA'");
    // An ended handle may still be compared, and it differs from the new scene's world.
    EXPECT_EQ(eval("return ge.Director:getInstance():getRunningScene():getPhysicsWorld() ~= world"), "true");
}

} // namespace
