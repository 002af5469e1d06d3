// Feeds arbitrary text to the scripts' xml module (eval) in a bare Lua state,
// then escapes the same bytes; a Lua error is an answer, a crash is not.
#include "FuzzSupport.h"

#include "game/modules/LuaXml.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace {

lua_State* s_state = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("xml_module", {{"doc", "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><a x=\"1\" y='&lt;&#065;'>hi<b/>"
                                       "<![CDATA[<raw>]]>&amp;lt;&#999;</c>tail</a>after"},
                               {"open", "<a><b k=\"v>/\" j= <!-- <![CDATA[ &#12"}});
    s_state = luaL_newstate();
    luaL_openlibs(s_state);
    LuaXml_open(s_state);
    lua_settop(s_state, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    for (const char* function : {"eval", "encode"}) {
        lua_getglobal(s_state, "xml");
        lua_getfield(s_state, -1, function);
        lua_pushlstring(s_state, reinterpret_cast<const char*>(data), size);
        lua_pcall(s_state, 1, 0, 0);
        lua_settop(s_state, 0);
    }
    lua_gc(s_state, LUA_GCSTEP, 0);
    return 0;
}
