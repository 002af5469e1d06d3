// Hand-written studio bindings: the timeline's frame-event listener, the
// armature loader's progress and the armature player's movement and frame
// listeners (Lua functions), the bone's movement flag, and the
// animation-info record, which scripts see as a table.
#include "engine/scripting/lua-bindings/manual/LuaStudioBindings.h"

#include "engine/editor-support/studio/ActionTimeline.h"
#include "engine/editor-support/studio/Armature.h"
#include "engine/editor-support/studio/ArmatureAnimation.h"
#include "engine/editor-support/studio/ArmatureDataManager.h"
#include "engine/editor-support/studio/Bone.h"
#include "engine/editor-support/studio/TimelineFrames.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/LuaCustomGUIReader.h"
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/LuaStudioLoaderBindings.h"
#include "engine/scripting/lua-bindings/manual/LuaStudioSceneBindings.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>

namespace ge::lua {

// Fills the record from a Lua table. It returns false and leaves the record untouched when the
// slot holds no table or a pointer is null. Past that check it succeeds whatever the fields hold,
// because each missing or unusable field gets a default, so true does not mean that all keys were
// present.
bool read(lua_State* L, int lo, studio::timeline::AnimationInfo* out)
{
    if (!L || !out || !lua_istable(L, lo))
        return false;
    // A relative index would slide with each value pushed below, so it is made absolute first.
    // With 3 values on the stack, -1 becomes 3 + -1 + 1 = 3 and keeps naming the table.
    if (lo < 0)
        lo = lua_gettop(L) + lo + 1;
    lua_getfield(L, lo, "name");
    // The type is tested first because lua_tostring gives null for other types, and a std::string
    // must not be assigned null. A number is turned into text in its stack slot, which holds only
    // the pushed copy, so the caller's table keeps its number.
    out->name = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    // Pairs each key with the field it fills, so both indices take the same path through the loop.
    const std::pair<const char*, int*> indices[] = {{"startIndex", &out->startIndex}, {"endIndex", &out->endIndex}};
    for (const auto& [key, field] : indices) {
        lua_getfield(L, lo, key);
        // Numbers and numeric strings alike; anything else is 0.
        *field = ge::lua::integerAt(L, -1);
        // Each round removes the value it pushed, so the stack height on return is the same as on
        // entry.
        lua_pop(L, 1);
    }
    return true;
}

// The reverse of read, with the same three keys: a key renamed in one must be renamed in the
// other. One new table is left on top of the stack; with a null state nothing is pushed.
void push(lua_State* L, const studio::timeline::AnimationInfo& value)
{
    if (!L)
        return;
    lua_newtable(L);
    lua_pushstring(L, value.name.c_str());
    // lua_setfield takes the value off the top, so the table is at -2 each time and ends up on top
    // again.
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, value.startIndex);
    lua_setfield(L, -2, "startIndex");
    lua_pushnumber(L, value.endIndex);
    lua_setfield(L, -2, "endIndex");
}

} // namespace ge::lua

namespace {

using ge::studio::timeline::ActionTimeline;
using ge::studio::timeline::Frame;

// Takes one Lua function and sets a native callback that calls it with the frame. Nil is not
// treated as a removal here, unlike in the armature player's setters.
int actionTimelineSetFrameEventCallFunc(lua_State* L)
{
    auto* action = ge::lua::self<ActionTimeline>(L, "ges.ActionTimeline", "setFrameEventCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return luaL_error(L,
                          "'setFrameEventCallFunc' function of ActionTimeline has wrong number of arguments: %d, "
                          "was expecting %d\n",
                          argc, 1);
    // The function is at stack index 2 because the object itself is at 1; the last argument is its
    // number as the script counts it, 1.
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_ActionTimeline_setFrameEventCallFunc",
                                                  "ges.ActionTimeline:setFrameEventCallFunc", 1);
    // The closure keeps only the integer id, not the Lua state. The stack is asked from the engine
    // each time a frame event arrives.
    action->setFrameEventCallFunc([handler](Frame* frame) {
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        push_object_to_lua(stack->getLuaState(), "ges.Frame", frame);
        // The count must equal the number of values pushed just before, here the frame alone. The
        // script's result is dropped.
        stack->executeFunctionByHandler(handler, 1);
    });
    return 0;
}

// (config file, function) or (image, plist, config file, function); the
// function is told the loading progress once, when the file has arrived.
int armatureDataManagerAddArmatureFileInfoAsync(lua_State* L)
{
    auto* manager =
        ge::lua::self<ge::studio::ArmatureDataManager>(L, "ges.ArmatureDataManager", "addArmatureFileInfoAsync");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2 && argc != 4)
        return luaL_error(L,
                          "'addArmatureFileInfoAsync' function of ArmatureDataManager has wrong number of "
                          "arguments: %d, was expecting %d\n",
                          argc, 2);
    // Checks the arguments before the function: index 2 alone for two arguments, indices 2 to 4
    // for four. The test is for the exact string type, so a number is refused although Lua could
    // convert it.
    for (int i = 2; i <= argc; ++i)
        if (lua_type(L, i) != LUA_TSTRING)
            return ge::lua::invalidArguments(L, "lua_ge_ArmatureDataManager_addArmatureFileInfoAsync");
    // The function comes last, at index argc + 1: 3 in the short form, 5 in the long one. It is
    // taken after the string checks, so a call refused by them has not yet taken a handler id.
    const int handler = ge::lua::functionArgument(L, argc + 1, "lua_ge_ArmatureDataManager_addArmatureFileInfoAsync",
                                                  "ges.ArmatureDataManager:addArmatureFileInfoAsync", argc);
    auto progress = [handler](float value) {
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        stack->pushFloat(value);
        stack->executeFunctionByHandler(handler, 1);
        // Given back only after the call, since the id must still name the function while it runs.
        // From then on the id is spent, so this closure serves for one report.
        toluafix_remove_function_by_refid(stack->getLuaState(), handler);
    };
    // Both forms hand over the same closure and differ only in the paths that go before it.
    if (argc == 2)
        manager->addArmatureFileInfoAsync(lua_tostring(L, 2), progress);
    else
        manager->addArmatureFileInfoAsync(lua_tostring(L, 2), lua_tostring(L, 3), lua_tostring(L, 4), progress);
    return 0;
}

using ge::studio::Armature;
using ge::studio::ArmatureAnimation;
using ge::studio::Bone;
using ge::studio::MovementEventType;

// The listener holds the Lua function until the player drops the listener
// (replaced, or the player ends); nil removes it, another value raises.
std::shared_ptr<ge::lua::LuaHandler> listenerAt(lua_State* L, const char* luaName)
{
    // Index 2 surely exists here, as both callers have checked for exactly one argument. The null
    // returned for nil is what they take as the order to remove the listener.
    if (lua_isnil(L, 2))
        return nullptr;
    // Shared ownership lets the closure, and any copy std::function makes of it, hold one and the
    // same handler; the last copy to go lets it go.
    auto handler = ge::lua::handlerAt(L, 2);
    if (!handler)
        ge::lua::argumentError(L, luaName, luaName, 1, 2, "function or nil");
    return handler;
}

// Sets or removes the movement listener. The script's function receives the armature, the event
// type as an integer and the movement's name, in that order.
int armatureAnimationSetMovementEventCallFunc(lua_State* L)
{
    auto* animation = ge::lua::self<ArmatureAnimation>(L, "ges.ArmatureAnimation", "setMovementEventCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return luaL_error(L,
                          "'setMovementEventCallFunc' function of ArmatureAnimation has wrong number of arguments: "
                          "%d, was expecting %d\n",
                          argc, 1);
    const auto handler = listenerAt(L, "ges.ArmatureAnimation:setMovementEventCallFunc");
    if (!handler) {
        // An empty callback replaces the earlier closure, and with it goes that closure's share in
        // the old Lua function.
        animation->setMovementEventCallFunc(nullptr);
        return 0;
    }
    animation->setMovementEventCallFunc(
        [handler](Armature* armature, MovementEventType type, const std::string& movementID) {
            // The stack comes from the handler itself here, not from the engine's singleton as in
            // the timeline and loader callbacks.
            ge::LuaStack* stack = handler->stack();
            push_object_to_lua(stack->getLuaState(), "ges.Armature", armature);
            stack->pushInt(type);
            stack->pushString(movementID.c_str(), static_cast<int>(movementID.size()));
            // Three values were pushed, so the count is 3; add or drop an argument and this number
            // has to follow. The call empties the stack afterwards.
            stack->executeFunctionByHandler(handler->handler(), 3);
        });
    return 0;
}

// Built like the movement setter, but the function receives four values: the bone, the event name,
// the origin frame index and the current frame index.
int armatureAnimationSetFrameEventCallFunc(lua_State* L)
{
    auto* animation = ge::lua::self<ArmatureAnimation>(L, "ges.ArmatureAnimation", "setFrameEventCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return luaL_error(L,
                          "'setFrameEventCallFunc' function of ArmatureAnimation has wrong number of arguments: %d, "
                          "was expecting %d\n",
                          argc, 1);
    const auto handler = listenerAt(L, "ges.ArmatureAnimation:setFrameEventCallFunc");
    if (!handler) {
        animation->setFrameEventCallFunc(nullptr);
        return 0;
    }
    animation->setFrameEventCallFunc(
        [handler](Bone* bone, const std::string& eventName, int originFrameIndex, int currentFrameIndex) {
            ge::LuaStack* stack = handler->stack();
            push_object_to_lua(stack->getLuaState(), "ges.Bone", bone);
            stack->pushString(eventName.c_str(), static_cast<int>(eventName.size()));
            stack->pushInt(originFrameIndex);
            stack->pushInt(currentFrameIndex);
            // The push order above is the parameter order scripts see, so changing it would break
            // existing listeners.
            stack->executeFunctionByHandler(handler->handler(), 4);
        });
    return 0;
}

// Any value is taken as a truth; none is false.
int boneSetIgnoreMovementBoneData(lua_State* L)
{
    auto* bone = ge::lua::self<Bone>(L, "ges.Bone", "setIgnoreMovementBoneData");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return luaL_error(
            L, "'setIgnoreMovementBoneData' function of Bone  has wrong number of arguments: %d, was expecting %d\n",
            argc, 1);
    // lua_toboolean follows Lua's rule: only nil and false are false, so the number 0 and an empty
    // string switch the flag on.
    bone->setIgnoreMovementBoneData(lua_toboolean(L, 2) != 0);
    return 0;
}

// Takes no arguments besides the bone and returns one boolean.
int boneGetIgnoreMovementBoneData(lua_State* L)
{
    auto* bone = ge::lua::self<Bone>(L, "ges.Bone", "getIgnoreMovementBoneData");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return luaL_error(
            L, "'getIgnoreMovementBoneData' function of Bone  has wrong number of arguments: %d, was expecting %d\n",
            argc, 0);
    lua_pushboolean(L, bone->isIgnoreMovementBoneData());
    return 1;
}

} // namespace

// Sets up the whole studio module: first the generated classes, then the hand-written functions
// stored into them by class name, with the scene, GUI reader and loader parts run in between and
// at the end.
int lua_register_studio_module(lua_State* L)
{
    // Stays first, because the stores below add functions to classes such as ges.ActionTimeline
    // and ges.Bone.
    register_all_ge_studio(L);
    ge::lua::store(L, "ges.ActionTimeline", "setFrameEventCallFunc", actionTimelineSetFrameEventCallFunc);
    ge::lua::store(L, "ges.ArmatureDataManager", "addArmatureFileInfoAsync",
                   armatureDataManagerAddArmatureFileInfoAsync);
    lua_register_studio_scene_manual(L);
    lua_register_custom_gui_reader(L);
    ge::lua::store(L, "ges.ArmatureAnimation",
                   {{"setMovementEventCallFunc", armatureAnimationSetMovementEventCallFunc},
                    {"setFrameEventCallFunc", armatureAnimationSetFrameEventCallFunc}});
    ge::lua::store(L, "ges.Bone",
                   {{"setIgnoreMovementBoneData", boneSetIgnoreMovementBoneData},
                    {"getIgnoreMovementBoneData", boneGetIgnoreMovementBoneData}});
    lua_register_studioloader_manual(L);
    return 1;
}
