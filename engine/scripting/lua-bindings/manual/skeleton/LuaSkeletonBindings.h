#pragma once
// Skeleton animations for scripts: sk.SkeletonAnimation made from files, and
// Lua handlers of its start, end, complete and event notifications.

struct lua_State;

// Adds the hand-written functions to sk.SkeletonAnimation.
int lua_register_skeleton_manual(lua_State* L);
// The generated "sk" classes, then the hand-written functions.
int lua_register_skeleton_module(lua_State* L);
