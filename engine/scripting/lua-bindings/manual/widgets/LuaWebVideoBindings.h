#pragma once

struct lua_State;

// The Lua callbacks of the video player and the web view.
int lua_register_video_manual(lua_State* L);
int lua_register_webview_manual(lua_State* L);
