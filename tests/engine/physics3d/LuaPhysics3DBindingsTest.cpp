// Scripts drive the 3D physics through the real Lua host: construction
// tables, the ray cast's hit table, shapes from Lua lists and collision
// callbacks.
#include <lua.hpp>

#include <string>

#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/physics3d/Physics3DFixture.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/support/LuaEval.h"

namespace {

// Every test here sends Lua source to the shared engine and compares what comes back as text, so
// numbers, booleans and nil are all checked through their printed form. The helpers that scripts
// use are made in SetUp.
class LuaPhysics3DTest : public Physics3DFixture {
protected:
    void SetUp() override
    {
        // The engine is registered before the base set-up and the prelude runs after it, because
        // the prelude asks the director for the running scene and its physics world.
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        Physics3DFixture::SetUp();
        // run and eval both go through this pointer, so it has to be set before the first script
        // is run.
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // The prelude already creates boxes, nodes and components, so the bindings must be in the
        // Lua state by then.
        lua_register_engine_modules(stack->getLuaState());
        // All of these are globals, so later chunks can use them; a local would end with its
        // chunk. at puts the translation in entries 13 to 15 of a 16-number matrix, box makes a
        // cube of side 1 that is static when its mass is 0, and place wraps a body in a node, adds
        // it to the scene and returns the node.
        run("scene = ge.Director:getInstance():getRunningScene() "
            "world = scene:getPhysics3DWorld() "
            "function vec(x, y, z) return {x = x, y = y, z = z} end "
            "function at(x, y, z) return {1,0,0,0, 0,1,0,0, 0,0,1,0, x,y,z,1} end "
            "function box(mass, x, y, z) "
            "  return ge.Physics3DRigidBody:create({mass = mass, shape = ge.Physics3DShape:createBox(vec(1, 1, 1)), "
            "                                       originalTransform = at(x, y, z)}) end "
            "function place(body, x, y, z) "
            "  local node = ge.Node:create() node:setPosition3D(vec(x, y, z)) "
            "  node:addComponent(ge.Physics3DComponent:create(body)) scene:addChild(node) return node end");
    }

    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // with whatever globals the chunk had set. The source is printed to show which chunk failed.
    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }

    // A raised error comes back as text instead of ending the test, and errorOf depends on that.
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The message of the error a call raises, without the chunk's location.
    std::string errorOf(const std::string& body)
    {
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }

    // Set in SetUp and borrowed from the engine; the fixture does not delete it.
    ge::LuaStack* stack = nullptr;
};

// A table that lacks a shape gives nil, while an argument of the wrong type or a missing one
// raises an error.
TEST_F(LuaPhysics3DTest, RigidBodiesComeFromConstructionTables)
{
    // Lua counts from 1, so m[13] to m[15] are the x, y and z that C++ keeps in m[12] to m[14]. A
    // mass of 2 gives the inverse mass 0.5, and the leading 1 is the object type.
    EXPECT_EQ(eval("local b = box(2, 1, 2, 3) local m = b:getWorldTransform() "
                   "return b:getObjType() .. ' ' .. m[13] .. ' ' .. m[14] .. ' ' .. m[15] .. ' ' .. b:getInvMass()"),
              "1 1 2 3 0.5");
    // Any value but nil and false disables sleeping.
    EXPECT_EQ(eval("local b = ge.Physics3DRigidBody:create({mass = 1, disableSleep = 0, "
                   "  shape = ge.Physics3DShape:createSphere(1)}) "
                   "b:setActive(false) return b:isKinematic()"),
              "false");
    // The mass is valid here, so the missing shape alone causes the nil.
    EXPECT_EQ(eval("return ge.Physics3DRigidBody:create({mass = 1}) == nil"), "true");
    // With the right number of arguments but a wrong type, the message ends in "invalid
    // arguments"; the next check has a wrong number and ends in the count instead.
    EXPECT_EQ(errorOf("ge.Physics3DRigidBody:create(5)"),
              "ge.Physics3DRigidBody:create takes (table) -> ge.Physics3DRigidBody, not (number): invalid arguments in "
              "function 'lua_ge_physics3d_Physics3DRigidBody_create'");
    // The comparison is exact, so the newline and space at the end of the message are part of what
    // is expected.
    EXPECT_EQ(errorOf("ge.Physics3DRigidBody:create()"),
              "ge.Physics3DRigidBody:create takes (table) -> ge.Physics3DRigidBody, not (): "
              "ge.Physics3DRigidBody:create has wrong number of arguments: 0, was expecting 1\n ");
}

// The offset is the node's place relative to the body: a node at y 5 with the offset (0, 1, 0)
// puts the body at 5 - 1 = 4, read from entry 14 of the matrix.
TEST_F(LuaPhysics3DTest, ComponentsTakeAnObjectAndAnOffset)
{
    // Without arguments the component exists but has no object, which reaches Lua as nil.
    EXPECT_EQ(
        eval("local c = ge.Physics3DComponent:create() return c:getName() .. ' ' .. tostring(c:getPhysics3DObject())"),
        "___Physics3DComponent___ nil");
    // A number fits none of the four forms, so the message lists them all and closes with the
    // count measured against the empty form.
    EXPECT_EQ(errorOf("ge.Physics3DComponent:create(5)"),
              "ge.Physics3DComponent:create takes () -> ge.Physics3DComponent or (ge.Physics3DObject) -> "
              "ge.Physics3DComponent or (ge.Physics3DObject, Vec3) -> ge.Physics3DComponent or (ge.Physics3DObject, "
              "Vec3, Quaternion) -> ge.Physics3DComponent, not (number): ge.Physics3DComponent:create has wrong number "
              "of arguments: 1, was expecting 0");
    // Four arguments are a permitted count, but the numbers cannot stand for a Vec3 or a
    // Quaternion, so this call fails too.
    EXPECT_EQ(errorOf("ge.Physics3DComponent:create(nil, 1, 2, 3)"),
              "ge.Physics3DComponent:create takes () -> ge.Physics3DComponent or (ge.Physics3DObject) -> "
              "ge.Physics3DComponent or (ge.Physics3DObject, Vec3) -> ge.Physics3DComponent or (ge.Physics3DObject, "
              "Vec3, Quaternion) -> ge.Physics3DComponent, not (nil, number, number, number): "
              "ge.Physics3DComponent:create has wrong number of arguments: 4, was expecting 0");
    // The body sits one unit below its node.
    EXPECT_EQ(eval("local b = box(0, 0, 0, 0) local node = ge.Node:create() node:setPosition3D(vec(0, 5, 0)) "
                   "node:addComponent(ge.Physics3DComponent:create(b, vec(0, 1, 0))) scene:addChild(node) "
                   "world:stepSimulate(1 / 60) return b:getWorldTransform()[14]"),
              "4");
}

// The binding returns two values, the flag and the table. In the miss the ray passes at x 5, far
// outside the box, so the given hitPosition keeps its z of 9, while hitNormal, which the script
// left out, reads as 0.
TEST_F(LuaPhysics3DTest, RayCastReturnsTheFlagAndAHitTable)
{
    // The cube has side 1 and its centre at the origin, so its top face lies at y 0.5. That is
    // where the downward ray must stop, with a normal pointing up. The global ground lets the next
    // chunk compare the object that was hit.
    run("ground = box(0, 0, 0, 0) place(ground, 0, 0, 0)");
    EXPECT_EQ(eval("local hit, t = world:rayCast(vec(0, 10, 0), vec(0, -10, 0), {}) "
                   "return tostring(hit) .. ' ' .. t.hitPosition.y .. ' ' .. t.hitNormal.y .. ' ' .. "
                   "tostring(t.hitObj == ground)"),
              "true 0.5 1 true");
    // A miss keeps what the third argument held.
    EXPECT_EQ(
        eval("local hit, t = world:rayCast(vec(5, 10, 0), vec(5, -10, 0), {hitPosition = vec(7, 8, 9)}) "
             "return tostring(hit) .. ' ' .. tostring(t.hitObj) .. ' ' .. t.hitPosition.z .. ' ' .. t.hitNormal.x"),
        "false nil 9 0");
    // The third argument is required even when the script has nothing to put in it; an empty table
    // will do.
    EXPECT_EQ(errorOf("world:rayCast(vec(0, 0, 0), vec(0, 1, 0))"),
              "ge.Physics3DWorld:rayCast takes (Vec3, Vec3, table) -> boolean, table, not (table, table): "
              "ge.Physics3DWorld:rayCast has wrong number of arguments: 2, was expecting 3 \n");
    // Here the count is right and the first argument is not a vector, so the other kind of message
    // is raised.
    EXPECT_EQ(errorOf("world:rayCast(1, vec(0, 1, 0), {})"),
              "ge.Physics3DWorld:rayCast takes (Vec3, Vec3, table) -> boolean, table, not (number, table, table): "
              "invalid arguments in function 'lua_ge_physics3d_Physics3DWorld_rayCast'");
}

// The sizes a script passes are checked against the length of its list before a shape is made,
// because a wrong count would otherwise have the library read beyond the data.
TEST_F(LuaPhysics3DTest, ShapesFromListsNeverReadPastThem)
{
    // The string is passed over when points are gathered, so four entries give three points,
    // enough for one triangle.
    run("tri = {vec(0, 0, 0), vec(1, 0, 0), 'skipped', vec(0, 0, 1)}");
    // Shape types come back as plain numbers; both mesh calls in this test give 6.
    EXPECT_EQ(eval("return ge.Physics3DShape:createMesh(tri, 1):getShapeType()"), "6");
    // A count that does not fit the points says what count they make.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createMesh(tri, 2)"),
              "invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createMesh': the count 2 is one of "
              "triangles (three points each), and 3 points make 1; pass #points / 3");
    // A negative count has to be refused as well, which a test for "too many" alone would not do.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createMesh(tri, -1)"),
              "invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createMesh': the count -1 is one of "
              "triangles (three points each), and 3 points make 1; pass #points / 3");
    // 36 points make 36 / 3 = 12 triangles.
    run("corners = {} for i = 1, 36 do corners[i] = vec(i % 2, 0, i % 3) end");
    // Passing the number of points is an easy slip: 36 triangles would need 108 points. The
    // message therefore names the right count and how to work it out.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createMesh(corners, #corners)"),
              "invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createMesh': the count 36 is one of "
              "triangles (three points each), and 36 points make 12; pass #points / 3");
    // The same list is accepted once the count is in triangles.
    EXPECT_EQ(eval("return ge.Physics3DShape:createMesh(corners, #corners / 3):getShapeType()"), "6");

    // Six numbers fill a field of 2 x 3 exactly when each sample is a float.
    run("heights = {0, 0, 0, 0, 0, 0}");
    // The seventh argument chooses the sample format: true reads floats, false reads bytes.
    EXPECT_EQ(eval("return ge.Physics3DShape:createHeightfield(2, 3, heights, 1, -1, 1, true, false):getShapeType()"),
              "7");
    // The ninth argument is optional, and this call takes the longer form.
    EXPECT_EQ(eval("return ge.Physics3DShape:createHeightfield(2, 3, heights, 1, -1, 1, true, false, true) ~= nil"),
              "true");
    // 3 x 3 float samples from six numbers; a width times length that overflows.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createHeightfield(3, 3, heights, 1, -1, 1, true, false)"),
              "invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createHeightfield'");
    // 65536 x 65536 is 2 to the power 32, which becomes 0 in 32-bit arithmetic. A size check on
    // such a product would let the call through, so this case guards the multiplication itself.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createHeightfield(65536, 65536, heights, 1, -1, 1, false, false)"),
              "invalid arguments in function 'lua_ge_physics3d_Physics3DShape_createHeightfield'");
    // Byte samples read the list's bytes: six floats hold 24 of them.
    EXPECT_EQ(eval("return ge.Physics3DShape:createHeightfield(4, 6, heights, 1, 0, 1, false, false) ~= nil"), "true");
    // Seven arguments fit neither the form with eight nor the one with nine, and the message
    // measures them against the shorter.
    EXPECT_EQ(errorOf("ge.Physics3DShape:createHeightfield(2, 3, heights, 1, -1, 1, true)"),
              "ge.Physics3DShape:createHeightfield takes (number, number, {number}, number, number, number, boolean, "
              "boolean) -> ge.Physics3DShape or (number, number, {number}, number, number, number, boolean, boolean, "
              "boolean) -> ge.Physics3DShape, not (number, number, table, number, number, number, boolean): "
              "ge.Physics3DShape:createHeightfield has wrong number of arguments: 7, was expecting 8\n ");
    // Too few samples for the library: nil, not a crash.
    EXPECT_EQ(eval("return tostring(ge.Physics3DShape:createHeightfield(1, 3, heights, 1, -1, 1, true, false))"),
              "nil");

    // An argument that is not a table counts as an empty list here: the result is a compound shape
    // without children, not an error.
    EXPECT_EQ(eval("local s = ge.Physics3DShape:createCompoundShape('x') "
                   "return s:getShapeType() .. ' ' .. #s:getCompoundChildren()"),
              "8 0");
    // Two of the four entries become children: the sphere with a transform and the sphere without
    // one. The bare number and the entry whose first value is no shape are passed over.
    EXPECT_EQ(eval("local s = ge.Physics3DShape:createCompoundShape({{ge.Physics3DShape:createSphere(1), at(0, 2, 0)}, "
                   "  5, {'no shape', at(0, 0, 0)}, {ge.Physics3DShape:createSphere(1)}}) "
                   "return #s:getCompoundChildren()"),
              "2");
}

// The callback removes the node of the body it is reporting on, so the world has to cope with
// losing an object while it is still handling collisions.
TEST_F(LuaPhysics3DTest, CollisionCallbacksReceiveATableAndMayRemoveTheirNode)
{
    // Both cubes have side 1, so the ball's bottom is at 0.95 - 0.5 = 0.45, below the ground's top
    // at 0.5, and they touch from the start. ballNode is cleared after the removal so that a
    // second call would not remove it again; calls would still count it.
    run("ground = box(0, 0, 0, 0) place(ground, 0, 0, 0) "
        "ball = box(1, 0, 0, 0) ballNode = place(ball, 0, 0.95, 0) "
        "calls, points, firstA = 0, 0, nil "
        "ball:setCollisionCallback(function(info) "
        "  calls = calls + 1 points = #info.collisionPointList firstA = firstA or info.objA "
        "  local p = info.collisionPointList[1] "
        "  assert(p.worldNormalOnB.y and p.localPositionOnA.x and p.worldPositionOnB.z) "
        "  if ballNode then ballNode:removeFromParent() ballNode = nil end "
        "end)");
    steps(5);
    // Five steps but one call: once the ball is out of the world there is no contact left to
    // report.
    EXPECT_EQ(eval("return calls"), "1");
    // points starts at 0, so this also fails if the callback never ran.
    EXPECT_NE(eval("return points"), "0");
    // Which of the two bodies is reported as A is left open.
    EXPECT_EQ(eval("return tostring(firstA == ground or firstA == ball)"), "true");
    // Only the ground remains.
    EXPECT_EQ(eval("return #world:getPhysicsObjects()"), "1");
    EXPECT_EQ(errorOf("ball:setCollisionCallback()"),
              "ge.Physics3DObject:setCollisionCallback takes (function) -> nil, not (): "
              "ge.Physics3DObject:setCollisionCallback has wrong number of arguments: 0, was expecting 1 \n");
}

// The sprite builds its model from a file and its body from the same kind of table that a rigid
// body takes.
TEST_F(LuaPhysics3DTest, PhysicsSpritesComeFromAModelAndATable)
{
    // File names are appended directly, so the folder path has to end in a separator.
    const std::string dir = model_fixtures::freshFolder("lua-physics-sprite");
    model_fixtures::writeSolidPng(dir + "cube.png", 255, 0, 0);
    model_fixtures::writeFile(dir + "cube.obj", model_fixtures::cubeObj());
    model_fixtures::writeFile(dir + "cube.mtl", model_fixtures::cubeMtl());
    // The path goes into a single-quoted Lua string as it is, so it must not hold a quote or a
    // backslash.
    run("dir = '" + dir + "'");
    EXPECT_EQ(eval("local s = ge.PhysicsSprite3D:create(dir .. 'cube.obj', "
                   "  {mass = 1, shape = ge.Physics3DShape:createBox(vec(1, 1, 1))}, vec(0, 1, 0), {x = 0, y = 0, z = "
                   "0, w = 1}) "
                   "return s:getPhysicsObj():getObjType()"),
              "1");
    // A model that cannot be loaded gives nil, unlike the badly formed calls below, which raise
    // errors.
    EXPECT_EQ(eval("return tostring(ge.PhysicsSprite3D:create(dir .. 'missing.obj', {}))"), "nil");
    EXPECT_EQ(errorOf("ge.PhysicsSprite3D:create(dir .. 'cube.obj')"),
              "ge.PhysicsSprite3D:create takes (string, table) -> ge.PhysicsSprite3D or (string, table, Vec3) -> "
              "ge.PhysicsSprite3D or (string, table, Vec3, Quaternion) -> ge.PhysicsSprite3D, not (string): "
              "ge.PhysicsSprite3D:create has wrong number of arguments: 1, was expecting 2\n ");
    // The count suits the shortest form, so the complaint is about the number given in place of
    // the table.
    EXPECT_EQ(errorOf("ge.PhysicsSprite3D:create(dir .. 'cube.obj', 5)"),
              "ge.PhysicsSprite3D:create takes (string, table) -> ge.PhysicsSprite3D or (string, table, Vec3) -> "
              "ge.PhysicsSprite3D or (string, table, Vec3, Quaternion) -> ge.PhysicsSprite3D, not (string, number): "
              "invalid arguments in function 'lua_ge_physics3d_PhysicsSprite3D_create'");
}

// The fields are read and not called: an absent name reads as nil, whereas calling it would raise
// an error. Six absent names give six nils in a row.
TEST_F(LuaPhysics3DTest, ScriptsCannotReachUnbuiltObjectsOrTheWorldsBookkeeping)
{
    // No constructor makes a world, shape or constraint without its library object.
    EXPECT_EQ(eval("return tostring(ge.Physics3DWorld.new) .. tostring(ge.Physics3DShape.new) .. "
                   "tostring(ge.Physics3DHingeConstraint.new) .. tostring(ge.Physics3DShape.initBox) .. "
                   "tostring(ge.Physics3DRigidBody.addConstraint) .. tostring(ge.Physics3DObject.setPhysicsWorld)"),
              "nilnilnilnilnilnil");
    // Indexes past the constraint list give nil.
    EXPECT_EQ(eval("local b = box(1, 0, 0, 0) return tostring(b:getConstraint(3)) .. ' ' .. b:getConstraintCount()"),
              "nil 0");
}

} // namespace
