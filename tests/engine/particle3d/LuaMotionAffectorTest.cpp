// Scripts reach the motion affectors by their type words and keywords
// through the real Lua host.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"
#include "tests/engine/3d/LuaScene3DFixture.h"

using namespace ge;

namespace {

// Runs small Lua chunks against the particle affectors that move or turn particles, and compares
// the string each chunk returns with a fixed text. The first test takes one affector at a time and
// looks at its keywords, defaults, class name and setters, with no system around it. The second
// puts the whole set into one running system and counts the live particles. The fixture supplies
// eval, so the chunks carry all the setup and the C++ side only compares text.
class LuaMotionAffectorTest : public LuaScene3DFixture {};

} // namespace

// Each row is a chunk of its own that makes its own affectors, so the rows share no Lua locals and
// their order does not matter. Many rows set a value under one spelling and read it under the
// other, such as drift and line_aff_drift, which shows that both reach the same setting. Results
// that are booleans or nil go through tostring, because Lua cannot join them to a string.
TEST_F(LuaMotionAffectorTest, KeywordsFromScripts)
{
    struct Case {
        const char* body;
        const char* result;
    };
    // The rows also fix some defaults: use_own_rotation is false, use_direction is true,
    // min_distance is 10 and velocity_matching_radius is 100. In the PURandomiser row,
    // setTimeStep(0.5) makes getTimeSinceLastUpdate give 0.5 as well.
    const Case cases[] = {
        // Path points only go in: each call appends one.
        {"local a = ge.PUAffector:create('PathFollower') "
         "return tostring(a:setProperty('path_follower_point', {1, 2, 3})) .. ' ' .. "
         "tostring(a:setProperty('path_follower_point', 5)) .. ' ' .. tostring(a:getProperty('path_follower_point'))",
         "true false nil"},
        {"local a = ge.PUAffector:create('Line') a:setProperty('line_aff_end', {0, 2, 0}) "
         "a:setProperty('drift', 0.5) return a:getProperty('end').y .. ' ' .. a:getProperty('line_aff_drift')",
         "2 0.5"},
        // A word is not a flag.
        {"local a = ge.PUAffector:create('Align') return tostring(a:setProperty('resize', 'yes')) .. ' ' .. "
         "tostring(a:setProperty('align_aff_resize', true)) .. ' ' .. tostring(a:getProperty('resize'))",
         "false true true"},
        {"local a = ge.PUAffector:create('GeometryRotator') a:setProperty('rotation_speed', 4) "
         "return a:getProperty('geom_rot_rotation_speed') .. ' ' .. tostring(a:getProperty('use_own_rotation'))",
         "4 false"},
        {"local a = ge.PUAffector:create('Randomiser') a:setProperty('rand_aff_time_step', 0.25) "
         "return a:getProperty('time_step') .. ' ' .. tostring(a:getProperty('use_direction'))",
         "0.25 true"},
        {"return ge.PUAffector:create('ParticleFollower'):getProperty('min_distance') .. ' ' .. "
         "ge.PUAffector:create('VelocityMatching'):getProperty('velocity_matching_radius') .. ' ' .. "
         "tostring(ge.PUAffector:create('FlockCentering'):setProperty('radius', 1))",
         "10 100 false"},
        // Each kind comes out as its own class with its own setters.
        {"local a = ge.PUAffector:create('Line') a:setDrift(0.25) a:setTimeStep(0.5) "
         "return tolua.type(a) .. ' ' .. a:getDrift() .. ' ' .. a:getTimeStep()",
         "ge.PULineAffector 0.25 0.5"},
        {"local a = ge.PURandomiser:create() a:setTimeStep(0.5) a:setRandomDirection(false) "
         "return a:getTimeSinceLastUpdate() .. ' ' .. tostring(a:isRandomDirection()) .. ' ' .. "
         "tolua.type(a:clone())",
         "0.5 false ge.PURandomiser"},
        {"local a = ge.PUAffector:create('CollisionAvoidance') a:setRadius(3) "
         "return tolua.type(a) .. ' ' .. a:getRadius()",
         "ge.PUCollisionAvoidanceAffector 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.body), c.result) << c.body;
}

// The path follower is given two points, so it has a segment to follow; the other kinds run on
// their defaults.
TEST_F(LuaMotionAffectorTest, SystemWithEveryMotionKindRuns)
{
    // Ten updates of 0.05 s make 0.5 s, and at 20 particles a second that emits 10. They live 2 s,
    // so none expires before the count is read.
    EXPECT_EQ(eval(R"(
        local system = ge.PUParticleSystem3D:create()
        local emitter = ge.PUEmitter:create("Point")
        emitter:setProperty("emission_rate", 20)
        emitter:setProperty("time_to_live", 2)
        system:addEmitter(emitter)
        for _, kind in ipairs({"Randomiser", "GeometryRotator", "Line", "Align", "ParticleFollower",
                               "PathFollower", "FlockCentering", "VelocityMatching", "CollisionAvoidance"}) do
            local affector = ge.PUAffector:create(kind)
            if kind == "PathFollower" then
                affector:setProperty("path_follower_point", {0, 0, 0})
                affector:setProperty("path_follower_point", {5, 0, 0})
            end
            system:addAffector(affector)
        end
        system:startParticleSystem()
        for _ = 1, 10 do system:forceUpdate(0.05) end
        return system:getAliveParticleCount()
    )"),
              "10");
}
