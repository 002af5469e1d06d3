/*
 * Adds hand-written Lua functions for the 3D sprite and the model bundle. A sprite's blend setter
 * is wrapped, so calls with two numbers are handled here and the rest pass to the setter it
 * replaced; its box is returned as a copy that Lua owns. Asynchronous loading keeps a handler
 * number for the Lua callback and calls it through the engine's Lua stack. Registration wraps
 * first, which needs the replaced setter to be in the class table, then stores the new functions
 * and sets the collector that destroys bundles.
 */
#include "engine/scripting/lua-bindings/manual/Lua3DBindings.h"

#include "engine/3d/Bundle3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/scripting/lua-bindings/manual/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <new>

namespace {

using ge::Sprite3D;

// ---------------------------------------------------------------- ge.Sprite3D

// Two numbers set the blend function; anything else goes to the generated
// setter (upvalue 1), which takes one blend-function table.
int sprite3DSetBlendFunc(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc == 2 && tolua_isusertype(L, 1, "ge.Sprite3D", 0, nullptr)) {
        auto* sprite = ge::lua::self<Sprite3D>(L, "ge.Sprite3D", "lua_ge_3d_Sprite3D_setBlendFunc");
        std::uint32_t src = 0;
        std::uint32_t dst = 0;
        // If either number cannot be read, the blend function stays as it was and nothing is
        // returned.
        if (!ge::lua::read(L, 2, &src) || !ge::lua::read(L, 3, &dst))
            return 0;
        sprite->setBlendFunc({src, dst});
        // Leaves the sprite as the only value and returns it, so calls can be chained.
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    if (!lua_isfunction(L, -1))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Sprite3D_setBlendFunc");
    // Moves the replaced setter below the arguments, the layout lua_call needs. The receiver is
    // among the arguments passed on.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    // Only the setter's results are left on the stack, so the top is their number.
    return lua_gettop(L);
}

// A copy of the sprite's box that Lua owns: scripts keep such values past the
// sprite, and nothing reads the sprite's cached box back from them.
int sprite3DGetAABB(lua_State* L)
{
    auto* sprite = ge::lua::self<Sprite3D>(L, "ge.Sprite3D", "lua_ge_3d_Sprite3D_getAABB");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.Sprite3D:getAABB", argc, 0);
    // A failed allocation gives null, which becomes nil below, and throws nothing through Lua.
    auto* box = new (std::nothrow) ge::AABB(sprite->getAABB());
    if (!box) {
        lua_pushnil(L);
        return 1;
    }
    tolua_pushusertype(L, box, "ge.AABB");
    // Hands the copy to Lua's collector; the sprite's own box is not affected when the copy goes.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int sprite3DCreateAsync(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.Sprite3D");
    // With first at 2 and a top of 3, argc is 2: the model at 2 and the callback at first + argc -
    // 1 = 3.
    const int argc = lua_gettop(L) - first + 1;
    std::string model;
    std::string texture;
    const bool read = (argc == 2 && ge::lua::read(L, first, &model)) ||
                      (argc == 3 && ge::lua::read(L, first, &model) && ge::lua::read(L, first + 1, &texture));
    if (!read)
        return ge::lua::wrongArgumentCount(L, "ge.Sprite3D:createAsync", argc, 3, ge::lua::kCountFormC);
    // The callback is kept as a number, not as a Lua value, since the stack slot holding it is
    // gone when the load answers.
    const int handler = ge::lua::functionArgument(L, first + argc - 1, "lua_ge_3d_Sprite3D_createAsync",
                                                  "ge.Sprite3D:createAsync", argc);
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    Sprite3D::createAsync(
        model, texture,
        [stack, handler](Sprite3D* sprite, void*) {
            // Without a stack or with handler 0 there is nothing to call, so the answer is
            // dropped.
            if (!stack || !handler)
                return;
            if (sprite)
                stack->pushObject(sprite, "ge.Sprite3D");
            else
                stack->pushNil();
            // One argument, matching the single value pushed in either branch.
            stack->executeFunctionByHandler(handler, 1);
        },
        nullptr);
    // Returns slot 1 of the call; the sprite goes to the callback.
    lua_settop(L, 1);
    return 1;
}

// ---------------------------------------------------------------- ge.Bundle3D

// A bundle is no reference-counted object: the one "new" makes is Lua's, and
// its collection destroys it.
void bundle3DCollect(void* bundle)
{
    ge::Bundle3D::destroyBundle(static_cast<ge::Bundle3D*>(bundle));
}

int bundle3DNew(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.Bundle3D");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.Bundle3D:new", argc, 0);
    // The class's collector (set at registration) deletes it with the userdata.
    tolua_pushusertype(L, ge::Bundle3D::createBundle(), "ge.Bundle3D");
    // Marks the bundle as Lua's, so that bundle3DCollect runs when it is collected.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int bundle3DGetTrianglesList(lua_State* L)
{
    // Works without a bundle object, as the native function is static and needs only the path.
    const int first = ge::lua::firstArgument(L, "ge.Bundle3D");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.Bundle3D:getTrianglesList", argc, 1);
    std::string path;
    if (!ge::lua::read(L, first, &path))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Bundle3D_getTrianglesList");
    push_vec3_vector_to_lua(L, ge::Bundle3D::getTrianglesList(path));
    return 1;
}

// Replaces a method of a registered class with a closure over the one it replaces.
void wrapMethod(lua_State* L, const char* className, const char* name, lua_CFunction function)
{
    // Class tables are kept in the registry under their names. If this one is missing, nothing is
    // changed.
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        // The name is pushed twice: the lookup uses up one copy, and the other stays as the key
        // for lua_rawset. The stack then goes from table, name, old method to table, name,
        // closure, and finally to the table alone.
        lua_pushstring(L, name);
        // A raw read sees only the class's own methods. An inherited or missing one gives nil as
        // the upvalue, which is why sprite3DSetBlendFunc tests it before calling.
        lua_rawget(L, -3);
        lua_pushcclosure(L, function, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace

int register_3d_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    // Has to run after the class received its setter, because the closure captures whatever is
    // there at this moment.
    wrapMethod(L, "ge.Sprite3D", "setBlendFunc", sprite3DSetBlendFunc);
    ge::lua::store(L, "ge.Sprite3D", {{"getAABB", sprite3DGetAABB}, {"createAsync", sprite3DCreateAsync}});
    ge::lua::store(L, "ge.Bundle3D", {{"getTrianglesList", bundle3DGetTrianglesList}, {"new", bundle3DNew}});
    toluafix_set_collector("ge.Bundle3D", bundle3DCollect);
    return 1;
}
