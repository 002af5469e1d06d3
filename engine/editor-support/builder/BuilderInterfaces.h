#pragma once

// What a builder document's outlets and callbacks are bound through, and the
// codes of the document format the loaders and the player share.

#include "engine/extensions/Control.h"
#include "engine/foundation/Value.h"

namespace ge {
class Node;
class Ref;
} // namespace ge

namespace ge::builder {

class NodeLoader;

// The value layouts of property records and keyframes.
enum class PropertyValueType : int {
    Position = 0,
    Size,
    Point,
    PointVariant,
    Scale,
    Degrees,
    Integer,
    Float,
    FloatWithVariance,
    Bool,
    SpriteFrame,
    Texture,
    Byte,
    Color3,
    Color4WithVariance,
    Flip,
    BlendFunc,
    BitmapFontFile,
    Text,
    FontName,
    Choice,
    MenuCallback,
    Animation,
    SubDocument,
    String,
    ControlCallback,
    ScaledFloat,
    FloatPair,
    Count
};

enum class PositionReference : int {
    BottomLeft = 0,
    TopLeft,
    TopRight,
    BottomRight,
    Percent,
    ResolutionScaled
};
enum class SizeReference : int {
    Absolute = 0,
    Percent,
    ContainerInset,
    WidthPercent,
    HeightPercent,
    ResolutionScaled
};
enum class ScaleReference : int {
    Absolute = 0,
    ResolutionScaled
};
// Who an outlet or a callback is bound on.
enum class BindingTarget : int {
    None = 0,
    DocumentRoot = 1,
    Owner = 2
};

using MenuHandler = void (Ref::*)(Ref* sender);
using ControlHandler = extension::Control::ActionHandler;
using KeyframeHandler = void (Ref::*)(Node* node);

class BuilderMemberVariableAssigner {
public:
    virtual ~BuilderMemberVariableAssigner() = default;
    // True when the target took the node.
    virtual bool assignMemberVariable(Ref* target, const char* memberVariableName, Node* node) = 0;
    virtual bool assignCustomProperty(Ref* target, const char* propertyName, const Value& value) { return false; }
};

class BuilderSelectorResolver {
public:
    virtual ~BuilderSelectorResolver() = default;
    // Null when the resolver has no handler of that name.
    virtual MenuHandler resolveMenuItemHandler(Ref* target, const char* name) = 0;
    virtual KeyframeHandler resolveKeyframeCallback(Ref* target, const char* name) { return nullptr; }
    virtual ControlHandler resolveControlHandler(Ref* target, const char* name) = 0;
};

class NodeLoaderListener {
public:
    virtual ~NodeLoaderListener() = default;
    virtual void nodeLoaded(Node* node, NodeLoader* loader) = 0;
};

} // namespace ge::builder
