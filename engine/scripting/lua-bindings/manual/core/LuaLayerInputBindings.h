#pragma once

struct lua_State;

namespace ge {
class Layer;
class Ref;
} // namespace ge

// Builds (or drops) the script touch listener of a layer from the settings in
// its state table.
void setTouchEnabledForLayer(ge::Layer* layer, bool enabled);
// A dying object's fixed-priority touch listener leaves the dispatcher.
void forgetLayerInput(ge::Ref* object);
// Stores the seventeen input functions into "ge.Layer".
void register_layer_input_bindings(lua_State* L);
