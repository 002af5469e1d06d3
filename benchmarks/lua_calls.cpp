// A Lua -> engine call (node:setPosition(x, y) through the generated binding,
// with its type test and argument reads) beside a bare LuaJIT -> C function
// call measured the same way, both run as a Lua loop of 100,000 calls.
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

constexpr int kCallsPerRun = 100000;

int bareCall(lua_State* L)
{
    benchmark::DoNotOptimize(lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 0;
}

lua_State* prepare()
{
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    static bool ready = false;
    if (!ready) {
        ready = true;
        lua_pushcfunction(L, bareCall);
        lua_setglobal(L, "bare_call");
        ge::Node* node = ge::Node::create();
        node->retain();
        push_object_to_lua(L, "ge.Node", node);
        lua_setglobal(L, "node");
        stack->executeString(R"(
            function run_engine(n) local node = node for i = 1, n do node:setPosition(i, 2) end end
            function run_engine_cached(n)
              local node, setPosition = node, ge.Node.setPosition
              for i = 1, n do setPosition(node, i, 2) end
            end
            function run_bare(n) local f = bare_call for i = 1, n do f(i, 2) end end)");
    }
    return L;
}

void runLoop(benchmark::State& state, const char* function)
{
    lua_State* L = prepare();
    for (auto _ : state) {
        lua_getglobal(L, function);
        lua_pushinteger(L, kCallsPerRun);
        lua_call(L, 1, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_LuaToEngine_NodeSetPosition(benchmark::State& state)
{
    runLoop(state, "run_engine");
}
BENCHMARK(BM_LuaToEngine_NodeSetPosition);

// The method looked up once: no metatable walk per call.
void BM_LuaToEngine_CachedMethod(benchmark::State& state)
{
    runLoop(state, "run_engine_cached");
}
BENCHMARK(BM_LuaToEngine_CachedMethod);

void BM_LuaToBareCFunction(benchmark::State& state)
{
    runLoop(state, "run_bare");
}
BENCHMARK(BM_LuaToBareCFunction);

} // namespace
