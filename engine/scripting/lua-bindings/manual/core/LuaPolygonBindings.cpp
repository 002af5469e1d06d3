/*
 * Builds sprites from polygon meshes for scripts and lets them edit a mesh description. A script
 * gets an info from generatePolygon, may change its rect and filename through the getter and
 * setter pairs, then passes it to the sprite functions, which read it through infoAt. The info is
 * a heap object owned by Lua and is freed by infoCollect. Registration writes into class tables
 * found in the Lua registry, so those classes must exist beforehand; an absent one is skipped
 * silently.
 */
#include "engine/scripting/lua-bindings/manual/core/LuaPolygonBindings.h"

#include "engine/scene/AutoPolygon.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"

#include <lua.hpp>
#include <tolua++.h>

#include <new>

namespace {

const char kInfo[] = "ge.PolygonInfo";

// Slot 1 holds self or the class table of a colon call, so argument n sits at stack index n + 1:
// ge.Sprite:create("a.png", rect) has a top of 3 and gives 2.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// A polygon info at the index; null for nil or any other value.
ge::PolygonInfo* infoAt(lua_State* L, int index)
{
    ge::PolygonInfo* info = nullptr;
    return ge::lua::readObject(L, index, &info, kInfo) ? info : nullptr;
}

// The overload is picked by argument count, then by type. With a name and a bad rect the error
// names the argument; the other mismatches fall to the count error at the end.
int spriteCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    const ge::lua::LoadWatch watch; // a named image is a load
    ge::Sprite* sprite = nullptr;
    std::string name;
    ge::Rect rect;
    if (argc == 0) {
        sprite = ge::Sprite::create();
    } else if (argc == 1 && lua_to_std_string(L, 2, &name)) {
        sprite = ge::Sprite::create(name);
    } else if (argc == 1 && infoAt(L, 2)) {
        sprite = ge::Sprite::create(*infoAt(L, 2));
    } else if (argc == 2 && lua_to_std_string(L, 2, &name)) {
        if (!lua_to_rect(L, 3, &rect))
            return ge::lua::argumentError(L, "lua_ge_Sprite_create", "ge.Sprite:create", 2, 3, "Rect");
        sprite = ge::Sprite::create(name, rect);
    } else {
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", "ge.Sprite:create", argc, 2);
    }
    watch.raiseIfCut(L);
    push_object_to_lua(L, "ge.Sprite", sprite);
    return 1;
}

// initWithPolygon and setPolygonInfo: self and one info (nil is refused:
// the sprite needs a mesh to copy).
template <class Apply>
int withInfo(lua_State* L, const char* luaName, const char* binding, Apply apply)
{
    // Self, count and info are checked in this order, and a failure leaves before apply runs, so
    // apply gets a real info. Its return value is the number of Lua results it pushed.
    auto* sprite = ge::lua::self<ge::Sprite>(L, "ge.Sprite", binding);
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, luaName, argc, 1);
    ge::PolygonInfo* info = infoAt(L, 2);
    if (!info)
        return ge::lua::invalidArguments(L, binding);
    return apply(sprite, *info);
}

int spriteInitWithPolygon(lua_State* L)
{
    return withInfo(L, "ge.Sprite:initWithPolygon", "lua_ge_Sprite_initWithPolygon",
                    [L](ge::Sprite* sprite, const ge::PolygonInfo& info) {
                        lua_pushboolean(L, sprite->initWithPolygon(info));
                        return 1;
                    });
}

int spriteSetPolygonInfo(lua_State* L)
{
    return withInfo(L, "ge.Sprite:setPolygonInfo", "lua_ge_Sprite_setPolygonInfo",
                    [L](ge::Sprite* sprite, const ge::PolygonInfo& info) {
                        sprite->setPolygonInfo(info);
                        // Cuts the stack back to self, so the sprite is returned and calls can be
                        // chained.
                        lua_settop(L, 1);
                        return 1;
                    });
}

int generatePolygon(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 1 || argc > 4)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                          "ge.AutoPolygon:generatePolygon", argc, 1);
    std::string file;
    // Defaults for arguments left out: with a file and a rect argc is 2, so epsilon stays 2.0 and
    // threshold 0.05.
    ge::Rect rect = ge::Rect::ZERO;
    double epsilon = 2.0, threshold = 0.05;
    // An optional argument is converted only when the count says it is present; one of the wrong
    // type raises instead of falling back to its default.
    if (!lua_to_std_string(L, 2, &file) || (argc >= 2 && !lua_to_rect(L, 3, &rect)) ||
        (argc >= 3 && !lua_to_number(L, 4, &epsilon)) || (argc >= 4 && !lua_to_number(L, 5, &threshold)))
        return ge::lua::invalidArguments(L, "lua_ge_AutoPolygon_generatePolygon");
    auto* info = new (std::nothrow) ge::PolygonInfo(
        ge::AutoPolygon::generatePolygon(file, rect, static_cast<float>(epsilon), static_cast<float>(threshold)));
    if (!info) {
        lua_pushnil(L);
        return 1;
    }
    // Lua owns it: the class's collector deletes it.
    push_object_to_lua(L, kInfo, info);
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

void infoCollect(void* info)
{
    delete static_cast<ge::PolygonInfo*>(info);
}

ge::PolygonInfo* infoSelf(lua_State* L)
{
    return static_cast<ge::PolygonInfo*>(tolua_tousertype(L, 1, nullptr));
}

int infoGetRect(lua_State* L)
{
    ge::PolygonInfo* info = infoSelf(L);
    if (!info)
        return luaL_error(L, "invalid 'self' in accessing variable 'rect'");
    push_rect_to_lua(L, info->rect);
    return 1;
}

// The new value is in slot 2. A bad self or value leaves the rect as it was and raises nothing,
// unlike the getter.
int infoSetRect(lua_State* L)
{
    ge::PolygonInfo* info = infoSelf(L);
    ge::Rect rect;
    if (info && lua_gettop(L) == 2 && lua_to_rect(L, 2, &rect))
        info->rect = rect;
    return 0;
}

int infoGetFilename(lua_State* L)
{
    ge::PolygonInfo* info = infoSelf(L);
    if (!info)
        return luaL_error(L, "invalid 'self' in accessing variable 'filename'");
    lua_pushlstring(L, info->filename.data(), info->filename.size());
    return 1;
}

int infoSetFilename(lua_State* L)
{
    ge::PolygonInfo* info = infoSelf(L);
    std::string name;
    if (info && lua_gettop(L) == 2 && lua_to_std_string(L, 2, &name))
        info->filename = name;
    return 0;
}

// Runs with the class table on top, or not at all when the class is absent.
template <class Fill>
void inClass(lua_State* L, const char* className, Fill fill)
{
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        fill();
    // Also removes the nil of an absent class, so the stack ends as it began, provided fill leaves
    // the class table on top.
    lua_pop(L, 1);
}

void put(lua_State* L, const char* name, lua_CFunction function)
{
    lua_pushstring(L, name);
    lua_pushcfunction(L, function);
    // Name and function lie above the table, hence -3; an entry of the same name is replaced.
    lua_rawset(L, -3);
}

} // namespace

void register_polygon_bindings(lua_State* L)
{
    inClass(L, "ge.Sprite", [L] {
        put(L, "create", spriteCreate);
        put(L, "initWithPolygon", spriteInitWithPolygon);
        put(L, "setPolygonInfo", spriteSetPolygonInfo);
    });
    inClass(L, "ge.AutoPolygon", [L] { put(L, "generatePolygon", generatePolygon); });
    toluafix_set_collector(kInfo, infoCollect);
    inClass(L, kInfo, [L] {
        tolua_variable(L, "rect", infoGetRect, infoSetRect);
        tolua_variable(L, "filename", infoGetFilename, infoSetFilename);
    });
}
