// Scripts build a 3D particle system in code through the real Lua host:
// components by their type words, properties by their script keywords.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"
#include "tests/engine/3d/LuaScene3DFixture.h"

using namespace ge;

namespace {

// Builds particle systems from Lua and checks what scripts get back: counts, states, property
// values, refusals and errors. Most tests paste a common build chunk in front of a short body, so
// the body can use the locals it declares, while the collider and script file tests make their own
// objects. A refused property comes back as false, an unknown type word as nil, and a wrongly
// formed call as a string that starts with "error:". One test also captures standard output, to
// see what is logged beside the returned value.
class LuaParticle3DTest : public LuaScene3DFixture {};

// Joined in front of a body to form a single chunk, which is why system, emitter and gravity can
// stay local and still be seen there. Each eval builds a new system, so no row sees another's
// changes. The rate of 10 and the life of 5 s are what the expected particle counts rest on.
const char kBuild[] = R"(
    local system = ge.PUParticleSystem3D:create()
    local emitter = ge.PUEmitter:create("Point")
    emitter:setProperty("emission_rate", 10)
    emitter:setProperty("velocity", 0)
    emitter:setProperty("time_to_live", 5)
    system:addEmitter(emitter)
    local gravity = ge.PUAffector:create("Gravity")
    gravity:setProperty("gravity", 3)
    system:addAffector(gravity)
    system:setRender(ge.PUParticle3DQuadRender:create())
)";

// Half a second at 10 particles a second gives 5. After a stop, another half second neither adds
// particles nor removes the living ones, as they have 5 s to live, so the count stays 5 while the
// state reads 0. A paused system reads 2.
TEST_F(LuaParticle3DTest, CreateStartStopAndQuery)
{
    struct Case {
        const char* body;
        const char* result;
    };
    // Type words must match in case: 'gravity' gives nil although 'Gravity' is a kind. The
    // affector was never named, so the empty name finds it. A clone has the same number of
    // emitters, but they are different objects.
    const Case cases[] = {
        {"system:startParticleSystem() system:forceUpdate(0.5) return system:getAliveParticleCount()", "5"},
        {"system:startParticleSystem() system:forceUpdate(0.5) system:stopParticleSystem() "
         "system:forceUpdate(0.5) return system:getAliveParticleCount() .. ' ' .. system:getState()",
         "5 0"},
        {"system:startParticleSystem() system:pauseParticleSystem() return system:getState()", "2"},
        {"return emitter:getProperty('emission_rate') .. ' ' .. gravity:getProperty('gravity')", "10 3"},
        {"return tostring(emitter:setProperty('direction', {0, 0, 1})) .. ' ' .. emitter:getParticleDirection().z",
         "true 1"},
        {"return tostring(emitter:setProperty('no_such_keyword', 1)) .. ' ' .. "
         "tostring(emitter:setProperty('box_width', 1)) .. ' ' .. tostring(emitter:getProperty('nothing'))",
         "false false nil"},
        {"return tostring(ge.PUEmitter:create('Vertex')) .. ' ' .. tostring(ge.PUAffector:create('gravity'))",
         "nil nil"},
        {"local box = ge.PUEmitter:create('Box') box:setProperty('box_width', 4) return box:getWidth()", "4"},
        {"return #system:getEmitters() .. ' ' .. system:getAffector(''):getGravity()", "1 3"},
        {"local copy = system:clone() return #copy:getEmitters() .. ' ' .. tostring(copy:getEmitters()[1] ~= emitter)",
         "1 true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string(kBuild) + c.body), c.result) << c.body;
}

// The bodies leave out the value, pass nil as the object, pass three arguments where a name and a
// value are taken, and leave out the type word. Each has to raise an error, unlike an unknown
// keyword, which only returns false.
TEST_F(LuaParticle3DTest, MisuseIsALuaError)
{
    const char* bodies[] = {
        "return emitter:setProperty('velocity')",
        "return ge.PUEmitter.setProperty(nil, 'velocity', 1)",
        "return emitter:setProperty(1, 2, 3)",
        "return ge.PUEmitter:create()",
    };
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // text starts with "error:". The wording after the prefix is left open.
    for (const char* body : bodies)
        EXPECT_EQ(eval(std::string(kBuild) + body).rfind("error:", 0), 0u) << body;
}

// A name a component does not have is said once, naming the component and
// the name, and changes nothing. The names every emitter or affector takes
// are known to each kind, and a known name given a value of the wrong form
// is refused without a word.
TEST_F(LuaParticle3DTest, AMisspeltPropertyIsSaidOnceAndChangesNothing)
{
    // The line field is the whole text expected on standard output, newline included; an empty one
    // means the row must log nothing.
    struct Case {
        const char* body;
        const char* result;
        const char* line;
    };
    const Case cases[] = {
        {"return tostring(emitter:setProperty('emision_rate', 0)) .. ' ' .. emitter:getProperty('emission_rate')",
         "false 10", "PUEmitter:setProperty: emitter Point has no property 'emision_rate'; it is left as it was\n"},
        {"return tostring(gravity:setProperty('gravty', 0)) .. ' ' .. gravity:getProperty('gravity')", "false 3",
         "PUAffector:setProperty: affector Gravity has no property 'gravty'; it is left as it was\n"},
        {"return tostring(ge.PUParticle3DQuadRender:create():setProperty('texure_coords_rows', 2))", "false",
         "PURender:setProperty: renderer has no property 'texure_coords_rows'; it is left as it was\n"},
        {"return tostring(emitter:setProperty('emission_rate', 4)) .. ' ' .. "
         "tostring(emitter:setProperty('keep_local', true)) .. ' ' .. "
         "tostring(ge.PUEmitter:create('Box'):setProperty('box_width', 1)) .. ' ' .. "
         "tostring(gravity:setProperty('mass_affector', 2)) .. ' ' .. "
         "tostring(gravity:setProperty('enabled', true)) .. ' ' .. "
         "tostring(emitter:setProperty('direction', true))",
         "true true true true true false", ""},
    };
    // The record of lines already said outlives a single test, so it is cleared here. Otherwise a
    // line logged earlier in the same process would be held back and the captured text would be
    // empty.
    forgetLoggedOnce();
    for (const Case& c : cases) {
        // The body runs twice inside one capture. The returned values must be the same both times,
        // while the line may appear only once, so a message logged on every call would show up
        // doubled and fail the comparison. The captured text is taken before the next row starts a
        // new capture.
        testing::internal::CaptureStdout();
        EXPECT_EQ(eval(std::string(kBuild) + c.body), c.result) << c.body;
        EXPECT_EQ(eval(std::string(kBuild) + c.body), c.result) << c.body;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.body;
    }
}

// Colliders are set and read by their script keywords; words they do not
// take are refused and leave the setting as it was.
TEST_F(LuaParticle3DTest, CollidersByKeyword)
{
    struct Case {
        const char* body;
        const char* result;
    };
    // A plane normal of (0, 2, 0) reads back with length 2, so it is kept as given and not
    // normalised. The refused word 'none' leaves the default, bounce. The number 2 passed to
    // setCollisionType is the same setting as the word flow.
    const Case cases[] = {
        {"local c = ge.PUAffector:create('PlaneCollider') "
         "local ok = c:setProperty('plane_collider_normal', {0, 2, 0}) local n = c:getProperty('normal') "
         "return tostring(ok) .. ' ' .. n.x .. ' ' .. n.y .. ' ' .. n.z",
         "true 0 2 0"},
        {"local c = ge.PUAffector:create('BoxCollider') "
         "return tostring(c:setProperty('collision_type', 'none')) .. ' ' .. c:getProperty('collision_type') .. ' ' "
         ".. tostring(c:setProperty('collision_type', 'flow')) .. ' ' .. c:getProperty('collision_type')",
         "false bounce true flow"},
        {"local c = ge.PUAffector:create('SphereCollider') c:setProperty('inner_collision', true) "
         "c:setProperty('sphere_collider_radius', 7) c:setProperty('intersection', 'box') "
         "return tostring(c:getProperty('inner_collision')) .. ' ' .. c:getProperty('radius') .. ' ' .. "
         "c:getProperty('collision_intersection')",
         "true 7 box"},
        {"local c = ge.PUAffector:create('InterParticleCollider') "
         "return tostring(c:setProperty('friction', 1)) .. ' ' .. "
         "tostring(c:setProperty('ip_collision_response', 'angle_based_velocity')) .. ' ' .. "
         "c:getProperty('collision_response')",
         "false true angle_based_velocity"},
        {"return tostring(ge.PUAffector:create('Dummy01')) .. ' ' .. tostring(ge.PUAffector:create('Dummy02'))",
         "nil nil"},
        {"local c = ge.PUAffector:create('BoxCollider') c:setWidth(3) c:setCollisionType(2) "
         "return c:getProperty('box_collider_width') .. ' ' .. c:getProperty('collision_type')",
         "3 flow"},
        {"local c = ge.PUPlaneCollider:create() c:setNormal({x = 0, y = 0, z = 5}) c:setFriction(0.5) "
         "local copy = c:clone() return copy:getNormal().z .. ' ' .. copy:getFriction()",
         "5 0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.body), c.result) << c.body;
}

} // namespace

// A system loaded from a script file runs and stops from Lua; a file that is
// not there gives nil.
TEST_F(LuaParticle3DTest, CreateFromScriptFile)
{
    // Without GE_TEST_DATA the folder is relative, so the test then depends on the directory it is
    // started from.
    const char* data = std::getenv("GE_TEST_DATA");
    const std::string folder = std::string(data ? data : "tests/data") + "/particle3d";
    // Every eval that uses this prefix loads the system afresh from the script and its material,
    // so the start in one check does not carry over to another.
    const std::string load = "local system = ge.PUParticleSystem3D:create('" + folder + "/fire.pu', '" + folder +
                             "/materials/flare.material') ";
    EXPECT_EQ(eval(load + "return system:getName() .. ' ' .. system:getChildrenCount()"), "fire 1");
    // The particles are counted on the child, though only the parent is started and stopped, so
    // the start has to reach the children. The count is taken before the stop, and the state
    // afterwards is read from the parent.
    EXPECT_EQ(eval(load + "system:startParticleSystem() "
                          "local flames = system:getChildren()[1] "
                          "flames:forceUpdate(0.5) local alive = flames:getAliveParticleCount() "
                          "system:stopParticleSystem() "
                          "return tostring(alive > 0) .. ' ' .. system:getState()"),
              "true 0");
    EXPECT_EQ(eval("return tostring(ge.PUParticleSystem3D:create('" + folder + "/no-such.pu'))"), "nil");
}
