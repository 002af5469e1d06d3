// Hand-written studio bindings: the timeline's frame-event and end listeners,
// the timeline cache's instance, the armature loader's progress and the
// armature player's movement and frame listeners (Lua functions), the bone's
// movement flag, and what scripts see as tables: the animation-info record,
// index lists, easing parameters and skin groups.
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioBindings.h"

#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/legacy/ActionFrame.h"
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/editor-support/studio/timeline/TimelineFrames.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/studio/LuaCustomGUIReader.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioLoaderBindings.h"
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioSceneBindings.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>

#include <vector>

namespace ge::lua {

// Fills the record from a table with the keys that push writes. It fails only for a null argument
// or a value that is not a table; missing or unsuitable fields become an empty name or index 0 and
// still count as success.
bool read(lua_State* L, int lo, studio::timeline::AnimationInfo* out)
{
    if (!L || !out || !lua_istable(L, lo))
        return false;
    // Makes a relative index absolute, because each lua_getfield below pushes a value and would
    // shift what a negative index means. With five values on the stack, -1 becomes 5 - 1 + 1 = 5.
    if (lo < 0)
        lo = lua_gettop(L) + lo + 1;
    lua_getfield(L, lo, "name");
    // The text is copied into the record before the pop, since Lua's pointer is only good while
    // the value is held. Numbers are accepted and converted to text; the type test keeps a null
    // pointer from lua_tostring out of the string.
    out->name = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    const std::pair<const char*, int*> indices[] = {{"startIndex", &out->startIndex}, {"endIndex", &out->endIndex}};
    for (const auto& [key, field] : indices) {
        lua_getfield(L, lo, key);
        // Numbers and numeric strings alike; anything else is 0.
        *field = ge::lua::integerAt(L, -1);
        lua_pop(L, 1);
    }
    return true;
}

// Leaves one new table on the stack. Each lua_setfield takes its value off the top, so the table
// is at -2 every time. For a null state nothing is pushed.
void push(lua_State* L, const studio::timeline::AnimationInfo& value)
{
    if (!L)
        return;
    lua_newtable(L);
    lua_pushstring(L, value.name.c_str());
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

int actionTimelineSetFrameEventCallFunc(lua_State* L)
{
    auto* action = ge::lua::self<ActionTimeline>(L, "ges.ActionTimeline", "setFrameEventCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return luaL_error(L,
                          "'setFrameEventCallFunc' function of ActionTimeline has wrong number of arguments: %d, "
                          "was expecting %d\n",
                          argc, 1);
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_ActionTimeline_setFrameEventCallFunc",
                                                  "ges.ActionTimeline:setFrameEventCallFunc", 1);
    // The listener captures the function's id by value and looks up the engine's stack at each
    // call. The frame is pushed first and is the one argument counted in the call.
    action->setFrameEventCallFunc([handler](Frame* frame) {
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        push_object_to_lua(stack->getLuaState(), "ges.Frame", frame);
        stack->executeFunctionByHandler(handler, 1);
    });
    return 0;
}

// Written by hand for its wrong-count text, which scripts compare.
int actionTimelineCacheGetInstance(lua_State* L)
{
    // Counts what follows the class, if the class was passed: with one value on the stack and the
    // first argument at 2, argc is 1 - 2 + 1 = 0.
    const int argc = lua_gettop(L) - ge::lua::firstArgument(L, "ges.ActionTimelineCache") + 1;
    if (argc != 0)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                          "ges.ActionTimelineCache:getInstance", argc, 0);
    push_object_to_lua(L, "ges.ActionTimelineCache", ge::studio::timeline::ActionTimelineCache::getInstance());
    return 1;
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
    // Every argument but the last must be a real string; lua_type does not let numbers through as
    // lua_isstring would. The function sits at argc + 1, after the receiver: with four arguments
    // the strings are at 2, 3 and 4 and the function at 5.
    for (int i = 2; i <= argc; ++i)
        if (lua_type(L, i) != LUA_TSTRING)
            return ge::lua::invalidArguments(L, "lua_ge_ArmatureDataManager_addArmatureFileInfoAsync");
    // Held by the load: a load dropped before it arrives (the director ended)
    // lets the function go too.
    const std::shared_ptr<ge::lua::LuaHandler> handler =
        ge::lua::handlerArgument(L, argc + 1, "lua_ge_ArmatureDataManager_addArmatureFileInfoAsync",
                                 "ges.ArmatureDataManager:addArmatureFileInfoAsync", argc);
    // Copies of this lambda share the one handler, so the Lua function stays referenced as long as
    // the load keeps a copy. A null stack means there is nothing left to call into, and the report
    // is dropped.
    auto progress = [handler](float value) {
        ge::LuaStack* stack = handler->stack();
        if (!stack)
            return;
        stack->pushFloat(value);
        stack->executeFunctionByHandler(handler->handler(), 1);
    };
    // The text pointers come straight from the Lua stack; the arguments stay there for the whole
    // call, which keeps them valid.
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
    // Nil is tested first because handlerAt gives null for a value that is not a function, and
    // without this test nil would end up in the error below.
    if (lua_isnil(L, 2))
        return nullptr;
    auto handler = ge::lua::handlerAt(L, 2);
    if (!handler)
        ge::lua::argumentError(L, luaName, luaName, 1, 2, "function or nil");
    return handler;
}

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
    // Null can only mean nil here, since listenerAt has already raised for other unsuitable
    // values. Passing nullptr on removes the current listener, and with it the hold on its Lua
    // function.
    if (!handler) {
        animation->setMovementEventCallFunc(nullptr);
        return 0;
    }
    // The script function receives the armature, the event type as an integer and the movement's
    // name, in that order. The argument count of 3 has to match the pushes; the stack is tested
    // before the first of them, so an early return leaves nothing behind.
    animation->setMovementEventCallFunc(
        [handler](Armature* armature, MovementEventType type, const std::string& movementID) {
            ge::LuaStack* stack = handler->stack();
            if (!stack)
                return;
            push_object_to_lua(stack->getLuaState(), "ges.Armature", armature);
            stack->pushInt(type);
            stack->pushString(movementID.c_str(), static_cast<int>(movementID.size()));
            stack->executeFunctionByHandler(handler->handler(), 3);
        });
    return 0;
}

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
    // As with the movement listener, null stands for nil and clears the listener.
    if (!handler) {
        animation->setFrameEventCallFunc(nullptr);
        return 0;
    }
    // Pushes four arguments for the script function: bone, event name, original frame index and
    // current frame index. Adding or dropping one means changing the count in the call as well.
    animation->setFrameEventCallFunc(
        [handler](Bone* bone, const std::string& eventName, int originFrameIndex, int currentFrameIndex) {
            ge::LuaStack* stack = handler->stack();
            if (!stack)
                return;
            push_object_to_lua(stack->getLuaState(), "ges.Bone", bone);
            stack->pushString(eventName.c_str(), static_cast<int>(eventName.size()));
            stack->pushInt(originFrameIndex);
            stack->pushInt(currentFrameIndex);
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
    // Lua's own truth rule applies: only nil and false are false, so 0 and an empty string set the
    // flag.
    bone->setIgnoreMovementBoneData(lua_toboolean(L, 2) != 0);
    return 0;
}

int boneGetIgnoreMovementBoneData(lua_State* L)
{
    auto* bone = ge::lua::self<Bone>(L, "ges.Bone", "getIgnoreMovementBoneData");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return luaL_error(
            L, "'getIgnoreMovementBoneData' function of Bone  has wrong number of arguments: %d, was expecting %d\n",
            argc, 0);
    // Pushes a real boolean, so a script can test the result directly.
    lua_pushboolean(L, bone->isIgnoreMovementBoneData());
    return 1;
}

// The values of a sequence table, each read as T; false for another value
// or an element that does not convert.
template <class T>
bool readList(lua_State* L, int lo, std::vector<T>* out)
{
    // Reads elements 1 to the table's length; keys outside that sequence are ignored, and an empty
    // table gives an empty list and true. On failure the list may already hold the elements before
    // the bad one, so callers must not use it.
    if (!lua_istable(L, lo))
        return false;
    const auto count = lua_objlen(L, lo);
    out->clear();
    for (std::size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, lo, static_cast<int>(i));
        T value{};
        const bool read = ge::lua::read(L, -1, &value);
        // Popped before the result is tested, so the stack is level on the failing path too.
        lua_pop(L, 1);
        if (!read)
            return false;
        out->push_back(value);
    }
    return true;
}

using ge::studio::timeline::SkeletonNode;

// A table of bone name -> skin name.
bool readSkinGroup(lua_State* L, int lo, SkeletonNode::SkinGroup* out)
{
    // Adds the table's pairs to the group without clearing it; callers pass a fresh one. The index
    // must be absolute, as the callers' 2 and 3 are, because lua_next runs with a key on the stack
    // and a negative index would point elsewhere.
    if (!lua_istable(L, lo))
        return false;
    // The nil key starts the traversal. Each lua_next takes the key and pushes the next pair, and
    // at the end it pushes nothing, so the stack is level when the loop finishes.
    lua_pushnil(L);
    while (lua_next(L, lo)) {
        // Keys must be true strings: lua_tostring would turn a number key into a string in place
        // and confuse the next lua_next. Leaving early has to drop both the key and the value.
        if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 2);
            return false;
        }
        (*out)[lua_tostring(L, -2)] = lua_tostring(L, -1);
        // Drops the value only; the key stays for the next lua_next.
        lua_pop(L, 1);
    }
    return true;
}

// A timeline end listener calling the function at the index; null for nil.
ActionTimeline::FrameEndCallFunc endListenerAt(lua_State* L, int index)
{
    // A value that is not a function can end up as an empty listener without any error, so each
    // caller checks the type at the index before calling this.
    const auto handler = ge::lua::handlerAt(L, index);
    if (!handler)
        return nullptr;
    // The captured handler is shared by copies of the listener, which keeps the Lua function
    // referenced until the last copy goes. The function is called with no arguments, and not at
    // all when there is no stack.
    return [handler] {
        if (ge::LuaStack* stack = handler->stack())
            stack->executeFunctionByHandler(handler->handler(), 0);
    };
}

int actionTimelineSetLastFrameCallFunc(lua_State* L)
{
    auto* action = ge::lua::self<ActionTimeline>(L, "ges.ActionTimeline", "setLastFrameCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ges.ActionTimeline:setLastFrameCallFunc", argc, 1);
    // Nil is allowed here, unlike in the two functions below that tie a listener to a frame or a
    // name; it sets an empty listener and so removes the current one.
    if (!lua_isfunction(L, 2) && !lua_isnil(L, 2))
        return ge::lua::invalidArguments(L, "lua_ge_ActionTimeline_setLastFrameCallFunc");
    action->setLastFrameCallFunc(endListenerAt(L, 2));
    return 0;
}

// (frame index, key, function): one listener per key and frame.
int actionTimelineAddFrameEndCallFunc(lua_State* L)
{
    auto* action = ge::lua::self<ActionTimeline>(L, "ges.ActionTimeline", "addFrameEndCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "ges.ActionTimeline:addFrameEndCallFunc", argc, 3);
    int frameIndex = 0;
    std::string key;
    // The checks run left to right and stop at the first failure, before the timeline is touched.
    // The function must be at index 4, after the receiver, the frame index and the key; nil is
    // refused.
    if (!ge::lua::read(L, 2, &frameIndex) || !ge::lua::read(L, 3, &key) || !lua_isfunction(L, 4))
        return ge::lua::invalidArguments(L, "lua_ge_ActionTimeline_addFrameEndCallFunc");
    action->addFrameEndCallFunc(frameIndex, key, endListenerAt(L, 4));
    return 0;
}

// (animation name, function): called when the named range ends.
int actionTimelineSetAnimationEndCallFunc(lua_State* L)
{
    auto* action = ge::lua::self<ActionTimeline>(L, "ges.ActionTimeline", "setAnimationEndCallFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "ges.ActionTimeline:setAnimationEndCallFunc", argc, 2);
    std::string name;
    // The name must convert and index 3 must hold a function, so endListenerAt does not give an
    // empty listener here.
    if (!ge::lua::read(L, 2, &name) || !lua_isfunction(L, 3))
        return ge::lua::invalidArguments(L, "lua_ge_ActionTimeline_setAnimationEndCallFunc");
    action->setAnimationEndCallFunc(name, endListenerAt(L, 3));
    return 0;
}

// (indexes[, transition length[, loop]])
int armatureAnimationPlayWithIndexes(lua_State* L)
{
    auto* animation = ge::lua::self<ArmatureAnimation>(L, "ges.ArmatureAnimation", "playWithIndexes");
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 3)
        return ge::lua::wrongArgumentCount(L, "ges.ArmatureAnimation:playWithIndexes", argc, 1);
    std::vector<int> indexes;
    // These values apply when the script leaves the arguments out: a call with only the list plays
    // with transition -1 and loop true.
    int transition = -1;
    bool loop = true;
    // The count guards each optional read, so an argument left out keeps its default, while one
    // that is given but does not convert fails the call. With two arguments, index 3 is read and
    // index 4 is not.
    if (!readList(L, 2, &indexes) || (argc >= 2 && !ge::lua::read(L, 3, &transition)) ||
        (argc >= 3 && !ge::lua::read(L, 4, &loop)))
        return ge::lua::invalidArguments(L, "lua_ge_ArmatureAnimation_playWithIndexes");
    animation->playWithIndexes(indexes, transition, loop);
    return 0;
}

int actionFrameSetEasingParameter(lua_State* L)
{
    auto* frame = ge::lua::self<ge::studio::ActionFrame>(L, "ges.ActionFrame", "setEasingParameter");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ges.ActionFrame:setEasingParameter", argc, 1);
    std::vector<float> parameters;
    // All elements must convert to float before the frame is changed; one bad element leaves its
    // easing parameters as they were.
    if (!readList(L, 2, &parameters))
        return ge::lua::invalidArguments(L, "lua_ge_ActionFrame_setEasingParameter");
    frame->setEasingParameter(parameters);
    return 0;
}

// (group name, {bone = skin, ...})
int skeletonNodeAddSkinGroup(lua_State* L)
{
    auto* skeleton = ge::lua::self<SkeletonNode>(L, "ges.SkeletonNode", "addSkinGroup");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "ges.SkeletonNode:addSkinGroup", argc, 2);
    std::string name;
    SkeletonNode::SkinGroup group;
    // The group is read in full into a local first, so a table with a bad pair adds nothing to the
    // skeleton.
    if (!ge::lua::read(L, 2, &name) || !readSkinGroup(L, 3, &group))
        return ge::lua::invalidArguments(L, "lua_ge_SkeletonNode_addSkinGroup");
    skeleton->addSkinGroup(name, group);
    return 0;
}

// A group's name, or a table {bone = skin, ...}.
int skeletonNodeChangeSkins(lua_State* L)
{
    auto* skeleton = ge::lua::self<SkeletonNode>(L, "ges.SkeletonNode", "changeSkins");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ges.SkeletonNode:changeSkins", argc, 1);
    SkeletonNode::SkinGroup group;
    // Only a true string counts as a group name. A table is read as bone and skin pairs and
    // applied directly, without a group name; another value, a number included, fails both tests
    // and is refused.
    if (lua_type(L, 2) == LUA_TSTRING)
        skeleton->changeSkins(std::string(lua_tostring(L, 2)));
    else if (readSkinGroup(L, 2, &group))
        skeleton->changeSkins(group);
    else
        return ge::lua::invalidArguments(L, "lua_ge_SkeletonNode_changeSkins");
    return 0;
}

// A table of bone name -> bone.
int skeletonNodeGetAllSubBonesMap(lua_State* L)
{
    auto* skeleton = ge::lua::self<SkeletonNode>(L, "ges.SkeletonNode", "getAllSubBonesMap");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ges.SkeletonNode:getAllSubBonesMap", argc, 0);
    // Builds a new table at each call, so changes a script makes to it do not reach the skeleton's
    // own map. An empty map gives an empty table, not nil.
    lua_newtable(L);
    for (const auto& [name, bone] : skeleton->getAllSubBonesMap()) {
        lua_pushlstring(L, name.c_str(), name.size());
        push_object_to_lua(L, "ges.BoneNode", bone);
        // With the bone at -1 and its name at -2, the table is at -3; lua_rawset takes both off,
        // leaving the table on top for the next pair.
        lua_rawset(L, -3);
    }
    return 1;
}

} // namespace

int lua_register_studio_module(lua_State* L)
{
    // The generated classes come first, because the calls below add functions to them by class
    // name. Run the other way round, the hand-written functions would have no classes to go into,
    // or the generated ones could take their place.
    register_all_ge_studio(L);
    ge::lua::store(L, "ges.ActionTimeline",
                   {{"setFrameEventCallFunc", actionTimelineSetFrameEventCallFunc},
                    {"setLastFrameCallFunc", actionTimelineSetLastFrameCallFunc},
                    {"addFrameEndCallFunc", actionTimelineAddFrameEndCallFunc},
                    {"setAnimationEndCallFunc", actionTimelineSetAnimationEndCallFunc}});
    ge::lua::store(L, "ges.ActionFrame", "setEasingParameter", actionFrameSetEasingParameter);
    ge::lua::store(L, "ges.SkeletonNode",
                   {{"addSkinGroup", skeletonNodeAddSkinGroup},
                    {"changeSkins", skeletonNodeChangeSkins},
                    {"getAllSubBonesMap", skeletonNodeGetAllSubBonesMap}});
    ge::lua::store(L, "ges.ActionTimelineCache", "getInstance", actionTimelineCacheGetInstance);
    ge::lua::store(L, "ges.ArmatureDataManager", "addArmatureFileInfoAsync",
                   armatureDataManagerAddArmatureFileInfoAsync);
    lua_register_studio_scene_manual(L);
    // Unlike the stores around it, this call declares a class of its own instead of extending a
    // generated one.
    lua_register_custom_gui_reader(L);
    ge::lua::store(L, "ges.ArmatureAnimation",
                   {{"setMovementEventCallFunc", armatureAnimationSetMovementEventCallFunc},
                    {"setFrameEventCallFunc", armatureAnimationSetFrameEventCallFunc},
                    {"playWithIndexes", armatureAnimationPlayWithIndexes}});
    ge::lua::store(L, "ges.Bone",
                   {{"setIgnoreMovementBoneData", boneSetIgnoreMovementBoneData},
                    {"getIgnoreMovementBoneData", boneGetIgnoreMovementBoneData}});
    lua_register_studioloader_manual(L);
    return 1;
}
