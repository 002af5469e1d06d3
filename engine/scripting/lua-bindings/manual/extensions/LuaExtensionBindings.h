#pragma once

struct lua_State;

// The updaters' callbacks from Lua: "setDelegate" of ge.AssetsManager (a
// delegate whose three notifications call the script's handlers) and
// "create" of ge.EventListenerAssetsManagerEx, stored into the generated
// extension classes.
int lua_register_extension_manual(lua_State* L);
