// The scripts' xml module parsing a 1 MB document into tables (bytes per
// second is the figure to watch): many small elements with attributes,
// escaped text and numeric references, as configuration files have them.
#include "game/modules/LuaXml.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace {

std::string document()
{
    std::string xml = "<?xml version=\"1.0\"?><items>";
    for (int i = 0; xml.size() < (1u << 20); ++i)
        xml += "<item id=\"" + std::to_string(i) + "\" name=\"n&amp;" + std::to_string(i % 97) + "\"><d>text &lt;" +
               std::to_string(i) + "&gt; &#065;</d><e/></item>\n";
    return xml + "</items>";
}

void XmlModuleEval(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LuaXml_open(L);
    lua_settop(L, 0);
    const std::string xml = document();
    for (auto _ : state) {
        lua_getglobal(L, "xml");
        lua_getfield(L, -1, "eval");
        lua_pushlstring(L, xml.data(), xml.size());
        if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1))
            state.SkipWithError("the document did not parse");
        // The tables' collection is the script's cost, not the parser's.
        state.PauseTiming();
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
    lua_close(L);
}
BENCHMARK(XmlModuleEval)->Unit(benchmark::kMillisecond);

} // namespace
