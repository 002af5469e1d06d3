// Hand-written functions of the core classes: the calls a generated wrapper
// cannot express (tables or separate numbers, Lua callbacks, two results).
// Each is stored into its class table after the generated ones, replacing a
// generated function of the same name.
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Scheduler.h"
#include "engine/renderer/ScreenCapture.h"
#include "engine/scene/NodeSearch.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/core/ComponentLua.h"
#include "engine/scripting/lua-bindings/manual/core/LuaActionMenuBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaEventListenerBindings.h"
#include "engine/scripting/lua-bindings/manual/core/LuaGraphicsBindings.h"
#include "engine/scripting/lua-bindings/manual/core/LuaLayerInputBindings.h"
#include "engine/scripting/lua-bindings/manual/core/LuaPolygonBindings.h"
#include "engine/scripting/lua-bindings/manual/core/LuaServiceBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/core/LuaTemplateClassBindings.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <lua.hpp>
#include <tolua++.h>

namespace {

using ge::ScriptHandlerMgr;

// Reads the object at stack index 1 as a ge.Node; bindingName is handed to the shared helper.
ge::Node* nodeSelf(lua_State* L, const char* bindingName)
{
    return ge::lua::self<ge::Node>(L, "ge.Node", bindingName);
}

// Self at index 1 is not counted, so node:getPosition() gives 0. The script's argument k therefore
// sits at stack index k + 1, which is why the error calls below carry pairs such as 2, 3.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// luaL_error jumps out of the binding and never returns; the int result only lets callers write
// the call as a return statement.
int errorD(lua_State* L, const char* name, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", name, argc, expected);
}

// Cuts the stack down to self and returns it, so that a script can chain setters:
// node:setContentSize(s):setAnchorPoint(p).
int returnSelf(lua_State* L)
{
    lua_settop(L, 1);
    return 1;
}

// ---- ge.Node

int nodeRegisterScriptHandler(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_registerScriptHandler");
    const int argc = argumentCount(L);
    if (argc != 1)
        return errorD(L, "ge.Node:registerScriptHandler", argc, 1);
    // The argument count is checked first, so a call with a wrong count makes no handler id.
    const int handler =
        ge::lua::functionArgument(L, 2, "lua_ge_Node_registerScriptHandler", "ge.Node:registerScriptHandler", 1);
    ScriptHandlerMgr::getInstance()->registerScriptHandler(node, handler, ScriptHandlerMgr::HandlerType::NODE);
    return 0;
}

int nodeUnregisterScriptHandler(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_unregisterScriptHandler");
    const int argc = argumentCount(L);
    if (argc != 0)
        return errorD(L, "ge.Node:unregisterScriptHandler", argc, 0);
    // Takes no handler id: the node and the kind NODE, the same pair used at registration,
    // identify the entry.
    ScriptHandlerMgr::getInstance()->unregisterScriptHandler(node, ScriptHandlerMgr::HandlerType::NODE);
    return 0;
}

int nodeScheduleUpdateWithPriorityLua(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_scheduleUpdateWithPriorityLua");
    const int argc = argumentCount(L);
    if (argc != 2)
        return errorD(L, "ge.Node:scheduleUpdateWithPriorityLua", argc, 2);
    // The priority is read before functionArgument turns the function into a handler id. In the
    // other order a bad priority would raise an error and leave an id that no node owns.
    std::int32_t priority = 0;
    if (!lua_to_int32(L, 3, &priority))
        return ge::lua::argumentError(L, "lua_ge_Node_scheduleUpdateWithPriorityLua",
                                      "ge.Node:scheduleUpdateWithPriorityLua", 2, 3, "number");
    node->scheduleUpdateWithPriorityLua(ge::lua::functionArgument(L, 2, "lua_ge_Node_scheduleUpdateWithPriorityLua",
                                                                  "ge.Node:scheduleUpdateWithPriorityLua", 1),
                                        priority);
    return 0;
}

int nodeUnscheduleUpdate(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_unscheduleUpdate");
    const int argc = argumentCount(L);
    if (argc != 0)
        return errorD(L, "ge.Node:unscheduleUpdate", argc, 0);
    node->unscheduleUpdate();
    return 0;
}

int nodeGetPosition(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_getPosition");
    const int argc = argumentCount(L);
    // One or two extra arguments are let through and ignored; three or more raise the error.
    if (argc > 2)
        return luaL_error(L, "%s function in Node has wrong number of arguments: %d, was expecting %d\n",
                          "ge.Node:getPosition", argc, 0);
    float x = 0, y = 0;
    // Filled through pointers, then pushed as two plain numbers, so the script writes local x, y =
    // node:getPosition() and no table is built.
    node->getPosition(&x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// A {x, y}-like table or two numbers, as setContentSize and setAnchorPoint
// take; anything else is an argument error.
template <class T, class Read, class Apply>
int setPairOrTable(lua_State* L, const char* bindingName, const char* luaName, const char* form, Read read, Apply apply)
{
    // T is the value type, read converts the table form and apply sets the value on the node. Both
    // forms end in the same apply, so the two callers below differ only in their names and
    // lambdas.
    ge::Node* node = nodeSelf(L, bindingName);
    const int argc = argumentCount(L);
    if (argc == 1) {
        T value;
        if (!read(L, 2, &value))
            return ge::lua::argumentError(L, bindingName, luaName, 1, 2, form);
        apply(node, value);
        return returnSelf(L);
    }
    if (argc == 2) {
        // Both numbers are read before apply runs, so a bad second number leaves the node
        // unchanged. For i = 1 the loop reads stack index 3 and reports script argument 2.
        double numbers[2] = {};
        for (int i = 0; i < 2; ++i)
            if (!lua_to_number(L, 2 + i, &numbers[i]))
                return ge::lua::argumentError(L, bindingName, luaName, 1 + i, 2 + i, "number");
        apply(node, T(static_cast<float>(numbers[0]), static_cast<float>(numbers[1])));
        return returnSelf(L);
    }
    return ge::lua::wrongArgumentCount(L, luaName, argc, 1);
}

int nodeSetContentSize(lua_State* L)
{
    return setPairOrTable<ge::Size>(
        L, "lua_ge_Node_setContentSize", "ge.Node:setContentSize", "Size",
        [](lua_State* S, int lo, ge::Size* out) { return lua_to_size(S, lo, out); },
        [](ge::Node* node, const ge::Size& size) { node->setContentSize(size); });
}

// Like nodeSetContentSize, but with a Vec2: node:setAnchorPoint(0.5, 1) and the table form both
// reach the node as one Vec2.
int nodeSetAnchorPoint(lua_State* L)
{
    return setPairOrTable<ge::Vec2>(
        L, "lua_ge_Node_setAnchorPoint", "ge.Node:setAnchorPoint", "Vec2",
        [](lua_State* S, int lo, ge::Vec2* out) { return lua_to_vec2(S, lo, out); },
        [](ge::Node* node, const ge::Vec2& point) { node->setAnchorPoint(point); });
}

int nodeSetAdditionalTransform(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_setAdditionalTransform");
    const int argc = argumentCount(L);
    if (argc == 1) {
        ge::AffineTransform affine;
        // The two table forms share one stack slot and are told apart by trying them in turn. An
        // argument that converts as an affine transform never reaches the matrix attempt, and the
        // error is raised only when both have failed.
        if (lua_to_affine_transform(L, 2, &affine)) {
            node->setAdditionalTransform(affine);
            return returnSelf(L);
        }
        ge::Mat4 matrix;
        if (lua_to_mat4(L, 2, &matrix)) {
            node->setAdditionalTransform(matrix);
            return returnSelf(L);
        }
        return ge::lua::argumentError(L, "lua_ge_Node_setAdditionalTransform", "ge.Node:setAdditionalTransform", 1, 2,
                                      "AffineTransform {a, b, c, d, tx, ty} or Mat4 (16 numbers)");
    }
    return ge::lua::wrongArgumentCount(L, "ge.Node:setAdditionalTransform", argc, 1);
}

int nodeSetRotationQuat(lua_State* L)
{
    ge::Node* node = nodeSelf(L, "lua_ge_Node_setRotationQuat");
    const int argc = argumentCount(L);
    ge::Quaternion quat;
    if (argc == 1 && lua_to_quaternion(L, 2, &quat)) {
        node->setRotationQuat(quat);
        return returnSelf(L);
    }
    return ge::lua::wrongArgumentCount(L, "ge.Node:setRotationQuat", argc, 1);
}

int nodeEnumerateChildren(lua_State* L)
{
    // Calls the script's function with each child that Node::enumerateChildren reports for the
    // name. The handler id lives only for this call.
    ge::Node* node = nodeSelf(L, "lua_ge_Node_enumerateChildren");
    const int argc = argumentCount(L);
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "enumerateChildren", argc, 2);
    std::string name;
    // A name that is not a string becomes the empty string, so whatever the failed conversion left
    // is not searched for.
    if (!lua_to_std_string(L, 2, &name))
        name.clear();
    const int handler =
        ge::lua::functionArgument(L, 3, "lua_ge_Node_enumerateChildren", "ge.Node:enumerateChildren", 2);
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    // Child and call go to the thread this binding runs on, which may be a
    // coroutine with a stack of its own.
    bool called = false;
    {
        // A handler may take the node out of the tree that holds it.
        const ge::KeepAlive keep(node);
        // Each child is pushed as the handler's single argument, and a nonzero result of the
        // handler goes back to enumerateChildren as true. Capturing called by reference is sound
        // because the walk ends before this function returns.
        node->enumerateChildren(name, [L, handler, stack, &called](ge::Node* child) {
            called = true;
            push_object_to_lua(L, "ge.Node", child);
            return stack->executeHandlerOn(L, handler, 1) != 0;
        });
    }
    // The id was made for this one walk. Without the removal every call from a script would leave
    // its function referenced.
    ge::LuaEngine::getInstance()->removeScriptHandler(handler);
    // Self when no child matched, nil once the handler has run.
    if (called)
        lua_pushnil(L);
    else
        lua_settop(L, 1);
    return 1;
}

// ---- ge.Scheduler

int schedulerScheduleScriptFunc(lua_State* L)
{
    auto* scheduler = ge::lua::self<ge::Scheduler>(L, "ge.Scheduler", "lua_ge_Scheduler_scheduleScriptFunc");
    const int argc = argumentCount(L);
    if (argc != 3)
        return errorD(L, "ge.Scheduler:scheduleScriptFunc", argc, 3);
    // Unlike the handler in enumerateChildren, this one is handed to the scheduler and not removed
    // here.
    const int handler =
        ge::lua::functionArgument(L, 2, "lua_ge_Scheduler_scheduleScriptFunc", "ge.Scheduler:scheduleScriptFunc", 1);
    float interval = 0;
    ge::lua::read(L, 3, &interval);
    const bool paused = lua_toboolean(L, 4) != 0;
    // The number given to the script identifies the entry; the script must keep it to call
    // unscheduleScriptEntry later.
    lua_pushinteger(L, scheduler->scheduleScriptFunc(handler, interval, paused));
    return 1;
}

int schedulerUnscheduleScriptEntry(lua_State* L)
{
    auto* scheduler = ge::lua::self<ge::Scheduler>(L, "ge.Scheduler", "lua_ge_Scheduler_unscheduleScriptEntry");
    const int argc = argumentCount(L);
    if (argc != 1)
        return errorD(L, "ge.Scheduler:unscheduleScriptEntry", argc, 1);
    // Expects the id returned by scheduleScriptFunc, not the Lua function that was scheduled.
    scheduler->unscheduleScriptEntry(ge::lua::integerAt(L, 2));
    return 0;
}

// ---- ge.ComponentLua

int componentLuaGetScriptObject(lua_State* L)
{
    auto* component = ge::lua::self<ge::ComponentLua>(L, "ge.ComponentLua", "lua_ge_ComponentLua_getScriptObject");
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.ComponentLua:getScriptObject", argc, 0);
    // Returning 1 hands over whatever is on top of the stack, so pushScriptTable has to leave its
    // value there.
    component->pushScriptTable(L);
    return 1;
}

// ---- ge.utils

int utilsFindChildren(lua_State* L)
{
    // Called as ge.utils:findChildren(node, name), so index 1 is the utils table and the node is
    // at index 2. The cast itself checks nothing: the pointer is used only once tolua_isusertype
    // has confirmed the type, and is reset to null otherwise.
    auto* node = lua_isuserdata(L, 2) ? static_cast<ge::Node*>(tolua_tousertype(L, 2, nullptr)) : nullptr;
    tolua_Error error;
    if (node && !tolua_isusertype(L, 2, "ge.Node", 0, &error))
        node = nullptr;
    std::string name;
    if (!lua_to_std_string(L, 3, &name))
        name.clear();
    // Made before the node is tested, so a missing or wrong node gives the script an empty table
    // to iterate and not nil.
    lua_newtable(L);
    if (!node)
        return 1;
    int index = 1;
    // Lua lists start at 1. lua_rawseti pops the child, which leaves the result table on top again
    // for the next round and for the return.
    for (ge::Node* child : ge::utils::findChildren(*node, name)) {
        push_object_to_lua(L, "ge.Node", child);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

int utilsCaptureScreen(lua_State* L)
{
    // Called as ge.utils:captureScreen(function, fileName). A file name that is not a string is
    // passed on as an empty one.
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_utils_captureScreen", "ge.utils:captureScreen", 1);
    std::string fileName;
    if (!lua_to_std_string(L, 3, &fileName))
        fileName.clear();
    // The callback captures the handler id and not L, since the thread that made this call may be
    // a finished coroutine by the time the callback runs. It fetches the engine's own stack
    // instead.
    ge::utils::captureScreen(
        [handler](bool succeeded, const std::string& path) {
            ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
            stack->pushBoolean(succeeded);
            stack->pushString(path.c_str());
            // The two values pushed above are the arguments, in the order succeeded, path. The id
            // is removed straight afterwards, so the callback is good for one run only.
            stack->executeFunctionByHandler(handler, 2);
            stack->removeScriptHandler(handler);
        },
        fileName);
    return 0;
}

// ---- ge.setLoadLimits, ge.getLoadLimits

using Limits = ge::LoadBudget::Limits;

// One key of the limits table: its value as the script gives it (the byte
// floor in MB), and the range a script may set.
struct LimitKey {
    // Matched exactly, including case, against the keys of the script's table.
    const char* key;
    // Converts from the stored unit to the script's unit; set does the reverse. The two must stay
    // a pair, or a script could not write back what it has read.
    double (*get)(const Limits&);
    void (*set)(Limits&, double);
    // Both bounds are inclusive and in the script's unit. They also keep a value inside the range
    // of the integer type that set casts to, since casting a double that does not fit is
    // undefined.
    double least;
    double most;
};

// 1048576 bytes. The largest accepted megabytes value is therefore 2^53 / 2^20 = 8589934592, whose
// product in bytes is still exact in a double.
constexpr double kMegabyte = 1 << 20;
// Whole numbers a double holds exactly.
constexpr double kMostWhole = 9007199254740992.0;

// Drives both setLoadLimits and getLoadLimits, so a new limit needs one row here and nothing else
// in these functions. Megabytes are rounded down when read, because setLoadLimits takes whole
// numbers only: 1572864 bytes read as 1, and writing that 1 back stores 1048576.
const LimitKey kLimitKeys[] = {
    {"nodes", [](const Limits& l) { return double(l.nodes); }, [](Limits& l, double v) { l.nodes = std::uint64_t(v); },
     1, kMostWhole},
    {"megabytes", [](const Limits& l) { return std::floor(double(l.bytes) / kMegabyte); },
     [](Limits& l, double v) { l.bytes = std::uint64_t(v * kMegabyte); }, 1, kMostWhole / kMegabyte},
    {"bytesPerFileByte", [](const Limits& l) { return double(l.bytesPerFileByte); },
     [](Limits& l, double v) { l.bytesPerFileByte = std::uint64_t(v); }, 0, 1 << 20},
    {"clones", [](const Limits& l) { return double(l.clones); },
     [](Limits& l, double v) { l.clones = std::uint64_t(v); }, 1, kMostWhole},
    // Each level is stack frames in the recursive readers.
    {"depth", [](const Limits& l) { return double(l.depth); }, [](Limits& l, double v) { l.depth = int(v); }, 1,
     2 * ge::LoadBudget::kMaxDepth},
    {"pixels", [](const Limits& l) { return double(l.pixels); },
     [](Limits& l, double v) { l.pixels = std::uint64_t(v); }, 1, kMostWhole},
    // Each embedded file is a reader's frames on the stack, as each level.
    {"embedding", [](const Limits& l) { return double(l.embedding); },
     [](Limits& l, double v) { l.embedding = int(v); }, 1, 2 * ge::LoadBudget::kMaxDepth},
};

// ge.setLoadLimits{key = value, ...}: the keys given, for the loads that
// follow. Every key is checked before any is set.
int setLoadLimits(lua_State* L)
{
    // Called with a dot, ge.setLoadLimits{...}, so there is no self and the table is at index 1. A
    // call with a colon would bring a second argument and fail here.
    if (lua_gettop(L) != 1 || !lua_istable(L, 1))
        return luaL_error(L, "ge.setLoadLimits expects one table of limits");
    // A copy of the current defaults: keys the script leaves out keep their values, and an error
    // below discards the copy without touching the defaults.
    Limits limits = ge::LoadBudget::defaults();
    lua_pushnil(L);
    // lua_next takes the previous key from the stack and pushes the next key and its value, so
    // inside the loop the key is at -2 and the value at -1.
    while (lua_next(L, 1) != 0) {
        // The type is tested first because lua_tostring turns a number key into a string in place,
        // which would confuse the next lua_next. Keys that are not strings stay null and are
        // reported by their type name.
        const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
        const LimitKey* found = nullptr;
        for (const LimitKey& entry : kLimitKeys)
            if (key && std::strcmp(key, entry.key) == 0)
                found = &entry;
        if (!found)
            return luaL_error(L, "ge.setLoadLimits: '%s' is not a limit", key ? key : luaL_typename(L, -2));
        // Strings such as "5" are not converted. Anything but a number becomes -1, which is below
        // the least value of every row and so fails the range test.
        const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : -1;
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well. The floor test then refuses fractions: 2.5 differs from 2.
        if (!(value >= found->least && value <= found->most) || value != std::floor(value))
            return luaL_error(L, "ge.setLoadLimits: %s must be a whole number from %.0f to %.0f", found->key,
                              found->least, found->most);
        found->set(limits, value);
        // Removes the value and keeps the key, which lua_next needs to find its place.
        lua_pop(L, 1);
    }
    ge::LoadBudget::setDefaults(limits);
    return 0;
}

// ge.getLoadLimits(): every limit, by the keys ge.setLoadLimits takes.
int getLoadLimits(lua_State* L)
{
    // One snapshot serves all rows, so the values in the table belong together.
    const Limits limits = ge::LoadBudget::defaults();
    lua_createtable(L, 0, int(std::size(kLimitKeys)));
    for (const LimitKey& entry : kLimitKeys) {
        lua_pushnumber(L, entry.get(limits));
        lua_setfield(L, -2, entry.key);
    }
    return 1;
}

// One row of the table below: the Lua class, the name scripts call, and the C function stored
// there.
struct ManualFunction {
    const char* className;
    const char* name;
    lua_CFunction function;
};

// Walked in order by register_core_manual_bindings; a function above becomes callable on its class
// only through a row here. The ge.utils and load limit functions are not class members and are
// added by register_ge_utils.
const ManualFunction kManualFunctions[] = {
    {"ge.Node", "registerScriptHandler", nodeRegisterScriptHandler},
    {"ge.Node", "unregisterScriptHandler", nodeUnregisterScriptHandler},
    {"ge.Node", "scheduleUpdateWithPriorityLua", nodeScheduleUpdateWithPriorityLua},
    {"ge.Node", "unscheduleUpdate", nodeUnscheduleUpdate},
    {"ge.Node", "getPosition", nodeGetPosition},
    {"ge.Node", "setContentSize", nodeSetContentSize},
    {"ge.Node", "setAnchorPoint", nodeSetAnchorPoint},
    {"ge.Node", "enumerateChildren", nodeEnumerateChildren},
    {"ge.Node", "setAdditionalTransform", nodeSetAdditionalTransform},
    {"ge.Node", "setRotationQuat", nodeSetRotationQuat},
    {"ge.Scheduler", "scheduleScriptFunc", schedulerScheduleScriptFunc},
    {"ge.Scheduler", "unscheduleScriptEntry", schedulerUnscheduleScriptEntry},
    {"ge.ComponentLua", "getScriptObject", componentLuaGetScriptObject},
};

// Classes whose constructor scripts also reach under the class's own name
// ("ge.Image:Image"): the generated "new" serves both.
const std::pair<const char*, const char*> kNamedConstructors[] = {{"ge.Touch", "Touch"}, {"ge.Image", "Image"}};

// Copies the class's "new" to a second name. It has to run after the generated bindings have
// stored "new": before that the lookup gives nil, and storing nil adds nothing.
void nameConstructors(lua_State* L)
{
    for (const auto& [className, name] : kNamedConstructors) {
        lua_pushstring(L, className);
        // tolua keeps class tables in the registry under the class name. For a class that is not
        // registered this gives nil, which is skipped and popped like a table.
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, name);
            lua_pushstring(L, "new");
            // The stack holds class, name, "new", so -3 is the class. lua_rawget replaces "new"
            // with the function, and lua_rawset then finds the class at -3 again and takes name
            // and function off.
            lua_rawget(L, -3);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
}

} // namespace

// Expects the generated classes to be in place, since a function stored earlier would be
// overwritten by them. A null state is ignored, and 0 is returned either way.
int register_core_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    for (const ManualFunction& entry : kManualFunctions)
        ge::lua::store(L, entry.className, entry.name, entry.function);
    // Shares the order requirement of the stores above, as it reads what the generated bindings
    // put there.
    nameConstructors(L);
    register_event_listener_bindings(L);
    register_action_menu_bindings(L);
    register_template_class_bindings(L);
    register_polygon_bindings(L);
    register_layer_input_bindings(L);
    register_graphics_bindings(L);
    register_service_bindings(L);
    return 0;
}

// Builds the ge and ge.utils functions directly, without the class table mechanism above.
// tolua_module reuses a table that already exists, so what ge holds stays in it.
int register_ge_utils(lua_State* L)
{
    if (!L)
        return 0;
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    // The null name opens the global table. Each tolua_beginmodule pushes a table that its
    // tolua_endmodule pops, so the three begins here need the three ends below to leave the stack
    // as it was.
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    // Registered while ge is the open module, hence ge.setLoadLimits; the functions after the next
    // tolua_beginmodule land in ge.utils.
    tolua_function(L, "setLoadLimits", setLoadLimits);
    tolua_function(L, "getLoadLimits", getLoadLimits);
    tolua_module(L, "utils", 0);
    tolua_beginmodule(L, "utils");
    tolua_function(L, "captureScreen", utilsCaptureScreen);
    tolua_function(L, "findChildren", utilsFindChildren);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}
