#pragma once

struct lua_State;

namespace ge {
struct NavMeshAgentParam;
struct OffMeshLinkData;
} // namespace ge

// Agent parameters from a Lua table: every missing or non-number key takes
// its default (the two ranges scale the radius read just before). False for
// another value than a table; the stack is left as found.
bool luaval_to_navmeshagentparam(lua_State* L, int index, ge::NavMeshAgentParam* param);
// {startPosition = {x, y, z}, endPosition = {x, y, z}}.
void offmeshlinkdata_to_luaval(lua_State* L, const ge::OffMeshLinkData& data);

// The navigation module: the generated classes, then the hand-written
// agent creation, move with a callback, off-mesh link data and user data.
int register_navmesh_module(lua_State* L);
