/*
 * Applies the properties that widgets have in common from three layout formats, JSON dictionaries,
 * binary node trees and FlatBuffers option tables, and writes those tables from XML. JSON and
 * binary share one table of keys: JSON gathers paired values in a local object, while the binary
 * road keeps them in the reader's pass, which has to be begun before keys are applied and ended
 * after. The option-table road has its own rows, used both for writing and for applying. Around
 * these stand helpers that turn a resource entry into a name and a kind, and a check that an
 * option table lies in the current buffer and verifies. The localiser and the conversion context
 * are shared by the whole process.
 */
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"

#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/LocalizationManager.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Widget.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ge::studio {

namespace {

// Built during static initialisation, this hands the factory the function that answers to the
// class name.
const ObjectFactory::TypeEntry registration("WidgetReader", &WidgetReader::createInstance);

// A function-local static is built on the first call, so the localiser can be set or read from
// other static initialisers too. It stays empty until setLocalizer is called.
std::function<std::string(const std::string&)>& localizer()
{
    static std::function<std::string(const std::string&)> function;
    return function;
}

// State for converting XML to option tables. The list is borrowed, not owned, and null means that
// sheet names are not collected.
struct ConversionContext {
    bool simulatorMode = false;
    std::vector<flatbuffers::Offset<flatbuffers::String>>* textureList = nullptr;
};
// There is one context for the process, so a conversion sees whatever the latest
// setConversionContext call left here.
ConversionContext& conversion()
{
    static ConversionContext context;
    return context;
}

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

// A name from a layout is only used when it stays beside the layout's
// resources; anything else is refused with a log line.
std::string containedName(const std::string& name)
{
    // Callers read the empty string returned on refusal as "no resource".
    if (isContainedResourceName(name))
        return name;
    log("studio widget reader: resource name \"%s\" leaves the resource folders; ignored", name.c_str());
    return {};
}

// Type 0 is a file and type 1 a sprite frame. With the folder "ui/", the file "a.png" becomes
// "ui/a.png", while a frame name is returned unchanged because it is looked up by name and not by
// path. Any other type gives an empty name.
std::string prefixedLocalName(const std::string& name, int type)
{
    if (type == 0) {
        const std::string contained = containedName(name);
        // A refused name must stay empty. With the folder put in front, it would look like a real
        // path to callers that test for emptiness.
        return contained.empty() ? contained : GUIReader::getInstance()->getFilePath() + contained;
    }
    if (type == 1)
        return name;
    return {};
}

// An entry's layout parameter as the old roads read it: both kinds are
// filled, and the type picks one (1 linear, 2 relative, any other none).
struct LayoutParameterParts {
    // Stays 0 when the entry has no type, and applyTo then leaves the widget's layout parameter
    // alone.
    int type = 0;
    // Autoreleased; the one picked is kept by its widget.
    ui::LinearLayoutParameter* linear = ui::LinearLayoutParameter::create();
    // Both kinds exist from the start because a binary entry may list its gravity or alignment
    // before its type, and those values need somewhere to go.
    ui::RelativeLayoutParameter* relative = ui::RelativeLayoutParameter::create();
    ui::Margin margin;

    // Call this after the last key has been read, since the type and the four margin sides may
    // arrive in any order. A type of 2 attaches the relative parameter and leaves the linear one
    // to the autorelease pool.
    void applyTo(ui::Widget& widget) const
    {
        linear->setMargin(margin);
        relative->setMargin(margin);
        if (type == 1)
            widget.setLayoutParameter(linear);
        else if (type == 2)
            widget.setLayoutParameter(relative);
    }
};

// A key of the layout parameter; the road reads its value as a number, a
// real and a text, and the key takes the one it is.
struct LayoutParameterKey {
    const char* name;
    // Takes the one reading that suits the key and ignores the other two.
    void (*apply)(LayoutParameterParts&, const FieldValue&);
};

using Parts = LayoutParameterParts;
using Gravity = ui::LinearLayoutParameter::LinearGravity;
using Align = ui::RelativeLayoutParameter::RelativeAlign;

// Shared by the JSON and binary roads. The order of rows does not matter here, because nothing
// reaches the widget until applyTo runs. Note that "marginDown" fills the bottom margin.
const LayoutParameterKey LayoutParameterKeys[] = {
    {"type", [](Parts& p, const FieldValue& value) { p.type = value.number; }},
    {"gravity", [](Parts& p, const FieldValue& value) { p.linear->setGravity(static_cast<Gravity>(value.number)); }},
    {"relativeName", [](Parts& p, const FieldValue& value) { p.relative->setRelativeName(value.name); }},
    {"relativeToName", [](Parts& p, const FieldValue& value) { p.relative->setRelativeToWidgetName(value.name); }},
    {"align", [](Parts& p, const FieldValue& value) { p.relative->setAlign(static_cast<Align>(value.number)); }},
    {"marginLeft", [](Parts& p, const FieldValue& value) { p.margin.left = value.real; }},
    {"marginTop", [](Parts& p, const FieldValue& value) { p.margin.top = value.real; }},
    {"marginRight", [](Parts& p, const FieldValue& value) { p.margin.right = value.real; }},
    {"marginDown", [](Parts& p, const FieldValue& value) { p.margin.bottom = value.real; }},
};

enum CommonKeyFlags : unsigned {
    // JSON: read only when the key is there.
    WhenPresent = 1u << 0,
    // Read with the colour properties on the JSON road; on the binary road a
    // common key only in a derived reader's pass.
    ColourRow = 1u << 1,
    // Binary: an empty text reads as the JSON default.
    EmptyIsDefault = 1u << 2,
};

// A common key of the old roads, in the order the JSON road reads them. An
// absent key reads as its JSON default. The JSON road applies a key with a
// setter at once and gathers the others, applying what it gathered at the
// group's last key; the binary road keeps a key with a pass part in the pass
// until the pass ends and applies the others as it meets them.
struct CommonKey {
    const char* name;
    // Decides which member of FieldValue is filled, and so which member the key's functions may
    // read.
    FieldKind kind; // Bool, Int, Float or String
    // One float serves the numeric kinds: a Bool takes non-zero as true and an Int casts it, so
    // 255 stays 255.
    float jsonDefault = 0;
    unsigned flags = 0;
    // A key needs this function or keep, or both. Where both are set, as for opacity and the
    // anchor sides, JSON uses this one and the binary road uses keep.
    void (*apply)(ui::Widget&, const FieldValue&) = nullptr;
    void (*keep)(PassValues&, const FieldValue&) = nullptr;
    // Called on the JSON road alone; on the binary road endBinaryPass sets the gathered values. A
    // new group therefore needs a line there as well.
    void (*applyKept)(ui::Widget&, const PassValues&) = nullptr;
    // Null reads as an empty string on the JSON road. A key flagged EmptyIsDefault must have a
    // text, because the binary road copies it into a string without a check.
    const char* jsonText = nullptr; // a string's JSON default
};

// A common key with each value named where it is written, as the readers' rows are.
class Key {
public:
    static Key boolean(const char* name) { return Key(name, FieldKind::Bool); }
    static Key integer(const char* name) { return Key(name, FieldKind::Int); }
    static Key real(const char* name) { return Key(name, FieldKind::Float); }
    static Key string(const char* name) { return Key(name, FieldKind::String); }

    Key jsonDefault(float value) const
    {
        return with([&](CommonKey& k) { k.jsonDefault = value; });
    }
    // Flags are added to those already set, so repeated calls in one chain accumulate.
    Key flags(unsigned flags) const
    {
        return with([&](CommonKey& k) { k.flags |= flags; });
    }
    // Sets the widget as the key is read.
    Key apply(void (*apply)(ui::Widget&, const FieldValue&)) const
    {
        return with([&](CommonKey& k) { k.apply = apply; });
    }
    // Keeps the value in the pass, for the group's setter.
    Key keep(void (*keep)(PassValues&, const FieldValue&)) const
    {
        return with([&](CommonKey& k) { k.keep = keep; });
    }
    // The group's setter, at its last key.
    Key applyKept(void (*applyKept)(ui::Widget&, const PassValues&)) const
    {
        return with([&](CommonKey& k) { k.applyKept = applyKept; });
    }
    Key jsonText(const char* text) const
    {
        return with([&](CommonKey& k) { k.jsonText = text; });
    }

    // The implicit conversion lets a finished chain stand directly as an element of a CommonKey
    // array.
    operator CommonKey() const { return _key; }

private:
    Key(const char* name, FieldKind kind) : _key{name, kind} {}

    // Each step changes a copy and returns it, which allows chaining on temporaries and leaves the
    // key it started from untouched.
    template <class Set>
    Key with(const Set& set) const
    {
        Key key = *this;
        set(key._key);
        return key;
    }

    CommonKey _key;
};

using W = ui::Widget;
using V = FieldValue;
using PV = PassValues;

// Within a group the key with the setter must come last, because the JSON road walks this table
// from top to bottom. With x 10 and y 20, the x row only stores 10, and the y row stores 20 and
// then sets the position (10, 20) once. The binary road searches by name, so the order of rows
// does not affect it.
const CommonKey CommonKeys[] = {
    Key::boolean("ignoreSize").flags(WhenPresent).apply([](W& w, const V& v) { w.ignoreContentAdaptWithSize(v.flag); }),
    Key::integer("sizeType").apply([](W& w, const V& v) {
        w.setSizeType(static_cast<ui::Widget::SizeType>(v.number));
    }),
    Key::integer("positionType").apply([](W& w, const V& v) {
        w.setPositionType(static_cast<ui::Widget::PositionType>(v.number));
    }),
    Key::real("sizePercentX").keep([](PV& p, const V& v) { p.sizePercent.x = v.real; }),
    Key::real("sizePercentY")
        .keep([](PV& p, const V& v) { p.sizePercent.y = v.real; })
        .applyKept([](W& w, const PV& p) { w.setSizePercent(p.sizePercent); }),
    Key::real("positionPercentX").keep([](PV& p, const V& v) { p.positionPercent.x = v.real; }),
    Key::real("positionPercentY")
        .keep([](PV& p, const V& v) { p.positionPercent.y = v.real; })
        .applyKept([](W& w, const PV& p) { w.setPositionPercent(p.positionPercent); }),
    Key::real("width").keep([](PV& p, const V& v) { p.size.width = v.real; }),
    Key::real("height").keep([](PV& p, const V& v) { p.size.height = v.real; }),
    Key::boolean("adaptScreen")
        .keep([](PV& p, const V& v) { p.adaptToScreen = v.flag; })
        .applyKept([](W& w, const PV& p) {
            // Stands after width and height so that both are gathered by now. The window size
            // replaces them when the switch is on; an absent switch reads as false and the
            // gathered size is used.
            w.setContentSize(p.adaptToScreen ? Director::getInstance()->getWinSize() : p.size);
        }),
    Key::integer("tag").apply([](W& w, const V& v) { w.setTag(v.number); }),
    Key::integer("actiontag").apply([](W& w, const V& v) { w.setActionTag(v.number); }),
    Key::boolean("touchAble").apply([](W& w, const V& v) { w.setTouchEnabled(v.flag); }),
    Key::string("name").flags(EmptyIsDefault).apply([](W& w, const V& v) { w.setName(v.name); }).jsonText("default"),
    Key::real("x").keep([](PV& p, const V& v) { p.position.x = v.real; }),
    Key::real("y").keep([](PV& p, const V& v) { p.position.y = v.real; }).applyKept([](W& w, const PV& p) {
        w.setPosition(p.position);
    }),
    Key::real("scaleX").jsonDefault(1).apply([](W& w, const V& v) { w.setScaleX(v.real); }),
    Key::real("scaleY").jsonDefault(1).apply([](W& w, const V& v) { w.setScaleY(v.real); }),
    Key::real("rotation").apply([](W& w, const V& v) { w.setRotation(v.real); }),
    Key::boolean("visible").flags(WhenPresent).apply([](W& w, const V& v) { w.setVisible(v.flag); }),
    Key::integer("ZOrder").apply([](W& w, const V& v) { w.setLocalZOrder(v.number); }),
    Key::integer("opacity")
        .flags(ColourRow | WhenPresent)
        .apply([](W& w, const V& v) { w.setOpacity(static_cast<std::uint8_t>(v.number)); })
        .keep([](PV& p, const V& v) { p.opacity = v.number; }),
    Key::integer("colorR").jsonDefault(255).flags(ColourRow).keep(
        [](PV& p, const V& v) { p.colour.r = static_cast<std::uint8_t>(v.number); }),
    Key::integer("colorG").jsonDefault(255).flags(ColourRow).keep(
        [](PV& p, const V& v) { p.colour.g = static_cast<std::uint8_t>(v.number); }),
    Key::integer("colorB")
        .jsonDefault(255)
        .flags(ColourRow)
        .keep([](PV& p, const V& v) { p.colour.b = static_cast<std::uint8_t>(v.number); })
        .applyKept([](W& w, const PV& p) { w.setColor(p.colour); }),
    // On the JSON road a value that is no number keeps the anchor's side.
    Key::real("anchorPointX")
        .jsonDefault(NotApplied)
        .flags(ColourRow | WhenPresent)
        .apply([](W& w, const V& v) {
            // JSON sets one side at a time and reads the other back from the widget. From (0.5,
            // 0.5), an anchorPointX of 0 gives (0, 0.5), and an anchorPointY of 1 then gives (0,
            // 1).
            const Vec2 current = w.getAnchorPoint();
            w.setAnchorPoint(Vec2(std::isnan(v.real) ? current.x : v.real, current.y));
        })
        .keep([](PV& p, const V& v) { p.anchorPoint.x = v.real; }),
    Key::real("anchorPointY")
        .jsonDefault(NotApplied)
        .flags(ColourRow | WhenPresent)
        .apply([](W& w, const V& v) {
            const Vec2 current = w.getAnchorPoint();
            w.setAnchorPoint(Vec2(current.x, std::isnan(v.real) ? current.y : v.real));
        })
        .keep([](PV& p, const V& v) { p.anchorPoint.y = v.real; }),
    Key::boolean("flipX").flags(ColourRow).apply([](W& w, const V& v) { w.setFlippedX(v.flag); }),
    Key::boolean("flipY").flags(ColourRow).apply([](W& w, const V& v) { w.setFlippedY(v.flag); }),
};

// The JSON road over the common keys of one kind (the colour rows or the others).
void applyJsonKeys(ui::Widget& widget, const rapidjson::Value& options, bool colourRows)
{
    // This function runs twice for a widget that takes both groups of keys, once with colourRows
    // false and once with it true.
    JsonValueHelper& j = json();
    // Starts fresh on each call, so no half of a pair carries over from another widget. A group
    // must therefore lie wholly within the colour rows or wholly outside them.
    PassValues gathered;
    for (const CommonKey& key : CommonKeys) {
        // The first test picks the group asked for. The second keeps a missing key from being
        // applied as its default: without it, an entry that does not mention "visible" would read
        // as false and hide the widget.
        if (((key.flags & ColourRow) != 0) != colourRows || ((key.flags & WhenPresent) && !j.hasKey(options, key.name)))
            continue;
        FieldValue value;
        switch (key.kind) {
        case FieldKind::Bool: value.flag = j.getBoolValue(options, key.name, key.jsonDefault != 0); break;
        case FieldKind::Int: value.number = j.getIntValue(options, key.name, static_cast<int>(key.jsonDefault)); break;
        case FieldKind::Float: value.real = j.getFloatValue(options, key.name, key.jsonDefault); break;
        // Remaining kinds are strings, and a key without a default text reads as empty.
        default: value.name = j.getStringValue(options, key.name, key.jsonText ? key.jsonText : ""); break;
        }
        // Setting at once takes precedence here, the reverse of the binary road. A key without a
        // direct setter must have a keep function.
        if (key.apply)
            key.apply(widget, value);
        else
            key.keep(gathered, value);
        // Comes after the value has been kept, so the group's setter also sees its last key.
        if (key.applyKept)
            key.applyKept(widget, gathered);
    }
}

} // namespace

WidgetReader* WidgetReader::getInstance()
{
    return instanceOf<WidgetReader>();
}

// Returns the shared reader instead of building a new one, despite the name.
Ref* WidgetReader::createInstance()
{
    return getInstance();
}

// Passing an empty function removes the hook, and localizedText goes back to the current
// localisation manager.
void WidgetReader::setLocalizer(std::function<std::string(const std::string&)> function)
{
    localizer() = std::move(function);
}

// Asks the hook first, then the current manager. With neither in place the key itself is the
// result, so a label holding "TITLE" goes on showing "TITLE".
std::string WidgetReader::localizedText(const std::string& key)
{
    if (localizer())
        return localizer()(key);
    ILocalizationManager* manager = getCurrentLocalizationManager();
    return manager ? manager->getLocalizedText(key) : key;
}

// Replaces both settings together. The list must outlive the conversion, because
// createResourceData appends to it; pass null once it goes away.
void WidgetReader::setConversionContext(bool simulatorMode,
                                        std::vector<flatbuffers::Offset<flatbuffers::String>>* textureList)
{
    conversion() = {simulatorMode, textureList};
}

// Returns 0 for a local file and 1 for a sprite frame. A marked sub-image counts as a frame,
// except in simulator mode, where it is read as a file. An unknown name gives 1, and the name must
// not be null.
int WidgetReader::resourceTypeOf(const char* type)
{
    if (!std::strcmp(type, "Normal") || !std::strcmp(type, "Default"))
        return 0;
    if (!std::strcmp(type, "MarkedSubImage"))
        return conversion().simulatorMode ? 0 : 1;
    return 1;
}

// A null text reads as 0, and so does one without a leading number: "12px" gives 12 and "abc"
// gives 0.
int WidgetReader::textToInt(const char* text)
{
    return std::atoi(text ? text : "");
}

// Just the number 1 is true. "True" parses as 0 and "2" as 2, so both are false; words are the
// business of isTrue.
bool WidgetReader::textToBool(const char* text)
{
    return textToInt(text) == 1;
}

// Null becomes an empty text before parsing, as for the integers.
float WidgetReader::textToFloat(const char* text)
{
    return static_cast<float>(utils::atof(text ? text : ""));
}

// The match is exact and case-sensitive: "true" and "1" are false, and so is null.
bool WidgetReader::isTrue(const char* text)
{
    return text && !std::strcmp(text, "True");
}

// Calls f for the children in stored order. A null node or one without a child array makes no
// call, so callers need no check of their own. The pointers given to f are elements of the node's
// child array.
void forEachBinaryChild(StudioBinLoader* loader, const stExpBinNode* node,
                        const std::function<void(stExpBinNode* child)>& f)
{
    if (!node)
        return;
    stExpBinNode* children = node->getChildArray(loader);
    if (!children)
        return;
    for (int i = 0; i < node->getChildNum(); ++i)
        f(&children[i]);
}

// --- JSON road ---

void WidgetReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    // Handles the keys outside the colour group. setColorPropsFromJsonDictionary covers the rest
    // and is not called from here, so a caller that wants both sets makes both calls.
    applyJsonKeys(*widget, options, false);
    JsonValueHelper& j = json();
    // Without this key the widget keeps the layout parameter it has.
    if (!j.hasKey(options, "layoutParameter"))
        return;
    const rapidjson::Value& p = j.getSubValue(options, "layoutParameter");
    LayoutParameterParts parts;
    for (const LayoutParameterKey& key : LayoutParameterKeys) {
        // An absent key leaves the parameter's own default in place, rather than overwriting it
        // with zero or an empty name.
        if (!j.hasKey(p, key.name))
            continue;
        FieldValue value;
        // The table does not say which type a key has, so the value is read in all three forms and
        // the key's function picks one.
        value.number = j.getIntValue(p, key.name);
        value.real = j.getFloatValue(p, key.name);
        value.name = j.getStringValue(p, key.name, "");
        key.apply(parts, value);
    }
    parts.applyTo(*widget);
}

void WidgetReader::setColorPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    applyJsonKeys(*widget, options, true);
}

std::string WidgetReader::resolveJsonResourcePath(const rapidjson::Value& resource, const char* key, int type)
{
    const char* name = json().getStringValue(resource, key);
    // A null name must be caught here, since it cannot be turned into a string.
    return name ? prefixedLocalName(name, type) : std::string();
}

// The entry's own resourceType decides whether the folder is put in front of the path. A refused
// name comes back empty with its type unchanged, so callers must test the name and not the type.
std::pair<std::string, int> WidgetReader::jsonResource(const rapidjson::Value& options, const char* key)
{
    const rapidjson::Value& resource = json().getSubValue(options, key);
    const int type = json().getIntValue(resource, "resourceType");
    return {resolveJsonResourcePath(resource, "path", type), type};
}

// --- Binary road ---

void WidgetReader::beginBinaryPass(ui::Widget* widget)
{
    // Position, opacity and anchor start from the widget's present values. endBinaryPass writes
    // them back in any case, so a key that the entry leaves out changes nothing.
    _pass.position = widget->getPosition();
    // Colour is the exception: it restarts at white, in the pass and on the widget, whatever the
    // widget had before.
    _pass.colour = Color3B(255, 255, 255);
    widget->setColor(_pass.colour);
    _pass.opacity = widget->getOpacity();
    _pass.anchorPoint = widget->getAnchorPoint();
}

// Writes the gathered values to the widget. It must follow beginBinaryPass and the last
// applyCommonBinaryKey, as a value kept after this point would not reach the widget in this pass.
void WidgetReader::endBinaryPass(ui::Widget* widget)
{
    const Size winSize = Director::getInstance()->getWinSize();
    widget->setPositionPercent(_pass.positionPercent);
    widget->setSizePercent(_pass.sizePercent);
    // The window size wins over a stored width and height: an entry of 100 by 50 with the switch
    // on gets the whole window.
    if (_pass.adaptToScreen)
        _pass.size = winSize;
    widget->setColor(_pass.colour);
    widget->setOpacity(static_cast<std::uint8_t>(_pass.opacity));
    // The "ignoreSize" key has no keep part and so was already set on the widget during the pass.
    // A widget that follows its content keeps that size, and the gathered one is not applied.
    if (!widget->isIgnoreContentAdaptWithSize())
        widget->setContentSize(_pass.size);
    widget->setPosition(_pass.position);
    widget->setAnchorPoint(_pass.anchorPoint);
}

namespace {

// Collects the children in whatever order the file has them and attaches the result after the last
// one. Names that are not in the key table are skipped.
void applyBinaryLayoutParameter(ui::Widget* widget, StudioBinLoader* loader, const stExpBinNode* node)
{
    LayoutParameterParts parts;
    forEachBinaryChild(loader, node, [&](stExpBinNode* child) {
        const std::string name = child->getName(loader);
        const char* text = child->getValue(loader);
        for (const LayoutParameterKey& key : LayoutParameterKeys)
            if (name == key.name) {
                FieldValue value;
                // A child without a value reads as 0, 0.0 and an empty name.
                value.number = std::atoi(text ? text : "");
                value.real = static_cast<float>(utils::atof(text ? text : ""));
                value.name = text ? text : "";
                key.apply(parts, value);
                // Key names are unique in the table, so the search can stop at the first match.
                break;
            }
    });
    parts.applyTo(*widget);
}

} // namespace

// Returns true when the key was consumed. On false, a derived reader can go on to try its own
// keys. Call it between beginBinaryPass and endBinaryPass, since many values are only stored in
// the pass.
bool WidgetReader::applyCommonBinaryKey(ui::Widget* widget, StudioBinLoader* loader, const stExpBinNode* child,
                                        bool withColourRows)
{
    const std::string name = child->getName(loader);
    // Handled before the table search because its data lies in child nodes and not in a value.
    if (name == "layoutParameter") {
        applyBinaryLayoutParameter(widget, loader, child);
        return true;
    }
    const char* text = child->getValue(loader);
    for (const CommonKey& key : CommonKeys) {
        if (name != key.name)
            continue;
        // Reported as not handled, so the caller can tell that the colour key has not been
        // applied.
        if ((key.flags & ColourRow) && !withColourRows)
            return false;
        FieldValue value;
        switch (key.kind) {
        case FieldKind::Bool: value.flag = textToBool(text); break;
        case FieldKind::Int: value.number = textToInt(text); break;
        case FieldKind::Float: value.real = textToFloat(text); break;
        default:
            value.name = text ? text : "";
            // An empty "name" becomes "default", the same name that JSON gives when the key is
            // missing.
            if (value.name.empty() && (key.flags & EmptyIsDefault))
                value.name = key.jsonText;
            break;
        }
        // Keeping takes precedence here, the reverse of the JSON road. An opacity of 128 waits in
        // the pass until endBinaryPass, while a key such as "tag" or "visible" takes effect at
        // once.
        if (key.keep)
            key.keep(_pass, value);
        else
            key.apply(*widget, value);
        return true;
    }
    return false;
}

// The complete binary pass for the common keys alone. With the colour rows switched off, opacity
// and anchor keep the widget's values and the colour ends up white, even if the entry lists them.
void WidgetReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options,
                       [&](stExpBinNode* child) { applyCommonBinaryKey(widget, loader, child, false); });
    endBinaryPass(widget);
}

std::string WidgetReader::resolveBinaryResourcePath(StudioBinLoader* loader, const stExpBinNode* resource,
                                                    int type) const
{
    // The path is the value of the first child, so an entry without children has no resource.
    const stExpBinNode* children = resource->getChildArray(loader);
    if (!children || resource->getChildNum() < 1)
        return {};
    const std::string path = children[0].getValue(loader);
    // A path under three characters counts as none: "ab" gives an empty name, while "a.b" goes on
    // to be resolved.
    if (path.size() < 3)
        return {};
    return prefixedLocalName(path, type);
}

std::pair<std::string, int> WidgetReader::binaryResource(StudioBinLoader* loader, const stExpBinNode* resource) const
{
    const stExpBinNode* children = resource->getChildArray(loader);
    // The first child holds the path and the third the type, so at least three are needed. A
    // shorter entry gives an empty name and type 0.
    if (!children || resource->getChildNum() < 3)
        return {std::string(), 0};
    const int type = textToInt(children[2].getValue(loader));
    return {resolveBinaryResourcePath(loader, resource, type), type};
}

// --- FlatBuffers road ---

namespace {

using Component = ui::LayoutComponent;
using ComponentOptions = csb::LayoutComponentTable;

// An edge's name: 1 and 2 for the two named, 3 for both, 0 for any other.
int edge(const std::string& name, const char* one, const char* two)
{
    // The results are cast straight to the component's edge enums, so these numbers must agree
    // with the order of their enumerators.
    return name == one ? 1 : name == two ? 2 : name == "BothEdge" ? 3 : 0;
}

// The same rows write the nested table from XML and apply it to the component. One XML element may
// feed two rows: "PrePosition" supplies its X and Y parts to separate slots. Edges are stored as
// names and become numbers when applied, whereas the text alignments are turned into numbers
// during conversion.
const Field<Component> ComponentFields[] = {
    {Row::boolean().xml("PositionPercentXEnabled").table(ComponentOptions::VT_POSITIONXPERCENTENABLED),
     [](Component& c, const FieldValue& value) { c.setPositionPercentXEnabled(value.flag); }},
    {Row::boolean().xml("PositionPercentYEnabled").table(ComponentOptions::VT_POSITIONYPERCENTENABLED),
     [](Component& c, const FieldValue& value) { c.setPositionPercentYEnabled(value.flag); }},
    {Row::real().xml("PrePosition").xmlPart("X").table(ComponentOptions::VT_POSITIONXPERCENT),
     [](Component& c, const FieldValue& value) { c.setPositionPercentX(value.real); }},
    {Row::real().xml("PrePosition").xmlPart("Y").table(ComponentOptions::VT_POSITIONYPERCENT),
     [](Component& c, const FieldValue& value) { c.setPositionPercentY(value.real); }},
    {Row::boolean().xml("PercentWidthEnabled").table(ComponentOptions::VT_SIZEXPERCENTENABLE),
     [](Component& c, const FieldValue& value) { c.setPercentWidthEnabled(value.flag); }},
    {Row::boolean().xml("PercentHeightEnabled").table(ComponentOptions::VT_SIZEYPERCENTENABLE),
     [](Component& c, const FieldValue& value) { c.setPercentHeightEnabled(value.flag); }},
    {Row::real().xml("PreSize").xmlPart("X").table(ComponentOptions::VT_SIZEXPERCENT),
     [](Component& c, const FieldValue& value) { c.setPercentWidth(value.real); }},
    {Row::real().xml("PreSize").xmlPart("Y").table(ComponentOptions::VT_SIZEYPERCENT),
     [](Component& c, const FieldValue& value) { c.setPercentHeight(value.real); }},
    {Row::boolean().xml("StretchWidthEnable").table(ComponentOptions::VT_STRETCHHORIZONTALENABLED),
     [](Component& c, const FieldValue& value) { c.setStretchWidthEnabled(value.flag); }},
    {Row::boolean().xml("StretchHeightEnable").table(ComponentOptions::VT_STRETCHVERTICALENABLED),
     [](Component& c, const FieldValue& value) { c.setStretchHeightEnabled(value.flag); }},
    {Row::string().xml("HorizontalEdge").table(ComponentOptions::VT_HORIZONTALEDGE),
     [](Component& c, const FieldValue& value) {
         // "LeftEdge" gives 1, "RightEdge" 2 and "BothEdge" 3.
         c.setHorizontalEdge(static_cast<Component::HorizontalEdge>(edge(value.name, "LeftEdge", "RightEdge")));
     }},
    {Row::string().xml("VerticalEdge").table(ComponentOptions::VT_VERTICALEDGE),
     [](Component& c, const FieldValue& value) {
         // The vertical order starts from the bottom: "BottomEdge" gives 1 and "TopEdge" 2.
         c.setVerticalEdge(static_cast<Component::VerticalEdge>(edge(value.name, "BottomEdge", "TopEdge")));
     }},
    {Row::real().xml("TopMargin").table(ComponentOptions::VT_TOPMARGIN),
     [](Component& c, const FieldValue& value) { c.setTopMargin(value.real); }},
    {Row::real().xml("BottomMargin").table(ComponentOptions::VT_BOTTOMMARGIN),
     [](Component& c, const FieldValue& value) { c.setBottomMargin(value.real); }},
    {Row::real().xml("LeftMargin").table(ComponentOptions::VT_LEFTMARGIN),
     [](Component& c, const FieldValue& value) { c.setLeftMargin(value.real); }},
    {Row::real().xml("RightMargin").table(ComponentOptions::VT_RIGHTMARGIN),
     [](Component& c, const FieldValue& value) { c.setRightMargin(value.real); }},
};

// FlatBuffers cannot build one table inside another, so the component table has to be finished
// before its parent is started. The parent then stores the plain offset returned here.
flatbuffers::uoffset_t writeComponent(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(ComponentFields), objectData, builder).o;
}

// A table without a layout component binds none.
void applyComponent(ui::Widget& widget, const FieldValue& value)
{
    // The value carries the enclosing widget table, not the component's, so the nested table has
    // to be fetched from it first.
    const csb::LayoutComponentTable* options =
        reinterpret_cast<const csb::WidgetOptions*>(value.table)->layoutComponent();
    if (!options)
        return;
    // When binding gives no component, the stored margins, percentages and edges are skipped.
    if (Component* component = Component::bindLayoutComponent(&widget))
        FieldTableRoad::apply(ComponentFields, *component, reinterpret_cast<const flatbuffers::Table*>(options));
}

// The custom property travels with the action tag in one extension component.
void applyExtension(ui::Widget& widget, const FieldValue& value)
{
    // A new component is built for the entry, and one already on the widget is replaced rather
    // than updated.
    auto* extension = ComExtensionData::create();
    extension->setCustomProperty(value.name);
    // Read back from the widget, which is why the "ActionTag" row stands before the "UserData" row
    // in CommonFields. In the other order the component would carry the previous tag.
    extension->setActionTag(widget.getActionTag());
    // The old component goes first, so the widget does not end up with two under the same name.
    if (widget.getComponent(ComExtensionData::ComponentName))
        widget.removeComponent(ComExtensionData::ComponentName);
    widget.addComponent(extension);
}

// The size is kept whatever the entry says of following the content; the
// flag only decides, through the unified size, which size is taken.
void applyIgnoreSize(ui::Widget& widget, const FieldValue& value)
{
    // Unified sizing is on just for the call that takes the flag. Whatever the flag says, the
    // function ends with unified sizing off, the layout component enabled and the content not
    // followed.
    widget.setUnifySizeEnabled(true);
    widget.ignoreContentAdaptWithSize(value.flag);
    widget.setUnifySizeEnabled(false);
    widget.setLayoutComponentEnabled(true);
    // The size row comes right after this one, so the stored size lands on a widget that no longer
    // follows its content.
    widget.ignoreContentAdaptWithSize(false);
}

using W = ui::Widget;
using O = csb::WidgetOptions;

// In the order the option table road applies them.
const Field<W> CommonFields[] = {
    {Row::boolean().table(O::VT_IGNORESIZE), &applyIgnoreSize},
    {Row::size().xml("Size").table(O::VT_SIZE), [](W& w, const FieldValue& value) { w.setContentSize(value.size); }},
    {Row::integer().xml("Tag").table(O::VT_TAG), [](W& w, const FieldValue& value) { w.setTag(value.number); }},
    {Row::integer().xml("ActionTag").table(O::VT_ACTIONTAG),
     [](W& w, const FieldValue& value) { w.setActionTag(value.number); }},
    {Row::string().xml("UserData").table(O::VT_CUSTOMPROPERTY), &applyExtension},
    {Row::boolean().xml("TouchEnable").table(O::VT_TOUCHENABLED),
     [](W& w, const FieldValue& value) { w.setTouchEnabled(value.flag); }},
    {Row::string().xml("Name").table(O::VT_NAME), [](W& w, const FieldValue& value) { w.setName(value.name); }},
    {Row::parts().xml("Position").table(O::VT_POSITION).parts({"X", "Y"}),
     [](W& w, const FieldValue& value) { w.setPosition(value.pair()); }},
    {Row::parts().xml("Scale").table(O::VT_SCALE).parts({"ScaleX", "ScaleY"}, {1, 1}),
     [](W& w, const FieldValue& value) {
         // The row's defaults are 1 and 1 rather than zero, so a scale that is not given does not
         // shrink the widget to nothing.
         w.setScaleX(value.pair().x);
         w.setScaleY(value.pair().y);
     }},
    {Row::parts().xml("RotationSkew").table(O::VT_ROTATIONSKEW).flags(PartsOnObject).parts({"X", "Y"}),
     [](W& w, const FieldValue& value) {
         // The two skews are set one by one, and equal values amount to a plain rotation.
         w.setRotationSkewX(value.pair().x);
         w.setRotationSkewY(value.pair().y);
     }},
    {Row::boolean().xml("VisibleForFrame").table(O::VT_VISIBLE).xmlDefault(1).tableDefault(1),
     [](W& w, const FieldValue& value) { w.setVisible(value.flag); }},
    {Row::integer().xml("ZOrder").table(O::VT_ZORDER),
     [](W& w, const FieldValue& value) { w.setLocalZOrder(value.number); }},
    {Row::colour()
         .xml("CColor")
         .table(O::VT_COLOR)
         .flags(AppliedWhenAbsent)
         .xmlDefault(0xffffff)
         .tableDefault(0xffffff),
     [](W& w, const FieldValue& value) { w.setColor(Color3B(value.colour.r, value.colour.g, value.colour.b)); }},
    {Row::byte().xml("Alpha").table(O::VT_ALPHA).xmlDefault(255).tableDefault(255),
     [](W& w, const FieldValue& value) { w.setOpacity(static_cast<std::uint8_t>(value.number)); }},
    {Row::parts().xml("AnchorPoint").table(O::VT_ANCHORPOINT).parts({"ScaleX", "ScaleY"}),
     [](W& w, const FieldValue& value) { w.setAnchorPoint(value.pair()); }},
    {Row::boolean().xml("FlipX").table(O::VT_FLIPX), [](W& w, const FieldValue& value) { w.setFlippedX(value.flag); }},
    {Row::boolean().xml("FlipY").table(O::VT_FLIPY), [](W& w, const FieldValue& value) { w.setFlippedY(value.flag); }},
    {Row::string().xml("CallBackType").table(O::VT_CALLBACKTYPE),
     [](W& w, const FieldValue& value) { w.setCallbackType(value.name); }},
    {Row::string().xml("CallBackName").table(O::VT_CALLBACKNAME),
     [](W& w, const FieldValue& value) { w.setCallbackName(value.name); }},
    {Row::string().xml("FrameEvent").table(O::VT_FRAMEEVENT).flags(WrittenOnly), nullptr},
    {Row::nested(&writeComponent).table(O::VT_LAYOUTCOMPONENT), &applyComponent},
};

} // namespace

// Writes from the rows that setPropsWithFlatBuffers applies, so a row added to CommonFields serves
// conversion and loading alike. The ignore-size row names no XML attribute.
flatbuffers::Offset<flatbuffers::Table>
WidgetReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                           flatbuffers::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(CommonFields), objectData, builder);
}

void WidgetReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options)
{
    auto* widget = dynamic_cast<ui::Widget*>(node);
    // A node that is not a widget, or a missing table, is left untouched.
    if (!widget || !options)
        return;
    widget->setCascadeColorEnabled(true);
    widget->setCascadeOpacityEnabled(true);
    // Set before the rows run, so that a stored anchor point still replaces it.
    widget->setAnchorPoint(Vec2::ZERO);
    FieldTableRoad::apply(CommonFields, *widget, options);
}

// Goes to the shared base reader, so it applies just the common rows, whichever derived reader
// calls it. The cast changes the type and not the data: a generated table class is a typed view of
// the same bytes.
void WidgetReader::applyWidgetOptions(Node* node, const csb::WidgetOptions* options)
{
    getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(options));
}

Node* WidgetReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Widget>(options);
}

// Confirms that a table can be read as this reader's kind before a widget is made from it. It
// needs the buffer that is being loaded, so it answers false when no buffer scope is current.
bool WidgetReader::verifiedInLayout(const flatbuffers::Table* options) const
{
    const CsbBufferScope* scope = CsbBufferScope::current();
    if (!options || !scope)
        return false;
    const auto* at = reinterpret_cast<const std::uint8_t*>(options);
    // The end is exclusive. The range is tested first because the verifier checks positions
    // relative to this buffer, and a pointer from elsewhere would mean nothing to it.
    if (at < scope->data() || at >= scope->data() + scope->size())
        return false;
    // The two limits bound how deeply tables may nest and how many are visited, so a malformed
    // buffer cannot make the check run on without end.
    flatbuffers::Verifier verifier(scope->data(), scope->size(), kMaxOptionDepth, kMaxOptionTables);
    if (verifyOptions(verifier, options))
        return true;
    log("studio widget reader: an option table does not verify as the entry's kind; no widget");
    return false;
}

// Checks the table as plain WidgetOptions; null fails.
bool WidgetReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return options && reinterpret_cast<const csb::WidgetOptions*>(options)->Verify(verifier);
}

// Calls load at most once, with the path and the kind that was found, 0 for a file and 1 for a
// sprite frame. When nothing usable is found, load is not called and the widget keeps what it
// shows.
void WidgetReader::loadCheckedTexture(const csb::ResourceData* resource, bool frameFallback,
                                      const std::function<void(const std::string&, int)>& load)
{
    if (!resource || !resource->path())
        return;
    const std::string path = resource->path()->str();
    if (path.empty())
        return;
    if (!isContainedResourceName(path)) {
        isUsableFile(path); // logs the name
        return;
    }
    const bool hasFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName(path) != nullptr;
    // A file on disk comes first. If "a.png" is missing there, but a sprite frame of that name is
    // cached and the caller allows the fallback, load gets "a.png" with kind 1.
    if (resource->resourceType() == 0) {
        if (FileUtils::getInstance()->isFileExist(path))
            load(path, 0);
        else if (frameFallback && hasFrame)
            load(path, 1);
        else
            reportMissing("file", path);
    } else if (resource->resourceType() == 1) {
        // A frame entry has no fallback to a file of the same name, and a type other than 0 or 1
        // loads nothing.
        if (findSpriteFrame(path))
            load(path, 1);
    }
}

// Writes one resource entry. A null element still yields a valid one, with an empty path, an empty
// sheet and type 0, so the caller always has an offset to store.
flatbuffers::Offset<csb::ResourceData> WidgetReader::createResourceData(flatbuffers::FlatBufferBuilder* builder,
                                                                        const tinyxml2::XMLElement* element,
                                                                        bool collectSheet)
{
    std::string path, plist;
    int type = 0;
    if (element) {
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const std::string attribute = a->Name();
            if (attribute == "Path")
                path = a->Value();
            else if (attribute == "Plist")
                plist = a->Value();
            else if (attribute == "Type")
                type = resourceTypeOf(a->Value());
        }
        // Done after the loop because "Type" and "Plist" may come in either order. Sheets are
        // collected for sprite frames alone and without a search for duplicates, so two images
        // from one sheet add its name twice.
        if (collectSheet && type == 1 && conversion().textureList)
            conversion().textureList->push_back(builder->CreateString(plist));
    }
    // Both strings are created before the table is started, because FlatBuffers does not allow a
    // string to be built while a table is open.
    const auto pathOffset = builder->CreateString(path);
    const auto plistOffset = builder->CreateString(plist);
    return csb::CreateResourceData(*builder, pathOffset, plistOffset, type);
}

} // namespace ge::studio
