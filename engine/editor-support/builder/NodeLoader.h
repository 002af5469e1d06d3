#pragma once

// The base of every node loader: builds the engine node of one node record
// and reads its property records. Each loader declares the properties it
// applies as a table of (value type, name, setter); a name no table of the
// loader's chain takes ends in the base's custom properties or a log line.

#include "engine/editor-support/builder/BuilderInterfaces.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vec2.h"
#include "engine/renderer/RenderTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace ge {
class Node;
}

namespace ge::builder {

class BuilderReader;

// One decoded property value; the field used depends on the value type.
struct PropertyValue {
    PropertyValueType type = PropertyValueType::Position;
    Vec2 point;
    Size size;
    float pair[2] = {0, 0}; // Scale, FloatWithVariance, FloatPair
    float number = 0; // Float, Degrees, ScaledFloat
    int integer = 0; // Integer, Choice
    bool flags[2] = {false, false};
    std::uint8_t byte = 0;
    Color3B color;
    Color4F colors[2]; // colour, then variance
    BlendFunc blend{0, 0};
    std::string text;
    // A sprite frame, animation, texture or nested root: owned elsewhere.
    Ref* object = nullptr;
    // A menu or control callback that resolved to a handler.
    bool hasBinding = false;
    Ref* bindingTarget = nullptr;
    MenuHandler menuHandler = nullptr;
    ControlHandler controlHandler = nullptr;
    int controlEvents = 0;
};

// Where a stored point lies in its container, by position reference code;
// (0, 0) for an unknown code.
Vec2 absolutePosition(const Vec2& point, int referenceCode, const Size& container, const std::string& propertyName);
// Sets the node's scales, times the resolution scale for reference code 1.
void applyRelativeScale(Node* node, float scaleX, float scaleY, int referenceCode, const std::string& propertyName);

class NodeLoader : public Ref {
public:
    static NodeLoader* create();

    virtual Node* buildNode(Node* parent, BuilderReader* reader);
    virtual void readProperties(Node* node, Node* parent, BuilderReader* reader);
    virtual ValueMap& customProperties() { return _customProperties; }

protected:
    using Setter = std::function<void(Node*, const PropertyValue&, BuilderReader*)>;

    NodeLoader();
    virtual Node* newNode(Node* parent, BuilderReader* reader);
    // Loaders add their setters after their base's; the newest wins a name.
    void addSetter(PropertyValueType type, const char* name, Setter setter);
    // A setter for nodes of type T only (a nested root may be of any class).
    template <class T>
    void addSetterFor(PropertyValueType type, const char* name, void (*apply)(T*, const PropertyValue&))
    {
        addSetter(type, name, [apply](Node* node, const PropertyValue& value, BuilderReader*) {
            if (auto* typed = dynamic_cast<T*>(node))
                apply(typed, value);
        });
    }
    // Takes the name and does nothing, without a message.
    void acceptSilently(PropertyValueType type, const char* name);

private:
    // False when the data ended or was damaged (the reader knows which).
    bool readValue(Node* node, Node* parent, const std::string& name, BuilderReader* reader, PropertyValue& value);
    void readCallbackValue(Node* node, BuilderReader* reader, PropertyValue& value, bool control);
    void applyProperty(Node* node, const std::string& name, const PropertyValue& value, BuilderReader* reader);

    struct Entry {
        PropertyValueType type;
        std::string name;
        Setter setter;
    };
    std::vector<Entry> _setters;
    ValueMap _customProperties;
};

} // namespace ge::builder
