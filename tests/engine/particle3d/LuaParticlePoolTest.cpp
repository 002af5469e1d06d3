// Scripts read the live particles of a 3D particle system through its pool;
// the pool holds its system, so a system that is gone is a Lua error.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"
#include "tests/engine/3d/LuaScene3DFixture.h"

using namespace ge;

namespace {

class LuaParticlePoolTest : public LuaScene3DFixture {};

// Ten particles a second straight up at 2 units a second, living 5 seconds.
const char kSystem[] = R"(
    local system = ge.PUParticleSystem3D:create()
    local emitter = ge.PUEmitter:create("Point")
    emitter:setProperty("emission_rate", 10)
    emitter:setProperty("velocity", 2)
    emitter:setProperty("angle", 0)
    emitter:setProperty("time_to_live", 5)
    emitter:setProperty("all_particle_dimensions", 3)
    system:addEmitter(emitter)
    system:setRender(ge.PUParticle3DQuadRender:create())
    local pool = system:getParticlePool()
)";

TEST_F(LuaParticlePoolTest, LiveParticlesAsTables)
{
    struct Case {
        const char* body;
        const char* result;
    };
    const Case cases[] = {
        {"return #pool:getActiveDataList()", "0"},
        {"system:startParticleSystem() system:forceUpdate(0.5) return #pool:getActiveDataList()", "5"},
        {"system:startParticleSystem() system:forceUpdate(0.5) local p = pool:getActiveDataList()[1] "
         "return p.width .. ' ' .. p.height .. ' ' .. p.color.a .. ' ' .. p.timeToLive .. ' ' .. p.totalTimeToLive",
         "3 3 1 4.5 5"}, // the first particle has lived the half second
        // The copies do not follow the particles: a second call sees them moved.
        {"system:startParticleSystem() system:forceUpdate(0.5) local before = pool:getActiveDataList()[1] "
         "system:forceUpdate(0.5) local after = pool:getActiveDataList()[1] "
         "return string.format('%.1f %.1f', after.position.y - before.position.y, after.direction.y)",
         "1.0 2.0"},
        {"return tostring(getmetatable(pool) == ge.ParticlePool) .. ' ' .. tostring(pool.system == system)",
         "true true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string(kSystem) + c.body), c.result) << c.body;
}

TEST_F(LuaParticlePoolTest, MisuseIsALuaError)
{
    const char* bodies[] = {
        "return system:getParticlePool(1)",
        "return ge.ParticleSystem3D.getParticlePool(nil)",
        "return pool:getActiveDataList(1)",
        "return ge.ParticlePool.getActiveDataList({})",
        "return ge.ParticlePool.getActiveDataList(nil)",
        "return ge.ParticlePool.getActiveDataList(setmetatable({system = 1}, ge.ParticlePool))",
    };
    for (const char* body : bodies)
        EXPECT_EQ(eval(std::string(kSystem) + body).rfind("error:", 0), 0u) << body;
}

// Nothing holds the system past the frame: its pool then answers with an error.
TEST_F(LuaParticlePoolTest, PoolOfASystemThatIsGone)
{
    ASSERT_EQ(eval(std::string(kSystem) + "keptPool = pool return 'kept'"), "kept");
    PoolManager::getInstance()->getCurrentPool()->clear();
    const std::string result = eval("return #keptPool:getActiveDataList()");
    EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
}

} // namespace
