#pragma once

// The loaders of the node classes a builder document may name. Each makes its
// engine node and adds setters for the properties of that kind; names it does
// not take fall to its base loader.

#include "engine/editor-support/builder/NodeLoader.h"

namespace ge::builder {

// Declares a loader class: its create, its constructor (which adds its
// setters) and the node it makes.
#define GE_BUILDER_LOADER(Name, Base)                                                                                  \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        static Name* create();                                                                                         \
                                                                                                                       \
    protected:                                                                                                         \
        Name();                                                                                                        \
        Node* newNode(Node* parent, BuilderReader* reader) override;                                                   \
    }

GE_BUILDER_LOADER(LayerLoader, NodeLoader);
GE_BUILDER_LOADER(LayerColorLoader, LayerLoader);
GE_BUILDER_LOADER(LayerGradientLoader, LayerLoader);
GE_BUILDER_LOADER(MenuLoader, LayerLoader);
GE_BUILDER_LOADER(SpriteLoader, NodeLoader);
GE_BUILDER_LOADER(LabelBMFontLoader, NodeLoader);
GE_BUILDER_LOADER(LabelTTFLoader, NodeLoader);
GE_BUILDER_LOADER(Scale9SpriteLoader, NodeLoader);
GE_BUILDER_LOADER(ScrollViewLoader, NodeLoader);
GE_BUILDER_LOADER(BuilderFileLoader, NodeLoader);
GE_BUILDER_LOADER(ParticleSystemQuadLoader, NodeLoader);

// Bases only: the menu item's "block" and "isEnabled", the control's
// "enabled", "selected" and "geControl".
class MenuItemLoader : public NodeLoader {
protected:
    MenuItemLoader();
};
class ControlLoader : public NodeLoader {
protected:
    ControlLoader();
};

GE_BUILDER_LOADER(MenuItemImageLoader, MenuItemLoader);
GE_BUILDER_LOADER(ControlButtonLoader, ControlLoader);

#undef GE_BUILDER_LOADER

} // namespace ge::builder
