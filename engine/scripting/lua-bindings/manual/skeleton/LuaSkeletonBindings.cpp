/*
 * Lets scripts make skeleton animations, play them on tracks and hear about their progress.
 * Registering a handler sets a listener on the skeleton and records the function's id in
 * ScriptHandlerMgr under the skeleton and event kind. When the skeleton reports an event, the
 * listener goes through notify, which compares ids, and then executeSkeletonEvent, which builds a
 * table and runs the Lua function. The generated classes have to be registered before the
 * hand-written functions, because the latter are added to those classes and one of them falls back
 * on a generated function.
 */
#include "engine/scripting/lua-bindings/manual/skeleton/LuaSkeletonBindings.h"

#include "engine/scripting/lua-bindings/manual/skeleton/LuaSkeletonAnimation.h"

#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <typeinfo>

namespace {

using Kind = ge::ScriptHandlerMgr::HandlerType;

constexpr const char* kClass = "sk.SkeletonAnimation";

// Maps script event types 0 to 3 onto four handler kinds by offset from the start kind, so 2 gives
// the start kind plus 2. This relies on the enum keeping the start, end, complete and event kinds
// consecutive and in that order. Callers check the range first.
Kind kindOf(int eventType)
{
    return static_cast<Kind>(static_cast<int>(Kind::EVENT_SKELETON_ANIMATION_START) + eventType);
}

// The generated sk.SkeletonRenderer:setBlendFunc, for calls with a blend table.
lua_CFunction s_rendererSetBlendFunc = nullptr;

// Calls the handler only while it is still the one registered for the kind:
// an unregistered handler's id may already name another function.
void notify(skel::SkeletonAnimation* skeleton, int handler, int eventType, int trackIndex, int loopCount,
            const skEvent* event)
{
    // Unregistering or replacing a handler changes only the manager's record, so this comparison
    // is what silences a listener still set on the skeleton.
    if (ge::ScriptHandlerMgr::getInstance()->getObjectHandler(skeleton, kindOf(eventType)) != handler)
        return;
    executeSkeletonEvent(skeleton, handler, eventType, trackIndex, loopCount, event);
}

int create(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, kClass);
    // Counts from the first real argument, wherever firstArgument found it. With first at 2 and
    // four values on the stack, argc is 4 - 2 + 1 = 3, so a scale was given.
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 2 && argc != 3)
        return luaL_error(L,
                          "'createWithFile' function of SkeletonAnimation has wrong number of arguments: %d, "
                          "was expecting %d\n",
                          argc, 2);
    std::string skeletonFile, atlasFile;
    if (!ge::lua::read(L, first, &skeletonFile) || !ge::lua::read(L, first + 1, &atlasFile))
        return ge::lua::invalidArguments(L, "sk.SkeletonAnimation:create");
    double scale = 1;
    if (argc == 3 && !lua_to_number(L, first + 2, &scale))
        scale = 0;
    // The watch has to exist before the load starts and is asked right after it, before the node
    // is looked at.
    const ge::lua::LoadWatch watch;
    LuaSkeletonAnimation* node =
        LuaSkeletonAnimation::createWithFile(skeletonFile, atlasFile, static_cast<float>(scale));
    watch.raiseIfCut(L);
    if (!node->getSkeleton()) {
        lua_pushnil(L); // the files did not load; the node logged why
        return 1;
    }
    push_object_to_lua(L, kClass, node);
    return 1;
}

int registerSkeletonEventHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !toluafix_is_function(L, 2, "LUA_FUNCTION", 0, &error) ||
        !tolua_isnumber(L, 3, 0, &error) || !tolua_isnoobj(L, 4, &error)) {
        tolua_error(L, "#ferror in function 'registerSkeletonEventHandler'.", &error);
        return 0;
    }
    auto* skeleton = static_cast<skel::SkeletonAnimation*>(tolua_tousertype(L, 1, nullptr));
    if (!skeleton)
        return 0;
    // The type is checked before toluafix_ref_function runs, so a refused call leaves no reference
    // to the function behind.
    const int eventType = ge::lua::integerAt(L, 3);
    // No such notification: a handler kept for it would never be called.
    if (eventType < 0 || eventType > 3)
        return ge::lua::argumentError(L, "registerSkeletonEventHandler",
                                      "sk.SkeletonAnimation:registerSkeletonEventHandler", 2, 3,
                                      "event type (0 start, 1 end, 2 complete, 3 event)");
    const int handler = toluafix_ref_function(L, 2, 0);
    // Each listener captures the skeleton as a plain pointer, which takes no reference and so
    // makes no ownership cycle with the object that holds the listener. It also captures its own
    // handler id, so notify can tell it apart from a later registration. Start, end and keyed
    // events pass a loop count of 0; only complete events carry a real one.
    switch (eventType) {
    case 0:
        skeleton->setStartListener([skeleton, handler](int track) { notify(skeleton, handler, 0, track, 0, nullptr); });
        break;
    case 1:
        skeleton->setEndListener([skeleton, handler](int track) { notify(skeleton, handler, 1, track, 0, nullptr); });
        break;
    case 2:
        skeleton->setCompleteListener(
            [skeleton, handler](int track, int loops) { notify(skeleton, handler, 2, track, loops, nullptr); });
        break;
    default:
        skeleton->setEventListener(
            [skeleton, handler](int track, const skEvent* event) { notify(skeleton, handler, 3, track, 0, event); });
        break;
    }
    // Records the id under the same kind that notify looks up. Without this entry the listener set
    // above would find no match and never reach Lua.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(skeleton, handler, kindOf(eventType));
    return 0;
}

int unregisterSkeletonEventHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !tolua_isnumber(L, 2, 0, &error) ||
        !tolua_isnoobj(L, 3, &error)) {
        tolua_error(L, "#ferror in function 'unregisterScriptHandler'.", &error);
        return 0;
    }
    auto* skeleton = static_cast<skel::SkeletonAnimation*>(tolua_tousertype(L, 1, nullptr));
    if (!skeleton)
        return 0;
    int eventType = ge::lua::integerAt(L, 2);
    if (eventType < 0 || eventType > 3)
        eventType = 0;
    // The C++ listener stays set on the skeleton; with the record gone, notify finds a different
    // id and returns.
    ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(skeleton, kindOf(eventType));
    return 0;
}

int setBlendFunc(lua_State* L)
{
    // The count leaves out the receiver. Two arguments are the source and destination factors
    // handled here; another count, such as a single blend table, goes to the generated function
    // with the stack untouched, or returns nothing if none was saved.
    if (lua_gettop(L) - 1 != 2)
        return s_rendererSetBlendFunc ? s_rendererSetBlendFunc(L) : 0;
    auto* skeleton = ge::lua::self<skel::SkeletonAnimation>(L, kClass, "sk.SkeletonAnimation:setBlendFunc");
    std::int32_t source = 0, destination = 0;
    // Both factors must convert, otherwise the blend function stays as it was and no error is
    // raised.
    if (lua_to_int32(L, 2, &source) && lua_to_int32(L, 3, &destination))
        skeleton->setBlendFunc({static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(destination)});
    return 0;
}

// setAnimation and addAnimation: the receiver back, for chaining.
template <bool add>
int playAnimation(lua_State* L)
{
    const char* name = add ? "addAnimation" : "setAnimation";
    const char* binding = add ? "sk.SkeletonAnimation:addAnimation" : "sk.SkeletonAnimation:setAnimation";
    auto* skeleton = ge::lua::self<skel::SkeletonAnimation>(L, kClass, binding);
    const int argc = lua_gettop(L) - 1;
    // Both forms take track, name and loop; only addAnimation takes a fourth argument, the delay,
    // which is 0 when left out.
    if (argc != 3 && !(add && argc == 4))
        return ge::lua::wrongArgumentCount(L, name, argc, 3);
    std::int32_t track = 0;
    std::string animation;
    bool loop = false;
    double delay = 0;
    // An argument that does not convert ends the call with no result, so a script has no receiver
    // to chain on in that case.
    if (!lua_to_int32(L, 2, &track) || !lua_to_std_string(L, 3, &animation) || !lua_to_boolean(L, 4, &loop) ||
        (argc == 4 && !lua_to_number(L, 5, &delay)))
        return 0;
    if (add)
        skeleton->addAnimation(track, animation, loop, static_cast<float>(delay));
    else
        skeleton->setAnimation(track, animation, loop);
    // Cuts the stack down to the receiver, which becomes the single result.
    lua_settop(L, 1);
    return 1;
}

} // namespace

// The node is returned even when its files gave no skeleton, so callers test getSkeleton() as
// create does. It is already autoreleased: whoever wants to keep it must retain it.
LuaSkeletonAnimation* LuaSkeletonAnimation::createWithFile(const std::string& skeletonDataFile,
                                                           const std::string& atlasFile, float scale)
{
    auto* node = new LuaSkeletonAnimation(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

LuaSkeletonAnimation::LuaSkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile,
                                           float scale)
    : SkeletonAnimation(skeletonDataFile, atlasFile, scale)
{}

// Runs before the base class is torn down, so the handlers are dropped while the object is still a
// complete key for the manager.
LuaSkeletonAnimation::~LuaSkeletonAnimation()
{
    ge::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
}

void executeSkeletonEvent(skel::SkeletonAnimation* skeleton, int handler, int eventType, int trackIndex, int loopCount,
                          const skEvent* event)
{
    // A handler id of 0 means no function.
    if (!skeleton || handler == 0)
        return;
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    if (!stack || !stack->getLuaState())
        return;
    static const char* const types[] = {"start", "end", "complete", "event"};
    ge::ValueMap table;
    // The mask keeps the index inside the four names; types 0 to 3 pass through unchanged.
    table["type"] = types[eventType & 3];
    table["trackIndex"] = trackIndex;
    // The name stays empty when the track has no current entry or the entry has no animation, so
    // the "animation" key is present either way.
    std::string animation;
    if (skel::AnimationState* state = skeleton->getAnimationState())
        if (skel::TrackEntry* entry = state->getCurrent(trackIndex))
            if (entry->animation)
                animation = entry->animation->name;
    table["animation"] = animation;
    table["loopCount"] = loopCount;
    if (eventType == 3 && event) {
        ge::ValueMap data;
        data["name"] = event->data->name;
        data["intValue"] = event->intValue;
        data["floatValue"] = event->floatValue;
        data["stringValue"] = event->stringValue;
        table["eventData"] = data;
    }
    ge::lua::push(stack->getLuaState(), table);
    // Leaves the stack as it found it: a binding (setAnimation) may be below.
    stack->executeFunctionByHandler(handler, 1);
}

int lua_register_skeleton_manual(lua_State* L)
{
    if (!L)
        return 0;
    // Saves the generated function for setBlendFunc before the class is extended. lua_tocfunction
    // gives null for a value that is not a C function, which setBlendFunc checks. The inner pop
    // removes the field and the outer one the metatable, or the nil found in its place.
    luaL_getmetatable(L, "sk.SkeletonRenderer");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "setBlendFunc");
        s_rendererSetBlendFunc = lua_tocfunction(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    ge::lua::store(L, kClass,
                   {{"create", create},
                    {"registerSkeletonEventHandler", registerSkeletonEventHandler},
                    {"unregisterSkeletonEventHandler", unregisterSkeletonEventHandler},
                    {"setBlendFunc", setBlendFunc},
                    {"addAnimation", playAnimation<true>},
                    {"setAnimation", playAnimation<false>}});
    // Gives the C++ subclass the same Lua class name as its base, so scripts see one
    // sk.SkeletonAnimation.
    lua_type_by_type_id[typeid(LuaSkeletonAnimation).name()] = kClass;
    lua_type_by_class_name["SkeletonAnimation"] = kClass;
    return 0;
}

int lua_register_skeleton_module(lua_State* L)
{
    register_all_ge_skeleton(L);
    return lua_register_skeleton_manual(L);
}
