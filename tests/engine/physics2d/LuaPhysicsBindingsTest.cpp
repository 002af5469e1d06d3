// Scripts drive the 2D physics through the real Lua host: point lists,
// material tables, queries with Lua callbacks and contact handlers.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

using namespace ge;

namespace {

// The fixture runs scripts and C++ against the same physics world. SetUp attaches the Lua engine,
// publishes world, scene and ball as globals and starts capturing the log; tests then alternate
// run, which executes a chunk, with world updates from C++, and read answers as text through eval
// or errorOf. Globals carry state from one chunk to the next within a test. TearDown undoes this
// in reverse: the log sink and the listener go before the base closes the Lua state.
class LuaPhysicsTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        // Lua has to be the registered engine before the base set-up creates its objects.
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        PhysicsFixture::SetUp();
        // TearDown closes the Lua state, so these pointers are fetched again for each test instead
        // of being kept.
        stack = LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
        // The script asks for the running scene, which the base set-up must have put in place.
        // Each ball has radius 10, density 1 and so a mass of about 314.159; restitution 1 lets it
        // bounce, and a mask with every bit set lets contact handlers hear it.
        run("world = ge.Director:getInstance():getRunningScene():getPhysicsWorld() "
            "scene = world:getScene() "
            "function ball(x, y, vx) "
            "  local body = ge.PhysicsBody:createCircle(10, {density = 1, restitution = 1}) "
            "  body:setContactTestBitmask(-1) "
            "  local node = ge.Node:create() node:setPosition(x, y) node:setPhysicsBody(body) "
            "  scene:addChild(node) return body end");
        // The sink is a function pointer, so the lambda captures nothing and gets the vector
        // through user. The line is copied by its length and does not outlive the call as a bare
        // pointer.
        setLogSink([](const char* line, std::size_t length,
                      void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line, length); },
                   &logged);
    }

    void TearDown() override
    {
        // Lines logged from here on are dropped, as the vector behind the sink goes with the
        // fixture.
        setLogSink(nullptr, nullptr);
        // Handlers belong to the Lua state, so the dispatcher has to let go of the listener while
        // that state is open. The global is nil in tests without contacts.
        run("if listener then ge.Director:getInstance():getEventDispatcher():removeEventListener(listener) end");
        PhysicsFixture::TearDown(); // closes the Lua state too
    }

    // Each call is a chunk of its own: Lua locals end with it, globals stay. ASSERT leaves only
    // this function, so a failing chunk marks the test as failed and the test goes on.
    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }

    // The body's value, or "error: <message>".
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The message of the error a call raises, without the chunk's location.
    std::string errorOf(const std::string& body)
    {
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }

    // Refusing a bad list logs two separate lines, and both have to be there. The scan covers
    // everything captured so far, hence the clear() calls between checks.
    bool loggedInvalidObject() const
    {
        bool error = false, invalid = false;
        for (const std::string& line : logged) {
            // rfind with position 0 tests the start of the line only; the rest of it may vary.
            error = error || line.rfind("lua: ERROR: File ", 0) == 0;
            // The whole line is compared, line break included.
            invalid = invalid || line == "Invalid Native Object\n";
        }
        return error && invalid;
    }

    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
    // Filled by the log sink. The test framework builds a new fixture object for each test, so it
    // starts empty.
    std::vector<std::string> logged;
};

TEST_F(LuaPhysicsTest, PointListsInAndOut)
{
    // The 4 by 2 rectangle has area 8, and density 2 makes that a mass of 16.
    EXPECT_EQ(eval("local body = ge.PhysicsBody:createPolygon({{x=0,y=0},{x=4,y=0},{x=4,y=2},{x=0,y=2}}, "
                   "{density=2, restitution=0, friction=0}) return body:getMass()"),
              "16");
    // Corners are measured from the box's centre, so width 4 and height 2 give offsets of 2 and 1
    // whatever their sign.
    EXPECT_EQ(eval("local s = ge.PhysicsShapeBox:create({width=4, height=2}) local p = s:getPoints() "
                   "return #p .. ' ' .. math.abs(p[1].x) .. ' ' .. math.abs(p[1].y)"),
              "4 2 1");
    // The chain gives back the three points it was made from, in order, so the third still has y =
    // 10.
    EXPECT_EQ(eval("local s = ge.PhysicsShapeEdgeChain:create({{x=0,y=0},{x=10,y=0},{x=10,y=10}}) "
                   "local p = s:getPoints() return #p .. ' ' .. p[3].y"),
              "3 10");
    // Passing nil for the material must not shift the argument after it. The closed outline has
    // three points, with the first not repeated at the end.
    EXPECT_EQ(eval("local s = ge.PhysicsShapeEdgePolygon:create({{x=0,y=0},{x=10,y=0},{x=10,y=10}}, nil, 2) "
                   "return #s:getPoints()"),
              "3");
    // Points are moved so that their centre, (11, 11), lands on the given (5, 0): the first goes
    // from (10, 10) to (4, -1).
    EXPECT_EQ(eval("local p = ge.PhysicsShape:recenterPoints({{x=10,y=10},{x=12,y=10},{x=12,y=12},{x=10,y=12}}, "
                   "{x=5,y=0}) return p[1].x .. ' ' .. p[1].y"),
              "4 -1");
    // The corner averages are (0 + 6 + 0) / 3 = 2 and (0 + 0 + 3) / 3 = 1. Scripts can call the
    // function under either spelling, so neither may be dropped.
    EXPECT_EQ(eval("local pts = {{x=0,y=0},{x=6,y=0},{x=0,y=3}} local a = ge.PhysicsShape:getPolygonCenter(pts) "
                   "local b = ge.PhysicsShape:getPolyonCenter(pts) return a.x .. ' ' .. a.y .. ' ' .. b.x"),
              "2 1 2");
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:calculateArea({{x=0,y=0},{x=2,y=0},{x=2,y=2},{x=0,y=2}})"), "4");
    // Mass 6 on a centred 2 by 2 square gives 6 * (4 + 4) / 12 = 4.
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:calculateMoment(6, {{x=-1,y=-1},{x=1,y=-1},{x=1,y=1},{x=-1,y=1}})"),
              "4");
    EXPECT_EQ(eval("return ge.PhysicsShapePolygon:create({{x=0,y=0},{x=6,y=0},{x=0,y=3}}):getCenter().x"), "2");
    // Checked last so that it covers all the calls above.
    EXPECT_TRUE(logged.empty());
}

TEST_F(LuaPhysicsTest, BadPointListsAreReportedAndRefused)
{
    // Too few points make no body: nil, after the two log lines.
    EXPECT_EQ(eval("return tostring(ge.PhysicsBody:createPolygon({}))"), "nil");
    EXPECT_TRUE(loggedInvalidObject());
    // Without this, the two lines from the first refusal would satisfy the next check.
    logged.clear();
    // Here the refused call returns no value at all, unlike the nil from createPolygon above;
    // select('#') tells the two apart.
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
    // The message first lists the accepted signatures, then the argument types it was given, here
    // none, and ends with the count error. The text is matched exactly, even the space after the
    // final line break.
    EXPECT_EQ(errorOf("ge.PhysicsBody:createPolygon()"),
              "ge.PhysicsBody:createPolygon takes ({Vec2}) -> ge.PhysicsBody or ({Vec2}, PhysicsMaterial) -> "
              "ge.PhysicsBody or ({Vec2}, PhysicsMaterial, Vec2) -> ge.PhysicsBody, not (): createPolygon has wrong "
              "number of arguments: 0, was expecting 2\n ");
    // The object before the colon is not counted: one number was passed, so the message says 1 and
    // lists (number).
    EXPECT_EQ(errorOf("ge.PhysicsBody:createCircle(1):getJoints(1)"),
              "ge.PhysicsBody:getJoints takes () -> {ge.PhysicsJoint}, not (number): getJoints has wrong number of "
              "arguments: 1, was expecting 0 \n");
    EXPECT_EQ(errorOf("world:rayCast(function() end, {x=0,y=0})"),
              "ge.PhysicsWorld:rayCast takes (function, Vec2, Vec2) -> ge.PhysicsWorld, not (function, table): rayCast "
              "has wrong number of arguments: 2, was expecting 3 \n");
    EXPECT_EQ(errorOf("ge.EventListenerPhysicsContact:create():registerScriptHandler(function() end)"),
              "ge.EventListenerPhysicsContact:registerScriptHandler takes (function, number) -> nil, not (function): "
              "'registerScriptHandler' has wrong number of arguments: 1, was expecting 2\n");
    // Taking the method from the box class and passing a circle gets past the method lookup, so
    // the check on self must refuse it. The message names the class it got, the class it wanted
    // and the colon form.
    EXPECT_EQ(errorOf("ge.PhysicsShapeBox.getPoints(ge.PhysicsShapeCircle:create(1))"),
              "invalid 'self' in function 'getPoints': an object of class ge.PhysicsShapeCircle where "
              "ge.PhysicsShapeBox was wanted; call it with ':' (object:getPoints(...)), not '.'");
}

TEST_F(LuaPhysicsTest, ConstantsAndTheScene)
{
    // Joined as text, the flags read 0, 1, 2 and 4, and then 7 for all three bits together.
    EXPECT_EQ(
        eval("return ge.PhysicsWorld.DEBUGDRAW_NONE .. ge.PhysicsWorld.DEBUGDRAW_SHAPE .. "
             "ge.PhysicsWorld.DEBUGDRAW_JOINT .. ge.PhysicsWorld.DEBUGDRAW_CONTACT .. ge.PhysicsWorld.DEBUGDRAW_ALL"),
        "01247");
    // The constant is the largest finite float widened to a double, so a script comparing it with
    // math.huge gets false.
    EXPECT_EQ(eval("return PHYSICS_INFINITY == 3.4028234663852886e38"), "true");
    // The scene is reached in three ways, and == must hold between them for scripts to compare
    // handles.
    EXPECT_EQ(eval("return world:getScene() == scene and scene == ge.Director:getInstance():getRunningScene()"),
              "true");
    EXPECT_EQ(eval("return #ge.PhysicsBody:createCircle(1):getJoints()"), "0");
}

TEST_F(LuaPhysicsTest, QueriesCallTheFunctionPerHitUntilItSaysStop)
{
    // Without gravity the balls stay at x = 100 and x = 200 through the update, and the numbers
    // below depend on that.
    run("a = ball(100, 100, 0) b = ball(200, 100, 0) world:setGravity({x=0, y=0})");
    world->update(kStep);
    // The ray runs 300 units along the balls' centre line and enters them at 90 and 190, so the
    // fractions are 0.3 and 0.633, printed as 0.6. The hits are sorted as text because their order
    // is not part of the check.
    EXPECT_EQ(eval("local hits = {} world:rayCast(function(w, info) "
                   "  hits[#hits + 1] = string.format('%.0f %.1f %s', info.contact.x, info.fraction, "
                   "    tostring(w == world)) return true end, {x=0, y=100}, {x=300, y=100}) "
                   "table.sort(hits) return table.concat(hits, ',')"),
              "190 0.6 true,90 0.3 true");
    // The ray would meet both balls; the false returned for the first hit must keep the second
    // from being reported.
    EXPECT_EQ(eval("local n = 0 world:rayCast(function() n = n + 1 return false end, {x=0,y=100}, {x=300,y=100}) "
                   "return n"),
              "1");
    // x from 80 to 120 holds ball a, which spans 90 to 110, and stops well short of b at 190.
    EXPECT_EQ(eval("local found = {} world:queryRect(function(w, shape) found[#found + 1] = shape:getBody() "
                   "return true end, {x=80, y=80, width=40, height=40}) return #found == 1 and found[1] == a"),
              "true");
    // The point lies 5 right of b's centre and 95 away from a's, so only b can be found.
    EXPECT_EQ(eval("local found world:queryPoint(function(w, shape) found = shape:getBody() return true end, "
                   "{x=205, y=100}) return found == b"),
              "true");
}

TEST_F(LuaPhysicsTest, ContactHandlersHearThePairInOrder)
{
    // Handlers append to the global log, which is read once the steps are done. Repeated 'p'
    // entries in a row are folded into one, and kept holds on to the last record passed to the 54
    // handler.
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
    // An update of 0 moves nothing, so the balls still stand 40 apart when they get their
    // velocities.
    world->update(0);
    // The gap between the surfaces is 40 - 10 - 10 = 20 and closes at 120 per second, so contact
    // comes after about 1/6 second, well before the steps run out if they add up to more than
    // that.
    run("a:setVelocity({x=60, y=0}) b:setVelocity({x=-60, y=0})");
    steps(60);
    // The second begin handler replaced the first.
    EXPECT_EQ(eval("return table.concat(log, ',')"), "b1,p,P1,s");
    // A record kept past its callback reads zeros instead of a freed pair.
    EXPECT_EQ(eval("return kept:getFriction() .. ' ' .. kept:getRestitution()"), "0 0");
    // At 20 the balls would just touch, both radii being 10.
    EXPECT_EQ(eval("return b:getPosition().x - a:getPosition().x > 20"), "true"); // they bounced
}

TEST_F(LuaPhysicsTest, ABeginHandlerThatRejectsOrRemovesTheOtherNode)
{
    // The handler does what is hardest on a running step: it tries to step the world again, then
    // takes one of the two nodes out of the scene, and finally rejects the contact by returning
    // false.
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
    // A single 'b' means that the inner step and update were refused. The 's' has to arrive
    // although the contact was rejected and one body has gone.
    EXPECT_EQ(eval("return table.concat(log, ',')"), "b,s");
    // The removed node took its body out of the world, leaving the other ball's.
    EXPECT_EQ(eval("return #world:getAllBodies()"), "1");
}

// A world belongs to its scene. A handler that releases a scene the script
// alone keeps must not free the world while the library is still calling back
// (the scene goes once the step or query is over).
TEST_F(LuaPhysicsTest, AHandlerMayReleaseTheSceneOfTheWorldItServes)
{
    // One way of calling back into a script. The call must reach drop, which is checked after it
    // has run.
    struct Case {
        const char* what;
        const char* call; // runs with `w`, the world, and `drop`, a handler that releases the scene
    };
    // The bodies overlap before these calls run, so the step case listens for kind 54 and not for
    // the beginning of the contact. The point at 102.5, the rectangle and the ray each cover both
    // circles, so after the first hit has released the scene there is still a second shape for the
    // query to deal with.
    const Case cases[] = {
        {"contact in a step",
         "listener = ge.EventListenerPhysicsContact:create() "
         "listener:registerScriptHandler(function() drop() return true end, 54) "
         "ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1) "
         "w:step(1/60)"},
        {"first hit of a point query", "w:queryPoint(function() drop() return true end, {x=102.5, y=100})"},
        {"first hit of a rectangle query",
         "w:queryRect(function() drop() return true end, {x=90, y=90, width=20, height=20})"},
        {"first hit of a ray", "w:rayCast(function() drop() return true end, {x=0, y=100}, {x=300, y=100})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This scene is not the running one, and with automatic stepping off its world moves only
        // on w:step. The centres are 5 apart with radii of 10, so the circles overlap. drop clears
        // own after releasing it, so a second callback cannot release the same scene twice.
        run("own = ge.Scene:createWithPhysics() own:retain() w = own:getPhysicsWorld() "
            "w:setAutoStep(false) w:setGravity({x=0, y=0}) "
            "for _, x in ipairs({100, 105}) do "
            "  local body = ge.PhysicsBody:createCircle(10) body:setContactTestBitmask(-1) "
            "  local node = ge.Node:create() node:setPosition(x, 100) node:setPhysicsBody(body) "
            "  own:addChild(node) w:addBody(body) end "
            "w:step(1/60) " // the bodies touch from here on
            "function drop() if own then own:release() own = nil end end");
        PoolManager::getInstance()->getCurrentPool()->clear(); // the script's reference is the scene's only one
        run(c.call);
        // Shows that the handler did run; a call without any hit would leave own set and test
        // nothing.
        EXPECT_EQ(eval("return own == nil"), "true");
        // The listener goes before the next case, so its handler cannot fire there. Setting it to
        // nil keeps later cases, which create none, and TearDown from removing it again.
        run("if listener then ge.Director:getInstance():getEventDispatcher():removeEventListener(listener) end "
            "listener = nil w = nil");
    }
}

TEST_F(LuaPhysicsTest, JointsComeUnderTheirOwnClassAndBadQueryPointsReturnNothing)
{
    // Two joints of different classes link the same pair, so one list must hold both.
    run("a = ball(100, 100) b = ball(150, 100) "
        "world:addJoint(ge.PhysicsJointPin:construct(a, b, {x=125, y=100})) "
        "world:addJoint(ge.PhysicsJointSpring:construct(a, b, {x=0,y=0}, {x=0,y=0}, 1, 1))");
    world->update(kStep);
    // Each handle has to carry the joint's own class, not the common base, or methods of that
    // class would be out of the script's reach. The names are sorted since the list's order is not
    // part of the check.
    EXPECT_EQ(eval("local names = {} for _, j in ipairs(a:getJoints()) do names[#names + 1] = tolua.type(j) end "
                   "table.sort(names) return table.concat(names, ',')"),
              "ge.PhysicsJointPin,ge.PhysicsJointSpring");
    // A bad point makes the call return no values, while the valid query below returns the world,
    // so a script can tell a refused query from one without hits.
    EXPECT_EQ(eval("return select('#', world:queryPoint(function() end, 'x'))"), "0");
    EXPECT_EQ(eval("return select('#', world:queryRect(function() end, 'x'))"), "0");
    // The first point is valid here, so the refusal comes from the second one.
    EXPECT_EQ(eval("return select('#', world:rayCast(function() end, {x=0,y=0}, 'x'))"), "0");
    // The origin is far from both balls. A query that finds nothing still returns the world for
    // chaining.
    EXPECT_EQ(eval("return world:queryPoint(function() end, {x=0,y=0}) == world"), "true");
}

TEST_F(LuaPhysicsTest, ComponentLifecycleCallsAreNotScriptable)
{
    // Reading a name that is not bound gives nil, so six joined nils show that none of these
    // methods can be reached from a script.
    EXPECT_EQ(eval("local b = ge.PhysicsBody:create() "
                   "return tostring(b.onAdd) .. tostring(b.onRemove) .. tostring(b.onEnter) .. tostring(b.onExit) "
                   ".. tostring(b.setOwner) .. tostring(b.init)"),
              "nilnilnilnilnilnil");
}

// Every setter with undefined, infinite, negative and huge values, and bodies,
// shapes and joints changed inside every kind of contact callback: the script
// gets errors or refusals, and runs to its end.
TEST_F(LuaPhysicsTest, HostileValuesAndChangesInsideEveryCallbackRunToTheEnd)
{
    // Functions used by later chunks are globals; their local helpers live on as upvalues. try
    // swallows errors, so raising and ignoring are both accepted. hostile picks bad[1 + round %
    // 8], so round 10 uses the third value, minus infinity. change picks its action by changes %
    // 7, so successive callbacks, whatever their kind, work through seven different alterations.
    // bodies[i] is updated when a node gets a new body, because hostile and joinSome index that
    // table. spare is retained since it may be on no body between two moves.
    run(R"lua(
        bad = {0/0, math.huge, -math.huge, -1, -3e38, 3e38, 1e-38, 0}
        local function try(f, ...) pcall(f, ...) end
        local function vec(v) return {x = v, y = v} end
        walls = ge.Node:create()
        walls:setPhysicsBody(ge.PhysicsBody:createEdgeBox({width = 460, height = 300}))
        walls:setPosition(240, 160)
        scene:addChild(walls)
        nodes, bodies = {}, {}
        local function addBox(i)
          local body = i % 2 == 0 and ge.PhysicsBody:createBox({width = 20, height = 20}, {density = 1})
                                  or ge.PhysicsBody:createCircle(10, {density = 1})
          body:setContactTestBitmask(-1)
          local node = ge.Node:create()
          node:setPhysicsBody(body)
          scene:addChild(node)
          nodes[i], bodies[i] = node, body
        end
        for i = 1, 8 do addBox(i) end
        function reset()
          world:setGravity({x = 0, y = -400}) world:setSpeed(1) world:setUpdateRate(1) world:setSubsteps(1)
          for i, node in ipairs(nodes) do
            if not node:getParent() then scene:addChild(node) end
            node:setPosition(40 + i * 45, 120 + (i % 3) * 25) node:setRotation(0) node:setScale(1)
            node:setSkewX(0) node:setAnchorPoint({x = 0.5, y = 0.5})
            local body = node:getPhysicsBody()
            if body then try(body.setVelocity, body, {x = (i % 2 == 0) and 200 or -200, y = 0}) end
          end
        end
        local kinds = {
          {'Pin', function(a, b) return ge.PhysicsJointPin:construct(a, b, {x = 100, y = 100}) end},
          {'Fixed', function(a, b) return ge.PhysicsJointFixed:construct(a, b, {x = 100, y = 100}) end},
          {'Limit', function(a, b) return ge.PhysicsJointLimit:construct(a, b, vec(0), vec(0), 10, 60) end},
          {'Distance', function(a, b) return ge.PhysicsJointDistance:construct(a, b, vec(0), vec(0)) end},
          {'Spring', function(a, b) return ge.PhysicsJointSpring:construct(a, b, vec(0), vec(0), 10, 1) end},
          {'Groove', function(a, b) return ge.PhysicsJointGroove:construct(a, b, vec(-5), vec(5), vec(0)) end},
          {'RotarySpring', function(a, b) return ge.PhysicsJointRotarySpring:construct(a, b, 10, 1) end},
          {'RotaryLimit', function(a, b) return ge.PhysicsJointRotaryLimit:construct(a, b, -1, 1) end},
          {'Ratchet', function(a, b) return ge.PhysicsJointRatchet:construct(a, b, 0, 1) end},
          {'Gear', function(a, b) return ge.PhysicsJointGear:construct(a, b, 0, 2) end},
          {'Motor', function(a, b) return ge.PhysicsJointMotor:construct(a, b, 1) end},
        }
        joints = {}
        function joinSome(round)
          for k, kind in ipairs(kinds) do
            local a, b = bodies[1 + (k + round) % 8], bodies[1 + (k + round + 1) % 8]
            local ok, j = pcall(kind[2], a, b)
            if ok and j then world:addJoint(j) joints[#joints + 1] = j end
          end
          -- Made with hostile values: refused, or made without them.
          for _, v in ipairs(bad) do
            try(function() world:addJoint(ge.PhysicsJointGear:construct(bodies[1], bodies[2], v, v)) end)
            try(function() world:addJoint(ge.PhysicsJointSpring:construct(bodies[3], bodies[4], vec(v), vec(v), v, v)) end)
            try(function() world:addJoint(ge.PhysicsJointLimit:construct(bodies[5], bodies[6], vec(0), vec(0), v, v)) end)
            try(function() world:addJoint(ge.PhysicsJointMotor:construct(bodies[7], bodies[8], v)) end)
          end
        end
        local numberSetters = {
          body = {'setMass', 'setMoment', 'addMass', 'addMoment', 'applyTorque', 'setAngularVelocity',
                  'setVelocityLimit', 'setAngularVelocityLimit', 'setLinearDamping', 'setAngularDamping',
                  'setRotationOffset', 'setTag', 'setCategoryBitmask', 'setCollisionBitmask', 'setGroup'},
          bodyVec = {'setVelocity', 'applyImpulse', 'applyForce', 'setPositionOffset'},
          shape = {'setRestitution', 'setFriction', 'setDensity', 'setMass', 'setMoment', 'setGroup', 'setTag'},
          node = {'setRotation', 'setScale', 'setScaleX', 'setPositionX', 'setPositionY', 'setSkewX', 'setRotationSkewY'},
          world = {'setSpeed', 'setUpdateRate', 'setSubsteps', 'setFixedUpdateRate'},
          joint = {'setMaxForce', 'setMin', 'setMax', 'setDistance', 'setStiffness', 'setDamping', 'setRestLength',
                   'setRestAngle', 'setPhase', 'setRatchet', 'setRatio', 'setRate', 'setAngle'},
          jointVec = {'setAnchr1', 'setAnchr2', 'setGrooveA', 'setGrooveB'},
        }
        local function hit(object, names, v, asVec)
          for _, name in ipairs(names) do
            local f = object[name]
            if f then try(f, object, asVec and vec(v) or v) end
          end
        end
        function hostile(round)
          local v = bad[1 + round % #bad]
          for i, node in ipairs(nodes) do
            local body = bodies[i]
            hit(body, numberSetters.body, v)
            hit(body, numberSetters.bodyVec, v, true)
            try(body.applyImpulse, body, vec(1), vec(v))
            for _, shape in ipairs(body:getShapes()) do
              hit(shape, numberSetters.shape, v)
              try(shape.setMaterial, shape, {density = v, restitution = v, friction = v})
              try(shape.setScale, shape, v, v)
            end
            hit(node, numberSetters.node, v)
            try(node.setPosition, node, v, v)
            try(node.setAnchorPoint, node, vec(v))
          end
          for _, j in ipairs(joints) do
            hit(j, numberSetters.joint, v)
            hit(j, numberSetters.jointVec, v, true)
          end
          hit(world, numberSetters.world, v)
          try(world.setGravity, world, vec(v))
          try(world.setGravity, world, {x = 0, y = v})
        end
        -- Changes of every kind from every kind of callback.
        changes = 0
        -- Kept by the script between the steps that move it; let go at the end.
        spare = ge.PhysicsShapeCircle:create(4)
        spare:retain()
        local function change(contact, round)
          local a = contact:getShapeA():getBody()
          local b = contact:getShapeB():getBody()
          if not a or not b then return end
          changes = changes + 1
          local pick = changes % 7
          if pick == 0 then a:setDynamic(not a:isDynamic()) b:setDynamic(false)
          elseif pick == 1 then
            local shape = a:getShapes()[1]
            if shape then a:removeShape(shape) b:addShape(shape) end
          elseif pick == 2 then
            local node = a:getNode()
            if node and node:getParent() then node:removeFromParent() end
            local shape = a:getShapes()[1]
            if shape then a:removeShape(shape) end
            a:addShape(ge.PhysicsShapeBox:create({width = 8, height = 8}))
          elseif pick == 3 then
            local j = ge.PhysicsJointPin:construct(a, b, {x = 0, y = 0})
            if j then world:addJoint(j) end
            for _, other in ipairs(b:getJoints()) do world:removeJoint(other) end
          elseif pick == 4 then
            world:removeAllJoints() joints = {}
            if spare:getBody() then spare:getBody():removeShape(spare) else a:addShape(spare) end
          elseif pick == 5 then
            a:setEnabled(not a:isEnabled()) b:setRotationEnable(false) b:setGravityEnable(false)
            a:setResting(true)
          else
            local node = b:getNode()
            if node then
              node:setPhysicsBody(nil)
              for i, n in ipairs(nodes) do
                if n == node then
                  local body = ge.PhysicsBody:createCircle(9)
                  body:setContactTestBitmask(-1)
                  node:setPhysicsBody(body)
                  bodies[i] = body
                end
              end
            end
          end
        end
        listener = ge.EventListenerPhysicsContact:create()
        listener:registerScriptHandler(function(c) change(c) return true end, 53)
        listener:registerScriptHandler(function(c, pre) change(c) return true end, 54)
        listener:registerScriptHandler(function(c, post) change(c) end, 55)
        listener:registerScriptHandler(function(c) change(c) end, 56)
        ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        reset()
        rounds = 0
    )lua");
    // The list of bad values has eight entries, so 24 rounds use each of them three times. The
    // joints' body pairs shift with the round as well.
    for (int round = 0; round < 24; ++round) {
        // Joints are added first, so the bad values reach them too. A chunk that fails marks the
        // test as failed, but the loop goes on.
        run("rounds = rounds + 1 joinSome(" + std::to_string(round) + ") hostile(" + std::to_string(round) + ")");
        // These steps run while the bad values are still set, so the simulation itself has to cope
        // with them.
        steps(3);
        // Brings back usable gravity, speed, positions and velocities, and puts detached nodes
        // back in the scene. Bodies are switched on again because the callbacks may have disabled
        // them or made them static.
        run("reset() for _, b in ipairs(bodies) do b:setEnabled(true) b:setDynamic(true) end");
        // With ordinary values back, the boxes and circles move and meet, which gives the contact
        // callbacks a chance to make their changes.
        steps(15);
    }
    // The counter is raised at the start of each round's chunk, so 24 means that the script could
    // still be run in every round.
    EXPECT_EQ(eval("return rounds"), "24");
    // Guards against an empty pass: with no contacts, nothing would have been changed inside a
    // callback.
    EXPECT_NE(eval("return changes"), "0");
    // The world still simulates: a body dropped now falls.
    run("probe = ball(240, 200, 0) world:setGravity({x = 0, y = -400}) world:setSpeed(1)");
    // Gravity and speed were set afresh just before, so a fall depends only on whether the world
    // still works.
    steps(10);
    EXPECT_EQ(eval("return probe:getPosition().y < 200"), "true");
    // Balances the retain in the long script, while the Lua state is still open.
    run("spare:release()");
}

// A joint is not reference counted: whatever ends it (the world, a body, the
// scene) leaves the script's handle empty, so a later call raises instead of
// reading freed memory.
TEST_F(LuaPhysicsTest, AJointKeptPastItsEndRaisesOnUse)
{
    // Each entry ends the joint held in j by another route: directly, with all others, through a
    // body's node, through a body, or by the world's refusal to build it. In the last entry j is
    // first replaced by a new joint, and that one is tested.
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
        // Names the failing ending in the output, as all of them share the checks below.
        SCOPED_TRACE(ending);
        run("a = ball(100, 100) b = ball(150, 100) "
            "j = ge.PhysicsJointLimit:construct(a, b, {x=0,y=0}, {x=0,y=0}, 10, 50) world:addJoint(j)");
        world->update(kStep);
        // Confirms a live, built joint with its minimum of 10 and the right second body. ASSERT
        // stops the test here, since errors from a handle that never worked would prove nothing.
        ASSERT_EQ(eval("return j:getMin() .. ' ' .. tostring(j:getBodyB() == b)"), "10 true");
        run(ending);
        // getBodyA belongs to the base class, yet the message names ge.PhysicsJointLimit, so the
        // handle still knows its own class after the joint has gone.
        EXPECT_EQ(errorOf("j:getBodyA()"),
                  "invalid 'self' in function 'lua_ge_PhysicsJoint_getBodyA': this "
                  "ge.PhysicsJointLimit has already been freed (released or removed and not retained)");
        // The same check through a method of the joint's own class, whose binding tests self
        // separately.
        EXPECT_EQ(errorOf("j:getMin()"),
                  "invalid 'self' in function 'lua_ge_PhysicsJointLimit_getMin': this "
                  "ge.PhysicsJointLimit has already been freed (released or removed and not retained)");
        // Handing the dead joint back to the world does nothing.
        eval("world:removeJoint(j) world:addJoint(j)");
        // An update follows so that anything the two calls might have queued would take effect
        // before the lists are counted.
        world->update(kStep);
        // Neither body may still list the ended joint, as that entry would point at freed memory.
        EXPECT_EQ(eval("return #a:getJoints() + #b:getJoints()"), "0");
        // Empties the world and the scene so that the next ending starts with only its own two
        // balls.
        run("world:removeAllBodies() scene:removeAllChildren()");
    }
}

TEST_F(LuaPhysicsTest, AJointTakenOutButKeptStaysUsable)
{
    // The balls are 50 apart, which is the limit's maximum, so the joint starts within its range
    // of 10 to 50.
    run("a = ball(100, 100) b = ball(150, 100) "
        "j = ge.PhysicsJointLimit:construct(a, b, {x=0,y=0}, {x=0,y=0}, 10, 50) world:addJoint(j)");
    world->update(kStep);
    // With false the world lets go of the joint without destroying it; the plain removeJoint(j) of
    // the test above ends it.
    run("world:removeJoint(j, false)");
    world->update(kStep);
    // The settings survive and the joint reports no world, which is what allows it to be added
    // again.
    EXPECT_EQ(eval("return j:getMin() .. ' ' .. tostring(j:getWorld())"), "10 nil");
    run("world:addJoint(j)");
    world->update(kStep);
    // The body lists the joint once, not twice, after it has been taken out and put back.
    EXPECT_EQ(eval("return #a:getJoints() .. ' ' .. tostring(j:getWorld() == world)"), "1 true");
}

// The world goes with its scene, taking its joints along.
TEST_F(LuaPhysicsTest, AWorldKeptPastItsSceneRaisesOnUse)
{
    // The joint belongs to the old world, so its handle has to empty together with that world's.
    run("a = ball(100, 100) b = ball(150, 100) j = ge.PhysicsJointPin:construct(a, b, {x=125, y=100}) "
        "world:addJoint(j)");
    world->update(kStep);
    run("ge.Director:getInstance():replaceScene(ge.Scene:createWithPhysics())");
    // replaceScene only asks for the change; drawing a frame carries it out.
    director->drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear(); // the old scene's last reference
    // The fixture's own pointers refer to freed objects now, so they are cleared before the base
    // tear-down. The Lua globals world and scene are separate and deliberately keep the old
    // handles.
    world = nullptr;
    scene = nullptr;
    // The handle names the class of what it held and says that it was freed, instead of giving
    // only the function's name.
    EXPECT_EQ(errorOf("world:getGravity()"),
              "invalid 'self' in function 'lua_ge_PhysicsWorld_getGravity': this "
              "ge.PhysicsWorld has already been freed (released or removed and not retained)");
    EXPECT_EQ(errorOf("world:getScene()"), "invalid 'self' in function 'getScene': this ge.PhysicsWorld has already "
                                           "been freed (released or removed and not retained)");
    // The script never ended this joint itself; it went with the world that held it.
    EXPECT_EQ(errorOf("j:getBodyA()"),
              "invalid 'self' in function 'lua_ge_PhysicsJoint_getBodyA': this "
              "ge.PhysicsJointPin has already been freed (released or removed and not retained)");
    // Comparing a freed handle does not raise, and it must not pass for the world of the new
    // scene.
    EXPECT_EQ(eval("return ge.Director:getInstance():getRunningScene():getPhysicsWorld() ~= world"), "true");
}

// A mistake with a body, a shape or a joint is said once, naming the call and
// the value, and the call keeps the result it always had.
TEST_F(LuaPhysicsTest, MistakesAreSaidOnceAndKeepTheirResult)
{
    // The mistake runs twice in one Lua state, so its text must build its objects on the first run
    // only; the 'or' and 'if not j' forms do that. The line is given without its final line break.
    struct Case {
        const char* mistake; // made before the world's next update, and again after it
        const char* result; // what the mistake left
        const char* expected;
        const char* line;
    };
    // Each entry breaks one rule and expects the earlier state to stay. A ball weighs 3.14159 * 10
    // * 10 = 314.159, which the second case must keep. Adding the box twice gives two shapes, the
    // circle and one box. Where the bodies are in different worlds the joint is not built, yet
    // ball b still lists it, hence 'nil 1'. In the last two cases the joint stays with the world
    // that already has it.
    const Case cases[] = {
        {"b = b or ge.PhysicsBody:create() b:setMass(3) b:setMass(0)", "return b:getMass()", "3",
         "PhysicsBody:setMass: mass 0 is not above 0; a body on no node, tag 0 keeps mass 3"},
        {"b = b or ball(100, 100) b:getNode():setName('crate') b:setMass(-5)", "return b:getMass() > 300", "true",
         "PhysicsBody:setMass: mass -5 is not above 0; the body of node 'crate' keeps mass 314.159"},
        {"b = b or ball(100, 100) s = s or ge.PhysicsShapeBox:create({width=4, height=2}) s:setTag(9) "
         "b:addShape(s) b:addShape(s)",
         "return #b:getShapes()", "2",
         "PhysicsBody:addShape: the shape (tag 9) is on the body of a node with no name, tag 0 already; it is not "
         "added twice"},
        {"b = b or ball(100, 100) if not j then loose = ge.PhysicsBody:createCircle(5) loose:setTag(3) "
         "j = ge.PhysicsJointPin:construct(b, loose, {x=100, y=100}) j:setTag(4) world:addJoint(j) end",
         "return tostring(j:getWorld() == world) .. ' ' .. #b:getJoints()", "true 1",
         "PhysicsWorld:addJoint: a body on no node, tag 3 is in no physics world; the joint (tag 4) is built, but "
         "that body does not move with this world"},
        {"b = b or ball(100, 100) if not j then other = ge.Scene:createWithPhysics() other:retain() "
         "local n = ge.Node:create() n:setName('far') n:setPhysicsBody(ge.PhysicsBody:createCircle(5)) "
         "other:addChild(n) other:getPhysicsWorld():addBody(n:getPhysicsBody()) "
         "j = ge.PhysicsJointPin:construct(b, n:getPhysicsBody(), {x=100, y=100}) "
         "world:addJoint(j) end",
         "return tostring(j:getWorld()) .. ' ' .. #b:getJoints()", "nil 1",
         "PhysicsWorld:addJoint: the body of node 'far' is in another physics world; the joint (tag 0) is not "
         "built"},
        {"if not j then other = ge.Scene:createWithPhysics() other:retain() "
         "j = ge.PhysicsJointPin:construct(ball(100, 100), ball(150, 100), {x=125, y=100}) j:setTag(5) "
         "world:addJoint(j) world:update(0) end other:getPhysicsWorld():removeJoint(j, false)",
         "return tostring(j:getWorld() == world)", "true",
         "PhysicsWorld:removeJoint: the joint (tag 5) is in another physics world; it is left there"},
        {"if not j then other = ge.Scene:createWithPhysics() other:retain() "
         "j = ge.PhysicsJointPin:construct(ball(100, 100), ball(150, 100), {x=125, y=100}) j:setTag(6) "
         "world:addJoint(j) world:update(0) end other:getPhysicsWorld():addJoint(j)",
         "return tostring(j:getWorld() == world)", "true",
         "PhysicsWorld:addJoint: the joint (tag 6) is in another physics world; it is left there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mistake);
        // Lines reported once are remembered, so this memory is cleared along with the captured
        // lines. Otherwise an earlier report could silence the one expected here.
        forgetLoggedOnce();
        logged.clear();
        run(c.mistake);
        world->update(kStep);
        // Repeated after an update, so the second mistake falls in a later step and still must not
        // log a second line.
        run(c.mistake);
        world->update(kStep);
        EXPECT_EQ(eval(c.result), c.expected);
        // Comparing the whole vector demands exactly one line: a missing report, a repeat or an
        // unrelated message fails.
        EXPECT_EQ(logged, std::vector<std::string>{std::string(c.line) + "\n"});
        // Releases the extra scene some cases retain. Clearing the globals makes the next case
        // build its own objects, since its 'or' and 'if not j' tests would otherwise pick up
        // these.
        run("if other then other:release() end b, s, j, loose, other = nil");
        // Leftover balls would stay in the shared scene, and the following cases place theirs at
        // the same spots.
        run("for _, child in ipairs(scene:getChildren()) do child:removeFromParent() end");
    }
}

} // namespace
