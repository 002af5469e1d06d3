#pragma once

struct lua_State;

// The classes that are names of one template instance each (the curve eases
// and the particle presets): registered under their own names, below the
// generated base classes, with their creators.
int register_template_class_bindings(lua_State* L);
