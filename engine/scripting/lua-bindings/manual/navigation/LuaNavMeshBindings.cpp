// Hand-written navigation bindings: agents made from a parameter table, the
// agent's move with a Lua callback and its off-mesh link as a table.
#include "engine/scripting/lua-bindings/manual/navigation/LuaNavMeshBindings.h"

#include "engine/navigation/NavMeshAgent.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"

#include <lua.hpp>
#include <tolua++.h>

#include <cmath>
#include <memory>

namespace {

using ge::NavMeshAgent;
using ge::NavMeshAgentParam;

// Gives Lua scripts a navigation agent whose methods read their arguments from the Lua stack, call
// the C++ agent and push the result back. Creation turns a table into a parameter struct in which
// absent keys take defaults; a move may wrap a script function in a C++ callback that later calls
// back into Lua. Link data travels the other way, from a C++ struct to nested tables. Registration
// runs the generated bindings first, then stores these functions under the class name below.
constexpr const char* kAgentType = "ge.NavMeshAgent";

// The number under key of the table at index, or fallback when it is missing or not a number.
double numberOr(lua_State* L, int index, const char* key, double fallback)
{
    lua_getfield(L, index, key);
    // The type is tested rather than convertibility, so a numeric string such as "5" takes the
    // fallback too.
    const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
    // Popping the field restores the stack, so even a relative index stays valid for the next key.
    lua_pop(L, 1);
    return value;
}

// Truncated to an integer, then to its low 8 bits (any number, however large;
// an infinite one gives 0).
unsigned char byteOr(lua_State* L, int index, const char* key, unsigned char fallback)
{
    const double value = numberOr(L, index, key, fallback);
    if (!std::isfinite(value))
        return 0;
    // Converting an out-of-range double straight to unsigned char is undefined in C++, so the
    // value is reduced first: 300.7 becomes 300, then 44.
    double low = std::fmod(std::trunc(value), 256.0);
    // fmod keeps the sign of its first operand: -1 stays -1 here and becomes 255.
    if (low < 0)
        low += 256.0;
    return static_cast<unsigned char>(low);
}

// Expects the receiving table on top of the stack and leaves it there, with a table of x, y and z
// added under key.
void pushPosition(lua_State* L, const char* key, const ge::Vec3& v)
{
    lua_pushstring(L, key);
    lua_newtable(L);
    for (const auto& [name, value] : {std::pair<const char*, float>{"x", v.x}, {"y", v.y}, {"z", v.z}}) {
        lua_pushstring(L, name);
        lua_pushnumber(L, value);
        lua_rawset(L, -3);
    }
    // The key was pushed before the inner table, so the outer table now sits at -3.
    lua_rawset(L, -3);
}

int agentCreate(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, kAgentType);
    // Counted from the first real argument: with first at 2 and a top of 2, this gives 1.
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.NavMeshAgent:create", argc, 1);
    NavMeshAgentParam param;
    if (!luaval_to_navmeshagentparam(L, first, &param))
        return ge::lua::invalidArguments(L, "lua_ge_navmesh_NavMeshAgent_create");
    push_object_to_lua(L, kAgentType, NavMeshAgent::create(param));
    return 1;
}

int agentMove(lua_State* L)
{
    // The agent at index 1 is left out: agent:move(destination, callback) has a top of 3 and a
    // count of 2.
    const int argc = lua_gettop(L) - 1;
    NavMeshAgent* agent = ge::lua::self<NavMeshAgent>(L, kAgentType, "lua_ge_navmesh_NavMeshAgent_move");
    if (argc != 1 && argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.NavMeshAgent:move", argc, 1);
    ge::Vec3 destination;
    if (!lua_to_vec3(L, 2, &destination))
        return ge::lua::invalidArguments(L, "lua_ge_navmesh_NavMeshAgent_move");
    NavMeshAgent::MoveCallback callback;
    // Shared by the callback's copies; the function is let go when the agent
    // replaces the callback or ends.
    // nil in place of the function moves without one; another value raises.
    if (argc == 2 && !lua_isnil(L, 3)) {
        std::shared_ptr<ge::lua::LuaHandler> handler = ge::lua::handlerAt(L, 3);
        if (!handler)
            return ge::lua::argumentError(L, "lua_ge_navmesh_NavMeshAgent_move", "ge.NavMeshAgent:move", 2, 3,
                                          "function or nil");
        callback = [handler](NavMeshAgent* self, float totalTimeAfterMove) {
            // The stack is looked up when the move reports, not when it starts; without one the
            // report is dropped.
            ge::LuaStack* stack = handler->stack();
            if (!stack)
                return;
            if (self)
                stack->pushObject(self, kAgentType);
            else
                lua_pushnil(stack->getLuaState());
            stack->pushFloat(totalTimeAfterMove);
            // The 2 counts the values just pushed, agent then time. A missing agent is pushed as
            // nil so that the time stays the second argument.
            stack->executeFunctionByHandler(handler->handler(), 2);
        };
    }
    // The callback is still empty here when the script gave no function or nil.
    agent->move(destination, callback);
    // Cutting the stack back to the agent makes it the return value, so calls can be chained.
    lua_settop(L, 1);
    return 1;
}

int agentGetCurrentOffMeshLinkData(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    NavMeshAgent* agent =
        ge::lua::self<NavMeshAgent>(L, kAgentType, "lua_ge_navmesh_NavMeshAgent_getCurrentOffMeshLinkData");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.NavMeshAgent:getCurrentOffMeshLinkData", argc, 0);
    offmeshlinkdata_to_luaval(L, agent->getCurrentOffMeshLinkData());
    return 1;
}

// The agent carries no script value: reading gives the agent back, writing
// is refused.
int agentGetUserData(lua_State* L)
{
    // Settop also fills up: a call with no argument at all returns nil.
    lua_settop(L, 1);
    return 1;
}

// Both paths end in an error helper and leave the agent untouched; the argument count only picks
// which error is reported.
int agentSetUserData(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc == 1)
        return ge::lua::invalidArguments(L, "lua_ge_navmesh_NavMeshAgent_setUserData");
    return ge::lua::wrongArgumentCount(L, "ge.NavMeshAgent:setUserData", argc, 1);
}

} // namespace

bool luaval_to_navmeshagentparam(lua_State* L, int index, NavMeshAgentParam* param)
{
    // Checked before the first write, so a false return leaves the caller's struct as it was.
    if (!L || !param || !lua_istable(L, index))
        return false;
    NavMeshAgentParam& p = *param;
    // Kept as a double because two later defaults derive from it: the default 0.6 gives ranges of
    // 7.2 and 18, a radius of 1 gives 12 and 30.
    const double radius = numberOr(L, index, "radius", 0.6);
    p.radius = static_cast<float>(radius);
    p.height = static_cast<float>(numberOr(L, index, "height", 2.0));
    p.maxAcceleration = static_cast<float>(numberOr(L, index, "maxAcceleration", 8.0));
    p.maxSpeed = static_cast<float>(numberOr(L, index, "maxSpeed", 3.5));
    p.collisionQueryRange = static_cast<float>(numberOr(L, index, "collisionQueryRange", radius * 12.0));
    p.pathOptimizationRange = static_cast<float>(numberOr(L, index, "pathOptimizationRange", radius * 30.0));
    p.separationWeight = static_cast<float>(numberOr(L, index, "separationWeight", 2.0));
    // The default covers only a missing or non-number key; a number too large for a byte wraps
    // instead, so 256 gives 0.
    p.updateFlags = byteOr(L, index, "updateFlags", 27);
    p.obstacleAvoidanceType = byteOr(L, index, "obstacleAvoidanceType", 3);
    p.queryFilterType = byteOr(L, index, "queryFilterType", 0);
    return true;
}

// Leaves one new table on top of the stack, which the calling binding returns as its single
// result; with a null state nothing is pushed.
void offmeshlinkdata_to_luaval(lua_State* L, const ge::OffMeshLinkData& data)
{
    if (!L)
        return;
    lua_newtable(L);
    pushPosition(L, "startPosition", data.startPosition);
    pushPosition(L, "endPosition", data.endPosition);
}

int register_navmesh_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        register_all_ge_navmesh(L);
        ge::lua::store(L, kAgentType,
                       {{"create", agentCreate},
                        {"move", agentMove},
                        {"getCurrentOffMeshLinkData", agentGetCurrentOffMeshLinkData},
                        {"getUserData", agentGetUserData},
                        {"setUserData", agentSetUserData}});
    }
    // Outside the branch, since the global was pushed whether or not it is a table.
    lua_pop(L, 1);
    return 1;
}
