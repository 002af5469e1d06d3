/*
 * Reads the property records of a node from a builder document and applies them. buildNode makes
 * the node and clears the custom values of the previous one; readProperties walks the records,
 * readValue decodes each by its type, and applyProperty passes the result to a registered setter.
 * Records carry no length, so each value must be decoded in full and in stream order even if it
 * will not be applied. For several types, an animated property is also handed to the animation
 * manager as its base. A failure is remembered by the reader and ends the walk.
 */
#include "engine/editor-support/builder/NodeLoader.h"

#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderFile.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

#include <cmath>
#include <new>

namespace ge::builder {

using T = PropertyValueType;

namespace {

// Cuts towards zero, so 105.6 gives 105 and -2.5 gives -2.
float whole(float value)
{
    return std::trunc(value);
}

// Whether a nested root declared the name as one its container may set.
bool declares(Node* nestedRoot, const std::string& name)
{
    // The list is the array that declareOverridable left as the root's user object. A root with no
    // user object, or one of another class, has declared nothing.
    auto* names = dynamic_cast<__Array*>(nestedRoot->getUserObject());
    if (!names)
        return false;
    for (std::int64_t i = 0; i < names->count(); ++i)
        if (auto* entry = dynamic_cast<__String*>(names->getObjectAtIndex(i)); entry && entry->_string == name)
            return true;
    return false;
}

// Adds the name to the document root's list of overridable properties.
void declareOverridable(Node* root, const std::string& name)
{
    // The list lives in the node's user object slot, where declares looks for it when this
    // document is nested in another.
    Ref* userObject = root->getUserObject();
    auto* names = dynamic_cast<__Array*>(userObject);
    if (!names) {
        if (userObject)
            return; // someone else's object: leave it alone
        // The first declared name creates the list; later ones find it and append. Names are not
        // checked for repeats, which declares does not mind.
        names = __Array::create();
        root->setUserObject(names);
    }
    names->addObject(__String::create(name));
}

} // namespace

// Turns a stored position into parent coordinates. In a container of 480 by 320, the point (10,
// 20) becomes (10, 300) from the top left, (470, 300) from the top right and (470, 20) from the
// bottom right.
Vec2 absolutePosition(const Vec2& point, int referenceCode, const Size& container, const std::string&)
{
    switch (static_cast<PositionReference>(referenceCode)) {
    case PositionReference::BottomLeft: return point;
    case PositionReference::TopLeft: return Vec2(point.x, container.height - point.y);
    case PositionReference::TopRight: return Vec2(container.width - point.x, container.height - point.y);
    case PositionReference::BottomRight: return Vec2(container.width - point.x, point.y);
    case PositionReference::Percent:
        // 50 and 25 percent of 480 by 320 give (240, 80); fractions are cut off, so the result
        // lies on whole units.
        return Vec2(whole(container.width * point.x / 100.0f), whole(container.height * point.y / 100.0f));
    case PositionReference::ResolutionScaled: return point * BuilderReader::getResolutionScale();
    }
    // Reached for a code outside the enum, which the cast above lets through.
    return Vec2::ZERO;
}

// Other reference codes leave the factors as stored. Both axes are set even when they are equal.
void applyRelativeScale(Node* node, float scaleX, float scaleY, int referenceCode, const std::string&)
{
    if (referenceCode == static_cast<int>(ScaleReference::ResolutionScaled)) {
        scaleX *= BuilderReader::getResolutionScale();
        scaleY *= BuilderReader::getResolutionScale();
    }
    node->setScaleX(scaleX);
    node->setScaleY(scaleY);
}

NodeLoader* NodeLoader::create()
{
    auto* loader = new (std::nothrow) NodeLoader();
    if (loader)
        loader->autorelease();
    return loader;
}

// These setters are open to every loader, as derived constructors run after this one. Being first
// in the list, they are the last to be tried, so a derived setter with the same type and name
// takes precedence.
NodeLoader::NodeLoader()
{
    addSetter(T::Position, "position",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setPosition(v.point); });
    addSetter(T::Point, "anchorPoint",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setAnchorPoint(v.point); });
    addSetter(T::Size, "contentSize",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setContentSize(v.size); });
    // The pair already includes any resolution scale, because readValue multiplies it in.
    addSetter(T::Scale, "scale", [](Node* n, const PropertyValue& v, BuilderReader*) {
        n->setScaleX(v.pair[0]);
        n->setScaleY(v.pair[1]);
    });
    addSetter(T::Degrees, "rotation",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setRotation(v.number); });
    addSetter(T::Degrees, "rotationX",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setRotationSkewX(v.number); });
    addSetter(T::Degrees, "rotationY",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setRotationSkewY(v.number); });
    addSetter(T::FloatPair, "skew", [](Node* n, const PropertyValue& v, BuilderReader*) {
        n->setSkewX(v.pair[0]);
        n->setSkewY(v.pair[1]);
    });
    addSetter(T::Integer, "tag", [](Node* n, const PropertyValue& v, BuilderReader*) { n->setTag(v.integer); });
    addSetter(T::Bool, "visible", [](Node* n, const PropertyValue& v, BuilderReader*) { n->setVisible(v.flags[0]); });
    addSetter(T::Bool, "ignoreAnchorPointForPosition",
              [](Node* n, const PropertyValue& v, BuilderReader*) { n->setIgnoreAnchorPointForPosition(v.flags[0]); });
}

// Appends without looking for an existing entry. A repeated type and name is allowed, and the
// later entry wins in applyProperty.
void NodeLoader::addSetter(PropertyValueType type, const char* name, Setter setter)
{
    _setters.push_back({type, name, std::move(setter)});
}

// An empty setter ends the search in applyProperty, so the property is neither logged, kept as a
// custom value, nor passed to a base loader's setter.
void NodeLoader::acceptSilently(PropertyValueType type, const char* name)
{
    addSetter(type, name, [](Node*, const PropertyValue&, BuilderReader*) {});
}

Node* NodeLoader::newNode(Node*, BuilderReader*)
{
    return Node::create();
}

// The loader is reused from node to node, so custom values are cleared here; those of a node must
// be taken before the loader builds its next one.
Node* NodeLoader::buildNode(Node* parent, BuilderReader* reader)
{
    Node* node = newNode(parent, reader);
    _customProperties.clear();
    return node;
}

// Regular properties come first, then the extra ones, in one run of records. The order matters for
// a nested document: the regular record that embeds it must be applied before the extras can be
// sent to it.
void NodeLoader::readProperties(Node* node, Node* parent, BuilderReader* reader)
{
    const auto regularCount = static_cast<std::uint32_t>(reader->readVarInt(false));
    const auto extraCount = static_cast<std::uint32_t>(reader->readVarInt(false));
    // Added in 64 bits, since two large 32-bit counts could wrap round to a small total and get
    // past the size check.
    const std::uint64_t total = std::uint64_t(regularCount) + extraCount;
    // Type, name and platform: three bytes at least per record.
    if (!reader->fits(total, 3))
        return;
    BuilderAnimationManager* manager = reader->getAnimationManager();
    for (std::uint64_t i = 0; i < total; ++i) {
        const int typeCode = reader->readVarInt(false);
        const std::string name = reader->readTableString();
        const std::uint8_t platform = reader->readUInt8();
        // Checked before the type code is used, because a failed read leaves nothing meaningful in
        // the three fields.
        if (reader->hasFailed())
            return;
        if (typeCode < 0 || typeCode >= static_cast<int>(T::Count)) {
            // The record's length is unknown: the rest can't be read.
            log("Unexpected property type: '%d'!\n", typeCode);
            reader->fail("a property of unknown type");
            return;
        }
        // Platform 0 and 1 are applied here. Records for other platforms are still decoded below
        // to move the reader past them.
        bool applies = platform == 0 || platform == 1;
        Node* target = node;
        // An extra property on a placeholder belongs to the embedded root, and is applied only if
        // that root declared its name. On the root of this document it works the other way round:
        // the name is added to the list that a containing document may set.
        if (i >= regularCount) {
            auto* placeholder = dynamic_cast<BuilderFile*>(node);
            if (placeholder && placeholder->getEmbeddedNode()) {
                target = placeholder->getEmbeddedNode();
                applies = applies && declares(target, name);
            } else if (!placeholder && node == manager->getRootNode()) {
                declareOverridable(node, name);
            }
        }
        PropertyValue value;
        value.type = static_cast<T>(typeCode);
        // The target is passed and not the node, so base values of a redirected property are
        // recorded against the embedded root.
        if (!readValue(target, parent, name, reader, value))
            return;
        // This comes after readValue on purpose: skipping earlier would leave the value's bytes to
        // be read as the next record.
        if (!applies)
            continue;
        // A control callback that found no handler has nothing to attach, so it is dropped before
        // the setter search.
        if (value.type == T::ControlCallback && !value.hasBinding)
            continue;
        if (value.type == T::BitmapFontFile) {
            // The stored name is relative to the document and is resolved here, once the property
            // is known to apply. Font names and plain texts are left as read.
            value.text = reader->documentFile(value.text);
            if (value.text.empty())
                continue;
        }
        applyProperty(target, name, value, reader);
    }
}

bool NodeLoader::readValue(Node* node, Node* parent, const std::string& name, BuilderReader* reader,
                           PropertyValue& value)
{
    BuilderAnimationManager* manager = reader->getAnimationManager();
    std::set<std::string>* animated = reader->getAnimatedProperties();
    // The set of animated names may be absent, in which case no base values are recorded.
    const bool isAnimated = animated && animated->count(name) != 0;
    switch (value.type) {
    case T::Position: {
        const float x = reader->readPackedFloat();
        const float y = reader->readPackedFloat();
        const int code = reader->readVarInt(false);
        // Percentages and corner offsets need the size of the parent's container, which the
        // manager supplies.
        value.point = absolutePosition(Vec2(x, y), code, manager->getContainerSize(parent), name);
        node->setPosition(value.point);
        // The base value keeps the raw coordinates with their reference code, not the resolved
        // point, so the position can be worked out again from them.
        if (isAnimated)
            manager->setBaseValue(Value(ValueVector{Value(x), Value(y), Value(code)}), node, name);
        break;
    }
    case T::Point:
    case T::PointVariant:
        value.point.x = reader->readPackedFloat();
        value.point.y = reader->readPackedFloat();
        break;
    case T::Size: {
        const float width = reader->readPackedFloat();
        const float height = reader->readPackedFloat();
        const int code = reader->readVarInt(false);
        const Size container = manager->getContainerSize(parent);
        value.size = Size(width, height);
        // The code says how the two numbers relate to the container: 1 takes both as percentages,
        // 2 as margins to subtract, 3 and 4 treat just the width or just the height as a
        // percentage, and 5 applies the resolution scale. In a container 320 wide, a width of 33
        // gives 105 under code 1 (105.6 cut off) and 287 under code 2.
        switch (code) {
        case 0: break;
        case 1: value.size = Size(whole(width * container.width / 100), whole(height * container.height / 100)); break;
        case 2: value.size = Size(container.width - width, container.height - height); break;
        case 3: value.size.width = whole(width * container.width / 100); break;
        case 4: value.size.height = whole(height * container.height / 100); break;
        case 5: value.size = Size(width, height) * BuilderReader::getResolutionScale(); break;
        // The size stays as stored and reading goes on, since the record has been consumed in
        // full.
        default: log("Unknown builder type."); break;
        }
        break;
    }
    case T::Scale: {
        const float x = reader->readPackedFloat();
        const float y = reader->readPackedFloat();
        const int code = reader->readVarInt(false);
        applyRelativeScale(node, x, y, code, name);
        if (isAnimated)
            manager->setBaseValue(Value(ValueVector{Value(x), Value(y), Value(code)}), node, name);
        // Repeats the scaling for the setter, which would otherwise overwrite the node's scale
        // with raw factors. With code 1 and a resolution scale of 2, a stored 1.5 becomes 3 in the
        // pair, while the base value above keeps 1.5 and the code.
        const float factor = code == 1 ? BuilderReader::getResolutionScale() : 1.0f;
        value.pair[0] = x * factor;
        value.pair[1] = y * factor;
        break;
    }
    case T::Degrees:
        value.number = reader->readPackedFloat();
        if (isAnimated)
            manager->setBaseValue(Value(value.number), node, name);
        break;
    case T::Float: value.number = reader->readPackedFloat(); break;
    case T::ScaledFloat: {
        value.number = reader->readPackedFloat();
        // The flag is read whatever its value, as it is part of the record.
        if (reader->readVarInt(false) == 1)
            value.number *= BuilderReader::getResolutionScale();
        break;
    }
    case T::Integer:
    // Read as signed, unlike the counts and codes; the setters for Choice clamp the result to
    // their own range.
    case T::Choice: value.integer = reader->readVarInt(true); break;
    case T::FloatWithVariance:
    case T::FloatPair:
        value.pair[0] = reader->readPackedFloat();
        value.pair[1] = reader->readPackedFloat();
        break;
    case T::Bool:
        value.flags[0] = reader->readFlag();
        if (isAnimated)
            manager->setBaseValue(Value(value.flags[0]), node, name);
        break;
    case T::SpriteFrame: {
        const std::string sheet = reader->readTableString();
        const std::string frame = reader->readTableString();
        // Both strings are read before this test so that the reader stands at the next record. An
        // empty frame name means no frame, and nothing is recorded for the animation.
        if (reader->hasFailed() || frame.empty())
            break;
        value.object = reader->resolveSpriteFrame(sheet, frame);
        if (isAnimated)
            manager->setObject(value.object, node, name);
        break;
    }
    case T::Animation: {
        const std::string file = BuilderReader::stripDirectory(reader->documentFile(reader->readTableString()));
        const std::string animation = BuilderReader::stripDirectory(reader->readTableString());
        if (reader->hasFailed() || file.empty() || animation.empty())
            break;
        // The file goes into the cache first, because the animation is then looked up there by
        // name.
        AnimationCache::getInstance()->addAnimationsWithFile(file);
        value.object = AnimationCache::getInstance()->getAnimation(animation);
        break;
    }
    case T::Texture: {
        const std::string file = reader->documentFile(reader->readTableString());
        if (!reader->hasFailed() && !file.empty())
            value.object = Director::getInstance()->getTextureCache()->addImage(file);
        break;
    }
    case T::Byte:
        value.byte = reader->readUInt8();
        if (isAnimated)
            manager->setBaseValue(Value(value.byte), node, name);
        break;
    case T::Color3: {
        // Separate variables fix the order of the reads. As arguments of one call they could be
        // evaluated in any order and swap the channels.
        const std::uint8_t r = reader->readUInt8(), g = reader->readUInt8(), b = reader->readUInt8();
        value.color = Color3B(r, g, b);
        if (isAnimated)
            manager->setBaseValue(Value(ValueMap{{"r", Value(r)}, {"g", Value(g)}, {"b", Value(b)}}), node, name);
        break;
    }
    // Eight floats: red, green, blue and alpha of the base colour, then the same four for the
    // variance.
    case T::Color4WithVariance:
        for (Color4F& color : value.colors) {
            color.r = reader->readPackedFloat();
            color.g = reader->readPackedFloat();
            color.b = reader->readPackedFloat();
            color.a = reader->readPackedFloat();
        }
        break;
    case T::Flip:
        value.flags[0] = reader->readFlag();
        value.flags[1] = reader->readFlag();
        break;
    case T::BlendFunc:
        value.blend.src = static_cast<std::uint32_t>(reader->readVarInt(false));
        value.blend.dst = static_cast<std::uint32_t>(reader->readVarInt(false));
        break;
    case T::BitmapFontFile:
    case T::String:
    case T::Text:
    case T::FontName: value.text = reader->readTableString(); break;
    case T::MenuCallback: readCallbackValue(node, reader, value, false); break;
    case T::ControlCallback: readCallbackValue(node, reader, value, true); break;
    case T::SubDocument: {
        const std::string file = reader->readTableString();
        // The nested root is returned as the value's object, and the setter of "builderFile" or
        // "container" puts it in place.
        if (!reader->hasFailed())
            value.object = reader->readNestedDocument(parent, file);
        break;
    }
    // readProperties has already turned this code away; the case keeps the switch complete.
    case T::Count: break;
    }
    // Failure is tested once here, so the cases above can read several fields without checking
    // each one.
    return !reader->hasFailed();
}

void NodeLoader::readCallbackValue(Node* node, BuilderReader* reader, PropertyValue& value, bool control)
{
    const std::string name = reader->readTableString();
    const int target = reader->readVarInt(false);
    // Menu items store no event mask. The 1 stands in for it in the script lists and in the value.
    const int events = control ? reader->readVarInt(false) : 1;
    // Target 0 means that no callback was set. The test follows the reads, so the record is
    // consumed either way.
    if (reader->hasFailed() || target == 0)
        return;
    // With script control, the name, node and events are added to three parallel lists and no
    // handler is looked up. The three calls must stay together so that the entries keep the same
    // index. The value gets no binding, so no native callback is attached.
    if (reader->isScriptControlled()) {
        if (target == static_cast<int>(BindingTarget::DocumentRoot)) {
            reader->addDocumentCallbackName(name);
            reader->addDocumentCallbackNode(node);
            reader->addDocumentCallbackControlEvents(events);
        } else if (control || target == static_cast<int>(BindingTarget::Owner)) {
            reader->addOwnerCallbackName(name);
            reader->addOwnerCallbackNode(node);
            reader->addOwnerCallbackControlEvents(events);
        }
        return;
    }
    Ref* object = target == 1   ? static_cast<Ref*>(reader->getAnimationManager()->getRootNode())
                  : target == 2 ? reader->getOwner()
                                : nullptr;
    // An unknown target code, a missing owner or an empty name leaves the callback unbound.
    if (!object || name.empty())
        return;
    // The target object is asked first if it can resolve names itself; the reader's resolver is
    // asked only when that gives no handler.
    auto* resolver = dynamic_cast<BuilderSelectorResolver*>(object);
    BuilderSelectorResolver* fallback = reader->getSelectorResolver();
    if (control) {
        ControlHandler handler = resolver ? resolver->resolveControlHandler(object, name.c_str()) : nullptr;
        if (!handler && fallback)
            handler = fallback->resolveControlHandler(object, name.c_str());
        value.controlHandler = handler;
    } else {
        MenuHandler handler = resolver ? resolver->resolveMenuItemHandler(object, name.c_str()) : nullptr;
        if (!handler && fallback)
            handler = fallback->resolveMenuItemHandler(object, name.c_str());
        value.menuHandler = handler;
    }
    // True when either kind of handler was found, so setters also test the handler they need.
    value.hasBinding = value.controlHandler || value.menuHandler;
    value.bindingTarget = object;
    value.controlEvents = events;
}

void NodeLoader::applyProperty(Node* node, const std::string& name, const PropertyValue& value, BuilderReader* reader)
{
    // Searched backwards so that the newest registration wins: a scroll view's "contentSize" is
    // found before NodeLoader's. Type and name must both match, and the search stops at the first
    // hit.
    for (auto it = _setters.rbegin(); it != _setters.rend(); ++it) {
        if (it->type == value.type && it->name == name) {
            it->setter(node, value, reader);
            return;
        }
    }
    // Four simple types without a setter are kept as custom properties under their name, a
    // repeated name replacing the earlier value. Other types are logged and dropped.
    switch (value.type) {
    case T::Integer: _customProperties[name] = Value(value.integer); break;
    case T::Bool: _customProperties[name] = Value(value.flags[0]); break;
    case T::Float: _customProperties[name] = Value(value.number); break;
    case T::String: _customProperties[name] = Value(value.text); break;
    default: log("Unexpected property: '%s'!\n", name.c_str()); break;
    }
}

} // namespace ge::builder
