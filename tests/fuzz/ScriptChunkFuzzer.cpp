// Feeds arbitrary script files to the chunk decoder (sign test, decryption)
// and loads what comes out as Lua source: nothing may read outside the
// buffers or leak, whatever the bytes say.
#include "engine/scripting/lua-bindings/manual/host/ScriptChunk.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
const std::string kKey = "gE2k6s";
const std::string kSign = "GESCRIPT01";

lua_State* state()
{
    static lua_State* L = luaL_newstate();
    return L;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The first byte decides whether the input is given the sign, so both
    // roads are reached without the fuzzer having to guess it.
    std::string chunk;
    if (size > 0 && (data[0] & 1))
        chunk = kSign;
    chunk.append(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    std::string plain;
    const ge::ScriptChunkStatus status = ge::decodeScriptChunk(chunk.data(), chunk.size(), kKey, kSign, &plain);
    if (status == ge::ScriptChunkStatus::Corrupt)
        return 0;
    const std::string& text = status == ge::ScriptChunkStatus::Plain ? chunk : plain;
    lua_State* L = state();
    // Source only: compiled chunks are trusted build output, not fuzz input.
    luaL_loadbufferx(L, text.data(), text.size(), "fuzz", "t");
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
