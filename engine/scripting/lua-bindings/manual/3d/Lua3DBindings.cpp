/*
 * Adds hand-written functions to the Lua classes of the 3D sprite and the model bundle. Sprite
 * functions work on the receiver directly, except the asynchronous load, which answers later
 * through a Lua callback. The bundle loaders share one path: loadRecord checks the call, has the
 * native loader fill a record, and a push function turns that record into nested Lua tables. The
 * pushRecord overloads do the nesting, calling each other by type for lists, maps, pointers and
 * plain values. Registration at the end hooks everything up, and it has to find the generated
 * blend setter already in place because the replacement calls it.
 */
#include "engine/scripting/lua-bindings/manual/3d/Lua3DBindings.h"

#include "engine/3d/Bundle3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

using ge::Sprite3D;

// ---------------------------------------------------------------- ge.Sprite3D

// Two numbers set the blend function; anything else goes to the generated
// setter (upvalue 1), which takes one blend-function table.
int sprite3DSetBlendFunc(lua_State* L)
{
    // The receiver in slot 1 is not counted: sprite:setBlendFunc(1, 0) has a top of 3, so argc is
    // 2.
    const int argc = lua_gettop(L) - 1;
    tolua_Error error; // tolua++ writes its report here whenever the test fails
    if (argc == 2 && tolua_isusertype(L, 1, "ge.Sprite3D", 0, &error)) {
        auto* sprite = ge::lua::self<Sprite3D>(L, "ge.Sprite3D", "lua_ge_3d_Sprite3D_setBlendFunc");
        std::uint32_t src = 0;
        std::uint32_t dst = 0;
        // A value that cannot be read leaves the blend function as it was, and the call returns
        // nothing.
        if (!ge::lua::read(L, 2, &src) || !ge::lua::read(L, 3, &dst))
            return 0;
        sprite->setBlendFunc({src, dst});
        // Cutting the stack to slot 1 drops the two numbers and leaves the sprite as the result,
        // so calls can be chained.
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    if (!lua_isfunction(L, -1))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Sprite3D_setBlendFunc");
    // The setter goes below the arguments, as lua_call expects. With a sprite and one table the
    // top is 3 after the push, so 2 arguments are passed, the receiver included.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    // The call consumed the function and its arguments, so whatever is on the stack now is the
    // setter's results, and all of them are passed on.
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
    // The nothrow form turns a failed allocation into nil for the script; otherwise a C++
    // exception would have to pass through Lua's C frames.
    auto* box = new (std::nothrow) ge::AABB(sprite->getAABB());
    if (!box) {
        lua_pushnil(L);
        return 1;
    }
    tolua_pushusertype(L, box, "ge.AABB");
    // Registering the userdata just pushed, now at the top, is what hands the box to Lua's
    // collector. Without it the copy would stay allocated after the script drops it.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// Takes a model path, an optional texture path and a callback, which comes last. The loaded
// sprite, or nil when there is none, goes to the callback and not to the caller.
int sprite3DCreateAsync(lua_State* L)
{
    // Arguments are counted from first, not from slot 1. With first at 2 and a top of 4, argc is
    // 3: model at 2, texture at 3, callback at first + argc - 1 = 4.
    const int first = ge::lua::firstArgument(L, "ge.Sprite3D");
    const int argc = lua_gettop(L) - first + 1;
    std::string model;
    std::string texture;
    // With two arguments only the model is read and texture stays empty. A path that cannot be
    // read ends in the same argument-count error as a wrong number of arguments.
    const bool read = (argc == 2 && ge::lua::read(L, first, &model)) ||
                      (argc == 3 && ge::lua::read(L, first, &model) && ge::lua::read(L, first + 1, &texture));
    if (!read)
        return ge::lua::wrongArgumentCount(L, "ge.Sprite3D:createAsync", argc, 3, ge::lua::kCountFormC);
    // Held by the load: the function goes when the load has answered or was
    // dropped (the director ended).
    const std::shared_ptr<ge::lua::LuaHandler> handler = ge::lua::handlerArgument(
        L, first + argc - 1, "lua_ge_3d_Sprite3D_createAsync", "ge.Sprite3D:createAsync", argc);
    // The lambda captures the shared handler by value, so the Lua function stays held for as long
    // as the loader keeps the lambda.
    Sprite3D::createAsync(
        model, texture,
        [handler](Sprite3D* sprite, void*) {
            // The stack is asked for when the load answers, not when it starts, because the
            // scripting side may be gone by then; in that case the answer is dropped.
            ge::LuaStack* stack = handler->stack();
            if (!stack)
                return;
            if (sprite)
                stack->pushObject(sprite, "ge.Sprite3D");
            else
                stack->pushNil();
            // The 1 is the number of arguments pushed just above. Both branches push exactly one
            // value, so the count holds for nil too.
            stack->executeFunctionByHandler(handler->handler(), 1);
        },
        nullptr);
    // Returns slot 1 of the call, not the sprite.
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

// Creation goes through createBundle to match the destroyBundle call in bundle3DCollect; the two
// must stay a pair.
int bundle3DNew(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.Bundle3D");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.Bundle3D:new", argc, 0);
    // The class's collector (set at registration) deletes it with the userdata.
    tolua_pushusertype(L, ge::Bundle3D::createBundle(), "ge.Bundle3D");
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// Needs no bundle object: the native function is static and takes the path of the model, so
// scripts call it on the class.
int bundle3DGetTrianglesList(lua_State* L)
{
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

// The record loaders hand their records to scripts as tables with the
// records' field names; lists are arrays from 1, bone indices stay as the
// file gives them (from 0).
void pushRecord(lua_State* L, const ge::ModelData& part);
// These overloads must be declared before the templates below. A template body finds only the
// functions in this unnamed namespace that were declared ahead of it, so a record declared later
// would fall to the general template and reach ge::lua::push.
void pushRecord(lua_State* L, const ge::NodeData& node);
void pushRecord(lua_State* L, const ge::TextureData& texture);
void pushRecord(lua_State* L, const ge::MaterialData& material);
void pushRecord(lua_State* L, const ge::Animation3DData::Vec3Key& key);
void pushRecord(lua_State* L, const ge::Animation3DData::QuatKey& key);

// The fallback for plain values. Overload resolution prefers the record functions and the pointer,
// list and map templates wherever they fit.
template <class T>
void pushRecord(lua_State* L, const T& value)
{
    ge::lua::push(L, value);
}

// Records a list keeps by pointer (nodes, model parts).
template <class T>
void pushRecord(lua_State* L, T* record)
{
    // The pointer is followed without a test, so lists of records must not hold null.
    pushRecord(L, *record);
}

// An empty list becomes an empty table, not nil, so scripts can loop over it without a check.
template <class T>
void pushRecord(lua_State* L, const std::vector<T>& list)
{
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int index = 0;
    for (const T& item : list) {
        pushRecord(L, item);
        // The index is raised before use, so the list {7, 9} becomes t[1] = 7 and t[2] = 9. The
        // call pops the item, which brings the list table back to the top.
        lua_rawseti(L, -2, ++index);
    }
}

// Keys are stored as they are, without the shift by one that lists get: key 0 stays key 0. This
// template follows the list one so that maps of lists resolve to it.
template <class K, class V>
void pushRecord(lua_State* L, const std::map<K, V>& map)
{
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& entry : map) {
        pushRecord(L, entry.first);
        pushRecord(L, entry.second);
        lua_rawset(L, -3);
    }
}

// Expects the table being filled on top of the stack and leaves it there: the value is pushed
// above it, then popped by lua_setfield. That balance lets the callers below write one field after
// another.
template <class T>
void setField(lua_State* L, const char* name, const T& value)
{
    pushRecord(L, value);
    lua_setfield(L, -2, name);
}

void pushRecord(lua_State* L, const ge::ModelData& part)
{
    // The 4 only reserves room for the named fields. Update it when fields are added, though a
    // wrong number costs speed, not correctness.
    lua_createtable(L, 0, 4);
    setField(L, "meshPartId", part.meshPartId);
    setField(L, "materialId", part.materialId);
    setField(L, "bones", part.bones);
    setField(L, "inverseBindPoses", part.inverseBindPoses);
}

void pushRecord(lua_State* L, const ge::NodeData& node)
{
    // Node trees nest (as deep as the loaders allow): room for this level.
    luaL_checkstack(L, 8, "model nodes nested too deeply");
    // While children are pushed, this table and the children list both stay on the stack, so each
    // nesting level holds two slots on top of what its innermost values need.
    lua_createtable(L, 0, 4);
    setField(L, "id", node.id);
    setField(L, "transform", node.transform);
    setField(L, "parts", node.parts);
    setField(L, "children", node.children);
}

void pushRecord(lua_State* L, const ge::TextureData& texture)
{
    lua_createtable(L, 0, 5);
    setField(L, "id", texture.id);
    setField(L, "filename", texture.filename);
    setField(L, "type", texture.type);
    setField(L, "wrapS", texture.wrapS);
    setField(L, "wrapT", texture.wrapT);
}

void pushRecord(lua_State* L, const ge::MaterialData& material)
{
    lua_createtable(L, 0, 2);
    setField(L, "id", material.id);
    setField(L, "textures", material.textures);
}

void pushRecord(lua_State* L, const ge::Animation3DData::Vec3Key& key)
{
    // Each key becomes {time = ..., key = ...}, with the value itself pushed through the general
    // template.
    lua_createtable(L, 0, 2);
    setField(L, "time", key.time);
    setField(L, "key", key.key);
}

void pushRecord(lua_State* L, const ge::Animation3DData::QuatKey& key)
{
    lua_createtable(L, 0, 2);
    setField(L, "time", key.time);
    setField(L, "key", key.key);
}

// Fills the table in the form loadRecord expects of its push argument: one new value left on top
// of the stack.
void pushSkin(lua_State* L, const ge::SkinData& skin)
{
    lua_createtable(L, 0, 7);
    setField(L, "skinBoneNames", skin.skinBoneNames);
    setField(L, "nodeBoneNames", skin.nodeBoneNames);
    setField(L, "inverseBindPoses", skin.inverseBindPoses);
    setField(L, "skinBoneTransforms", skin.skinBoneTransforms);
    setField(L, "nodeBoneTransforms", skin.nodeBoneTransforms);
    setField(L, "boneChildren", skin.boneChildren);
    setField(L, "rootBoneIndex", skin.rootBoneIndex);
}

void pushAnimation(lua_State* L, const ge::Animation3DData& animation)
{
    lua_createtable(L, 0, 4);
    setField(L, "translationKeys", animation.translationKeys);
    setField(L, "rotationKeys", animation.rotationKeys);
    setField(L, "scaleKeys", animation.scaleKeys);
    setField(L, "totalTime", animation.totalTime);
}

void pushNodes(lua_State* L, const ge::NodeDatas& nodes)
{
    lua_createtable(L, 0, 2);
    setField(L, "skeleton", nodes.skeleton);
    setField(L, "nodes", nodes.nodes);
}

void pushMaterials(lua_State* L, const ge::MaterialDatas& materials)
{
    // The list is wrapped in a table with one named field, so scripts read result.materials and
    // not the result itself as the list.
    lua_createtable(L, 0, 1);
    setField(L, "materials", materials.materials);
}

// bundle:<name>([id]): loads one record from the opened file and answers it as
// a table, or nil when the bundle has no such record (nothing loaded, wrong id).
template <class Record>
int loadRecord(lua_State* L, const char* name, int argc, bool (*load)(ge::Bundle3D&, const std::string&, Record&),
               void (*push)(lua_State*, const Record&))
{
    // The two spellings serve different messages: for "loadNodes" they are "ge.Bundle3D:loadNodes"
    // and "lua_ge_3d_Bundle3D_loadNodes".
    const std::string luaName = std::string("ge.Bundle3D:") + name;
    const std::string bindingName = std::string("lua_ge_3d_Bundle3D_") + name;
    auto* bundle = ge::lua::self<ge::Bundle3D>(L, "ge.Bundle3D", bindingName.c_str());
    const int given = lua_gettop(L) - 1;
    if (given != argc)
        return ge::lua::wrongArgumentCount(L, luaName.c_str(), given, argc);
    // Read only when the method takes an id; the loaders registered with argc 0 ignore this
    // parameter.
    std::string id;
    if (argc == 1 && !ge::lua::read(L, 2, &id))
        return ge::lua::invalidArguments(L, bindingName.c_str());
    // The record lives only for this call. The script gets tables copied from it, and a record
    // left half filled by a failed load is discarded.
    Record record;
    if (load(*bundle, id, record))
        push(L, record);
    else
        lua_pushnil(L);
    return 1;
}

int bundle3DLoadSkinData(lua_State* L)
{
    // The record type is spelled out because it cannot be deduced from a lambda. The lambda must
    // capture nothing, or it would not convert to the plain function pointer loadRecord takes.
    return loadRecord<ge::SkinData>(
        L, "loadSkinData", 1,
        [](ge::Bundle3D& bundle, const std::string& id, ge::SkinData& skin) { return bundle.loadSkinData(id, &skin); },
        pushSkin);
}

int bundle3DLoadAnimationData(lua_State* L)
{
    return loadRecord<ge::Animation3DData>(
        L, "loadAnimationData", 1,
        [](ge::Bundle3D& bundle, const std::string& id, ge::Animation3DData& animation) {
            return bundle.loadAnimationData(id, &animation);
        },
        pushAnimation);
}

int bundle3DLoadNodes(lua_State* L)
{
    return loadRecord<ge::NodeDatas>(
        L, "loadNodes", 0,
        [](ge::Bundle3D& bundle, const std::string&, ge::NodeDatas& nodes) { return bundle.loadNodes(nodes); },
        pushNodes);
}

int bundle3DLoadMaterials(lua_State* L)
{
    return loadRecord<ge::MaterialDatas>(
        L, "loadMaterials", 0,
        [](ge::Bundle3D& bundle, const std::string&, ge::MaterialDatas& materials) {
            return bundle.loadMaterials(materials);
        },
        pushMaterials);
}

} // namespace

// Returns 0 for a null state and 1 once the functions are in place.
int register_3d_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    // Wrapped, not stored: the setter being replaced becomes upvalue 1 of the new function, so it
    // must already be registered. The functions stored below call no predecessor.
    ge::lua::wrapMethod(L, "ge.Sprite3D", "setBlendFunc", sprite3DSetBlendFunc);
    ge::lua::store(L, "ge.Sprite3D", {{"getAABB", sprite3DGetAABB}, {"createAsync", sprite3DCreateAsync}});
    ge::lua::store(L, "ge.Bundle3D",
                   {{"getTrianglesList", bundle3DGetTrianglesList},
                    {"new", bundle3DNew},
                    {"loadSkinData", bundle3DLoadSkinData},
                    {"loadAnimationData", bundle3DLoadAnimationData},
                    {"loadNodes", bundle3DLoadNodes},
                    {"loadMaterials", bundle3DLoadMaterials}});
    // Bundles are released through destroyBundle, so the class needs this collector before a
    // script's first bundle is collected.
    toluafix_set_collector("ge.Bundle3D", bundle3DCollect);
    return 1;
}
