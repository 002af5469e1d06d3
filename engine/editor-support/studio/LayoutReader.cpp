/*
 * Fills panels, scroll views, page views and list views from three formats: a JSON dictionary, a
 * binary node tree, and a FlatBuffers table that the createOptions methods build from the editor's
 * XML. On the JSON and binary roads the list reader calls the scroll reader, which calls the
 * layout reader, so a later step can override an earlier one. On the table road the layout, scroll
 * and list readers share applyPanelBackground and applyPanelSize, and the last two put their own
 * settings between them. The page view reader hands its work to the layout reader.
 */
#include "engine/editor-support/studio/LayoutReader.h"

#include "engine/editor-support/studio/JsonValueHelper.h"
#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/widgets/PageView.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(LayoutReader)
GE_STUDIO_WIDGET_READER_INSTANCE(ScrollViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(PageViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(ListViewReader)

namespace {

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

// An enumerated value from a file; out of range gives the first value.
template <class Enum>
Enum enumIn(int value, int last)
{
    // Both ends are inclusive: with last 2, the value 2 is kept, while 3 and -1 become 0.
    return static_cast<Enum>(value >= 0 && value <= last ? value : 0);
}

// A struct field that was never written to a table comes back as a null pointer; such a colour
// reads as black.
Color3B rgb(const csb::Color* colour)
{
    return colour ? Color3B(colour->r(), colour->g(), colour->b()) : Color3B(0, 0, 0);
}

// The JSON colour defaults of a panel depend on the kind of panel.
struct PanelColours {
    int colour[3];
    int end[3];
};
// A widget can match more than one cast, so the order decides. The page and list tests must stay
// ahead of the scroll test, or a list that is also a scroll view would take 255, 150, 100. A plain
// layout falls through to the last line.
PanelColours jsonPanelDefaults(ui::Widget* widget)
{
    if (dynamic_cast<ui::PageView*>(widget))
        return {{150, 150, 100}, {255, 150, 100}};
    if (dynamic_cast<ui::ListView*>(widget))
        return {{150, 150, 255}, {150, 150, 255}};
    if (dynamic_cast<ui::ScrollView*>(widget))
        return {{255, 150, 100}, {255, 150, 100}};
    return {{150, 200, 255}, {150, 200, 255}};
}

// The panel part of the editor's XML, shared by the four container readers.
struct PanelXml {
    bool clip = false;
    int colorType = 0;
    int opacity = 255;
    bool scale9 = false;
    csb::CapInsets capInsets{0, 0, 0, 0};
    csb::FlatSize scale9Size{0, 0};
    // Alpha comes first in csb::Color, so all three start as opaque black.
    csb::Color colour{255, 0, 0, 0}, start{255, 0, 0, 0}, end{255, 0, 0, 0};
    csb::ColorVector vector{0, -0.5f};
    // Points into the caller's XML document and is not owned, so it must be used while that
    // document is alive; the callers pass it to createResourceData right after reading.
    const tinyxml2::XMLElement* fileData = nullptr;
};

// Works for the panel, scroll and list builders alike because their add methods share these names.
// The caller must have finished widgetOptions and image before constructing the builder, as
// FlatBuffers does not allow nested building. The structs go in by address and are copied into the
// buffer, so panel need only live through this call.
template <class Builder>
void addPanelFields(Builder& options, const PanelXml& panel, flatbuffers::Offset<flatbuffers::Table> widgetOptions,
                    flatbuffers::Offset<csb::ResourceData> image)
{
    // An offset is just a number, so the generic table offset gets its type back without touching
    // the buffer.
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_backGroundImageData(image);
    options.add_clipEnabled(panel.clip);
    options.add_bgColor(&panel.colour);
    options.add_bgStartColor(&panel.start);
    options.add_bgEndColor(&panel.end);
    options.add_colorType(panel.colorType);
    options.add_bgColorOpacity(static_cast<std::uint8_t>(panel.opacity));
    options.add_colorVector(&panel.vector);
    options.add_capInsets(&panel.capInsets);
    options.add_scale9Size(&panel.scale9Size);
    options.add_backGroundScale9Enabled(panel.scale9);
}

// Reads the panel attributes and children; other ones go to extra (which
// returns whether it took the attribute or element).
PanelXml readPanelXml(const tinyxml2::XMLElement* objectData,
                      const std::function<void(const tinyxml2::XMLAttribute*)>& extraAttribute = nullptr,
                      const std::function<void(const tinyxml2::XMLElement*)>& extraElement = nullptr)
{
    PanelXml panel;
    auto f = [](const char* v) { return static_cast<float>(utils::atof(v)); };
    // Attributes are read before the children because the Size child below depends on the
    // Scale9Enable attribute.
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        const char* value = a->Value();
        // Refers to the current insets: each Scale9 attribute rebuilds the struct with one member
        // changed, so the four may come in any order. Scale9OriginX 10 followed by Scale9Width 20
        // goes from (0, 0, 0, 0) to (10, 0, 0, 0) to (10, 0, 20, 0).
        const csb::CapInsets& c = panel.capInsets;
        // Flags need the exact text True; other spellings count as false. BackColorAlpha keeps its
        // low eight bits, so 255 stays 255 and 256 becomes 0.
        if (name == "ClipAble")
            panel.clip = !std::strcmp(value, "True");
        else if (name == "ComboBoxIndex")
            panel.colorType = std::atoi(value);
        else if (name == "BackColorAlpha")
            panel.opacity = std::atoi(value) & 0xff;
        else if (name == "Scale9Enable")
            panel.scale9 = panel.scale9 || !std::strcmp(value, "True");
        else if (name == "Scale9OriginX")
            panel.capInsets = csb::CapInsets(f(value), c.y(), c.width(), c.height());
        else if (name == "Scale9OriginY")
            panel.capInsets = csb::CapInsets(c.x(), f(value), c.width(), c.height());
        else if (name == "Scale9Width")
            panel.capInsets = csb::CapInsets(c.x(), c.y(), f(value), c.height());
        else if (name == "Scale9Height")
            panel.capInsets = csb::CapInsets(c.x(), c.y(), c.width(), f(value));
        else if (extraAttribute)
            extraAttribute(a);
    }
    // A missing channel counts as 0, so an element with only R set to 200 gives (200, 0, 0).
    auto byte = [](const tinyxml2::XMLElement* e, const char* n) {
        const char* v = e->Attribute(n);
        return static_cast<std::uint8_t>(v ? std::atoi(v) : 0);
    };
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string name = child->Name();
        // Picks the member this element fills; null means it is not a colour element and the chain
        // below goes on.
        csb::Color* colour = name == "SingleColor"  ? &panel.colour
                             : name == "FirstColor" ? &panel.start
                             : name == "EndColor"   ? &panel.end
                                                    : nullptr;
        if (colour) {
            *colour = csb::Color(255, byte(child, "R"), byte(child, "G"), byte(child, "B"));
        } else if (name == "Size") {
            // Without nine-slicing the element is consumed but not used, and extraElement does not
            // see it either; applyPanelSize then turns to the size in the widget options.
            if (panel.scale9) {
                const char* x = child->Attribute("X");
                const char* y = child->Attribute("Y");
                panel.scale9Size = csb::FlatSize(x ? f(x) : 0, y ? f(y) : 0);
            }
        } else if (name == "ColorVector") {
            // A missing ScaleY falls back to -0.5, the same value the vector has when the whole
            // element is absent.
            const char* x = child->Attribute("ScaleX");
            const char* y = child->Attribute("ScaleY");
            panel.vector = csb::ColorVector(x ? f(x) : 0, y ? f(y) : -0.5f);
        } else if (name == "FileData") {
            panel.fileData = child;
        } else if (extraElement) {
            extraElement(child);
        }
    }
    return panel;
}

} // namespace

// --- Layout ---

void LayoutReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    // The general properties go in first, so that what is set for the panel below has the last
    // word.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* layout = dynamic_cast<ui::Layout*>(widget);
    // A widget that is no layout still gets its colour properties, then leaves before any panel
    // call.
    if (!layout) {
        setColorPropsFromJsonDictionary(widget, options);
        return;
    }
    JsonValueHelper& j = json();
    Size size(j.getFloatValue(options, "width"), j.getFloatValue(options, "height"));
    // adaptScreen replaces both the width and the height from the file with the window size.
    if (j.getBoolValue(options, "adaptScreen"))
        size = Director::getInstance()->getWinSize();
    layout->setContentSize(size);
    layout->setClippingEnabled(j.getBoolValue(options, "clipAble"));
    const bool scale9 = j.getBoolValue(options, "backGroundScale9Enable");
    layout->setBackGroundImageScale9Enabled(scale9);

    const PanelColours defaults = jsonPanelDefaults(widget);
    auto byte = [&](const char* key, int fallback) {
        // Narrowing to a byte wraps and does not clamp: 300 in the file becomes 44.
        return static_cast<std::uint8_t>(j.getIntValue(options, key, fallback));
    };
    const Color3B colour(byte("bgColorR", defaults.colour[0]), byte("bgColorG", defaults.colour[1]),
                         byte("bgColorB", defaults.colour[2]));
    // The gradient's start defaults to white for every kind of panel; only the plain colour and
    // the end colour take their defaults from jsonPanelDefaults.
    const Color3B start(byte("bgStartColorR", 255), byte("bgStartColorG", 255), byte("bgStartColorB", 255));
    const Color3B end(byte("bgEndColorR", defaults.end[0]), byte("bgEndColorG", defaults.end[1]),
                      byte("bgEndColorB", defaults.end[2]));
    layout->setBackGroundColorVector(
        Vec2(j.getFloatValue(options, "vectorX"), j.getFloatValue(options, "vectorY", -0.5f)));
    const int opacity = j.getIntValue(options, "bgColorOpacity", 100);
    // A missing colour type means 1, but a value outside 0 to 2 becomes 0, because enumIn checks
    // the number after the default has been applied.
    layout->setBackGroundColorType(enumIn<ui::Layout::BackGroundColorType>(j.getIntValue(options, "colorType", 1), 2));
    // The overload with two colours sets the gradient and the one with a single colour the plain
    // fill; both are filled in whatever the colour type is.
    layout->setBackGroundColor(start, end);
    layout->setBackGroundColor(colour);
    layout->setBackGroundColorOpacity(static_cast<std::uint8_t>(opacity));

    const auto [image, type] = jsonResource(options, "backGroundImageData");
    layout->setBackGroundImage(image, static_cast<ui::Widget::TextureResType>(type));
    // The insets matter only for a nine-sliced background; a missing width or height counts as 1.
    if (scale9)
        layout->setBackGroundImageCapInsets(
            Rect(j.getFloatValue(options, "capInsetsX"), j.getFloatValue(options, "capInsetsY"),
                 j.getFloatValue(options, "capInsetsWidth", 1), j.getFloatValue(options, "capInsetsHeight", 1)));
    // Without the key the layout type stays as it is, whereas the binary road sets type 0 in that
    // case.
    if (j.hasKey(options, "layoutType"))
        layout->setLayoutType(enumIn<ui::Layout::Type>(j.getIntValue(options, "layoutType"), 3));
    layout->setBackGroundImageColor(Color3B(byte("colorR", 255), byte("colorG", 255), byte("colorB", 255)));
    layout->setBackGroundImageOpacity(byte("opacity", 255));
    setColorPropsFromJsonDictionary(widget, options);
}

// Entries are name and text pairs handled in the order the file holds them, so the parts of a
// colour, vector or rectangle are gathered in locals and given to the layout after the loop, once
// they are complete. Switches that stand alone are applied at once.
void LayoutReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    WidgetReader::setPropsFromBinary(widget, loader, options);
    auto* layout = dynamic_cast<ui::Layout*>(widget);
    // Opens the pass that endBinaryPass closes; the common keys and the pending colour and opacity
    // are handled between the two. It runs for widgets that are no layout as well, since they
    // still take the common keys.
    beginBinaryPass(widget);
    int colour[3] = {}, start[3] = {}, end[3] = {};
    Vec2 vector;
    Rect capInsets;
    int layoutType = 0;
    // Starts from the layout's present opacity, so a file without bgColorOpacity leaves it alone,
    // while colour channels missing from the file become 0.
    int opacity = layout ? layout->getBackGroundColorOpacity() : 0;
    static const char* const ColourKeys[] = {"bgColorR",      "bgColorG",      "bgColorB",
                                             "bgStartColorR", "bgStartColorG", "bgStartColorB",
                                             "bgEndColorR",   "bgEndColorG",   "bgEndColorB"};
    // Runs parallel to ColourKeys: the value of key n goes to slot n. Index 4, bgStartColorG,
    // fills start[1]. A change to the order of one list must be made in the other.
    int* colourSlots[] = {&colour[0], &colour[1], &colour[2], &start[0], &start[1],
                          &start[2],  &end[0],    &end[1],    &end[2]};
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        // The return leaves only the lambda, so the walk goes on with the next child. Common keys
        // are tried first, and one that is taken there does not reach the panel keys.
        if (applyCommonBinaryKey(widget, loader, child, true) || !layout)
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        for (int i = 0; i < 9; ++i) {
            if (key == ColourKeys[i]) {
                *colourSlots[i] = textToInt(value);
                return;
            }
        }
        if (key == "clipAble")
            layout->setClippingEnabled(textToBool(value));
        else if (key == "backGroundScale9Enable")
            layout->setBackGroundImageScale9Enabled(textToBool(value));
        else if (key == "vectorX")
            vector.x = textToFloat(value);
        else if (key == "vectorY")
            vector.y = textToFloat(value);
        else if (key == "bgColorOpacity")
            opacity = textToInt(value);
        else if (key == "colorType")
            layout->setBackGroundColorType(enumIn<ui::Layout::BackGroundColorType>(textToInt(value), 2));
        else if (key == "backGroundImageData") {
            // An entry without children leaves the background image as it was.
            if (child->getChildNum() > 0) {
                const auto [image, type] = binaryResource(loader, child);
                layout->setBackGroundImage(image, static_cast<ui::Widget::TextureResType>(type));
            }
        } else if (key == "capInsetsX")
            capInsets.origin.x = textToFloat(value);
        else if (key == "capInsetsY")
            capInsets.origin.y = textToFloat(value);
        else if (key == "capInsetsWidth")
            capInsets.size.width = textToFloat(value);
        else if (key == "capInsetsHeight")
            capInsets.size.height = textToFloat(value);
        else if (key == "layoutType")
            layoutType = textToInt(value);
    });
    if (layout) {
        auto c3 = [](const int* c) {
            return Color3B(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                           static_cast<std::uint8_t>(c[2]));
        };
        layout->setBackGroundColor(c3(start), c3(end));
        layout->setBackGroundColor(c3(colour));
        layout->setBackGroundColorVector(vector);
        layout->setBackGroundColorOpacity(static_cast<std::uint8_t>(opacity));
        layout->setBackGroundImageColor(_pendingColor);
        layout->setBackGroundImageOpacity(static_cast<std::uint8_t>(_pendingOpacity));
        // The flag is asked of the layout because the loop has already applied it there. Checking
        // after the loop makes the result independent of whether the flag or the insets came first
        // in the file.
        if (layout->isBackGroundImageScale9Enabled())
            layout->setBackGroundImageCapInsets(capInsets);
        layout->setLayoutType(enumIn<ui::Layout::Type>(layoutType, 3));
    }
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
LayoutReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                           flatbuffers::FlatBufferBuilder* builder)
{
    // The widget table and the image data must both be finished before PanelOptionsBuilder starts
    // its own table, since a FlatBufferBuilder can build only one table at a time.
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    const PanelXml panel = readPanelXml(objectData);
    const auto image = createResourceData(builder, panel.fileData, true);
    csb::PanelOptionsBuilder options(*builder);
    addPanelFields(options, panel, widgetOptions, image);
    // Finish returns a typed offset; wrapping its number as a plain table offset lets all the
    // readers share one return type.
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

// Used by the layout, scroll and list readers, and for page views by way of the layout reader. The
// scroll and list readers pass their own table viewed as PanelOptions, so a field may be read here
// only if it has the same slot in all three table types.
void LayoutReader::applyPanelBackground(ui::Widget* widget, const csb::PanelOptions* options)
{
    auto* layout = dynamic_cast<ui::Layout*>(widget);
    if (!layout)
        return;
    layout->setClippingEnabled(options->clipEnabled());
    layout->setBackGroundImageScale9Enabled(options->backGroundScale9Enabled());
    // A missing vector keeps the one the layout has, unlike the colours below, which turn black
    // when missing.
    if (const csb::ColorVector* vector = options->colorVector())
        layout->setBackGroundColorVector(Vec2(vector->vectorX(), vector->vectorY()));
    layout->setBackGroundColorType(enumIn<ui::Layout::BackGroundColorType>(options->colorType(), 2));
    layout->setBackGroundColor(rgb(options->bgStartColor()), rgb(options->bgEndColor()));
    layout->setBackGroundColor(rgb(options->bgColor()));
    layout->setBackGroundColorOpacity(options->bgColorOpacity());
    // A sheet is never loaded here: the layout's sheets are in the cache
    // before its nodes are built.
    loadCheckedTexture(options->backGroundImageData(), false, [&](const std::string& path, int type) {
        layout->setBackGroundImage(path, static_cast<ui::Widget::TextureResType>(type));
    });
    if (const csb::WidgetOptions* common = options->widgetOptions()) {
        const csb::Color* colour = common->color();
        // rgb would turn a missing colour into black, so that case is picked out here and gets
        // white.
        layout->setColor(colour ? rgb(colour) : Color3B::WHITE);
        layout->setOpacity(common->alpha());
    }
}

// Chooses the content size: the scale9 size for a nine-sliced layout, otherwise the general widget
// size, provided the widget does not take its size from its content. With scale9 on, a scale9 size
// of 300 by 80 wins over a general size of 100 by 40. If no case applies, the size stays as
// applyWidgetOptions left it.
void LayoutReader::applyPanelSize(ui::Widget* widget, const csb::PanelOptions* options)
{
    // Runs first, so that the size chosen below is the last one written.
    applyWidgetOptions(widget, options->widgetOptions());
    auto* layout = dynamic_cast<ui::Layout*>(widget);
    if (layout && options->backGroundScale9Enabled()) {
        if (const csb::CapInsets* c = options->capInsets())
            layout->setBackGroundImageCapInsets(Rect(c->x(), c->y(), c->width(), c->height()));
        if (const csb::FlatSize* size = options->scale9Size())
            widget->setContentSize(Size(size->width(), size->height()));
    } else if (!widget->isIgnoreContentAdaptWithSize() && options->widgetOptions() &&
               options->widgetOptions()->size()) {
        const csb::FlatSize* size = options->widgetOptions()->size();
        widget->setContentSize(Size(size->width(), size->height()));
    }
}

void LayoutReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* widget = dynamic_cast<ui::Widget*>(node);
    // A FlatBuffers table does not carry its type, so this cast is right only for data that was
    // written as PanelOptions or shares its field slots.
    const auto* options = reinterpret_cast<const csb::PanelOptions*>(table);
    if (!widget || !options)
        return;
    applyPanelBackground(widget, options);
    applyPanelSize(widget, options);
}

Node* LayoutReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Layout>(options);
}

// Must name the table type that createOptionsWithFlatBuffers writes and setPropsWithFlatBuffers
// reads. The scroll and list readers override it with their own types for the same reason.
bool LayoutReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::PanelOptions>(verifier, options);
}

// --- Scroll view ---

void ScrollViewReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    LayoutReader::setPropsFromJsonDictionary(widget, options);
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(widget)) {
        JsonValueHelper& j = json();
        scroll->setInnerContainerSize(
            Size(j.getFloatValue(options, "innerWidth", 200), j.getFloatValue(options, "innerHeight", 200)));
        // The direction is read as a float and cut to an integer before the range check, so 2.0
        // becomes 2; a missing key gives 1.
        scroll->setDirection(
            enumIn<ui::ScrollView::Direction>(static_cast<int>(j.getFloatValue(options, "direction", 1)), 3));
        scroll->setBounceEnabled(j.getBoolValue(options, "bounceEnable"));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void ScrollViewReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    // This call walks all the children for the common and panel keys; the loop below walks the
    // same children again for the scroll keys.
    LayoutReader::setPropsFromBinary(widget, loader, options);
    auto* scroll = dynamic_cast<ui::ScrollView*>(widget);
    if (!scroll)
        return;
    // An entry without an inner size gets the JSON road's 200 by 200.
    Size inner(200, 200);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "innerWidth")
            inner.width = textToFloat(value);
        else if (key == "innerHeight")
            inner.height = textToFloat(value);
        else if (key == "direction")
            scroll->setDirection(enumIn<ui::ScrollView::Direction>(textToInt(value), 3));
        else if (key == "bounceEnable")
            scroll->setBounceEnabled(textToBool(value));
    });
    // Set once after the loop, so a file with only an innerWidth of 500 gives 500 by 200.
    scroll->setInnerContainerSize(inner);
}

flatbuffers::Offset<flatbuffers::Table>
ScrollViewReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                               flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    // These values are written when the XML is silent. The inner size is 200 by 300 here, not the
    // 200 by 200 of the JSON and binary roads.
    int direction = 0;
    bool bounce = false, barEnabled = true, barAutoHide = true;
    float barAutoHideTime = 0.2f;
    csb::FlatSize inner(200, 300);
    const PanelXml panel = readPanelXml(
        objectData,
        [&](const tinyxml2::XMLAttribute* a) {
            const std::string name = a->Name();
            const std::string value = a->Value();
            // This lambda sees only attributes that readPanelXml did not take itself. An unknown
            // direction word keeps the value so far, which is 0 at the start.
            if (name == "ScrollDirectionType")
                direction = value == "Vertical"              ? 1
                            : value == "Horizontal"          ? 2
                            : value == "Vertical_Horizontal" ? 3
                                                             : direction;
            else if (name == "IsBounceEnabled")
                bounce = value == "True";
            else if (name == "BarEnabled")
                barEnabled = value == "True";
            else if (name == "BarAutoHide")
                barAutoHide = value == "True";
            else if (name == "BarAutoHideTime")
                barAutoHideTime = static_cast<float>(utils::atof(a->Value()));
        },
        [&](const tinyxml2::XMLElement* e) {
            if (!std::strcmp(e->Name(), "InnerNodeSize"))
                inner = csb::FlatSize(xmlFloat(e, "Width"), xmlFloat(e, "Height"));
        });
    // Has to be complete before the next line opens the scroll view's own table.
    const auto image = createResourceData(builder, panel.fileData, true);
    csb::ScrollViewOptionsBuilder options(*builder);
    addPanelFields(options, panel, widgetOptions, image);
    options.add_innerSize(&inner);
    options.add_direction(direction);
    options.add_bounceEnabled(bounce);
    options.add_scrollbarEnabled(barEnabled);
    options.add_scrollbarAutoHide(barAutoHide);
    options.add_scrollbarAutoHideTime(barAutoHideTime);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void ScrollViewReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* scroll = dynamic_cast<ui::ScrollView*>(node);
    const auto* options = reinterpret_cast<const csb::ScrollViewOptions*>(table);
    if (!scroll || !options)
        return;
    // The same table seen through the panel type. This relies on ScrollViewOptions keeping the
    // panel fields, the ones addPanelFields writes, in the same slots as PanelOptions; a schema
    // change has to preserve that.
    const auto* panel = reinterpret_cast<const csb::PanelOptions*>(table);
    applyPanelBackground(scroll, panel);
    if (const csb::FlatSize* inner = options->innerSize())
        scroll->setInnerContainerSize(Size(inner->width(), inner->height()));
    scroll->setDirection(enumIn<ui::ScrollView::Direction>(options->direction(), 3));
    scroll->setBounceEnabled(options->bounceEnabled());
    scroll->setScrollBarEnabled(options->scrollbarEnabled());
    // With the bar switched off, the auto-hide values in the table are not applied.
    if (options->scrollbarEnabled()) {
        scroll->setScrollBarAutoHideEnabled(options->scrollbarAutoHide());
        scroll->setScrollBarAutoHideTime(options->scrollbarAutoHideTime());
    }
    // The general widget options are applied only here, by way of applyPanelSize, so leaving out
    // this call would lose more than the size.
    applyPanelSize(scroll, panel);
}

Node* ScrollViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::ScrollView>(options);
}

bool ScrollViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::ScrollViewOptions>(verifier, options);
}

// --- Page view: the panel's roads on another widget ---

void PageViewReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    // jsonPanelDefaults tests the widget itself, so a page view still gets its own default colours
    // on this shared road.
    LayoutReader::setPropsFromJsonDictionary(widget, options);
}

void PageViewReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    LayoutReader::setPropsFromBinary(widget, loader, options);
}

// A page view is stored as PanelOptions, so verifying and applying go through the layout reader
// too. Only the type of widget created differs.
flatbuffers::Offset<flatbuffers::Table>
PageViewReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                             flatbuffers::FlatBufferBuilder* builder)
{
    return LayoutReader::createOptionsWithFlatBuffers(objectData, builder);
}

void PageViewReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options)
{
    LayoutReader::setPropsWithFlatBuffers(node, options);
}

Node* PageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::PageView>(options);
}

bool PageViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return LayoutReader::verifyOptions(verifier, options);
}

// --- List view ---

void ListViewReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    ScrollViewReader::setPropsFromJsonDictionary(widget, options);
    if (auto* list = dynamic_cast<ui::ListView*>(widget)) {
        JsonValueHelper& j = json();
        // The scroll reader has already set a direction, with 1 for a missing key; this second
        // call makes the default 2 for lists.
        list->setDirection(
            enumIn<ui::ScrollView::Direction>(static_cast<int>(j.getFloatValue(options, "direction", 2)), 3));
        // A missing gravity gives 3, while one outside 0 to 5 gives 0.
        list->setGravity(enumIn<ui::ListView::Gravity>(j.getIntValue(options, "gravity", 3), 5));
        list->setItemsMargin(j.getFloatValue(options, "itemMargin"));
    }
}

void ListViewReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    ScrollViewReader::setPropsFromBinary(widget, loader, options);
    auto* list = dynamic_cast<ui::ListView*>(widget);
    if (!list)
        return;
    // There are no defaults in this loop: a file without gravity or itemMargin leaves the list's
    // own values, where the JSON road sets gravity 3.
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "direction")
            list->setDirection(enumIn<ui::ScrollView::Direction>(textToInt(value), 3));
        else if (key == "gravity")
            list->setGravity(enumIn<ui::ListView::Gravity>(textToInt(value), 5));
        else if (key == "itemMargin")
            list->setItemsMargin(textToFloat(value));
    });
}

flatbuffers::Offset<flatbuffers::Table>
ListViewReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                             flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    // Direction and alignment are stored as the editor's words, and setPropsWithFlatBuffers turns
    // them into enum values when loading. An absent attribute is stored as an empty string, which
    // the loading side treats as a case of its own.
    std::string directionType, horizontalType, verticalType;
    bool bounce = false;
    int itemMargin = 0;
    csb::FlatSize inner(200, 300);
    const PanelXml panel = readPanelXml(
        objectData,
        [&](const tinyxml2::XMLAttribute* a) {
            const std::string name = a->Name();
            if (name == "DirectionType")
                directionType = a->Value();
            else if (name == "HorizontalType")
                horizontalType = a->Value();
            else if (name == "VerticalType")
                verticalType = a->Value();
            else if (name == "IsBounceEnabled")
                bounce = isTrue(a->Value());
            else if (name == "ItemMargin")
                itemMargin = std::atoi(a->Value());
        },
        [&](const tinyxml2::XMLElement* e) {
            if (!std::strcmp(e->Name(), "InnerNodeSize"))
                inner = csb::FlatSize(xmlFloat(e, "Width"), xmlFloat(e, "Height"));
        });
    const auto image = createResourceData(builder, panel.fileData, true);
    // Strings are separate objects in the buffer, so they are created before the table is opened
    // and then added by offset.
    const auto direction = builder->CreateString(directionType);
    const auto horizontal = builder->CreateString(horizontalType);
    const auto vertical = builder->CreateString(verticalType);
    csb::ListViewOptionsBuilder options(*builder);
    addPanelFields(options, panel, widgetOptions, image);
    options.add_innerSize(&inner);
    options.add_bounceEnabled(bounce);
    options.add_itemMargin(itemMargin);
    options.add_directionType(direction);
    options.add_horizontalType(horizontal);
    options.add_verticalType(vertical);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void ListViewReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* list = dynamic_cast<ui::ListView*>(node);
    const auto* options = reinterpret_cast<const csb::ListViewOptions*>(table);
    if (!list || !options)
        return;
    const auto* panel = reinterpret_cast<const csb::PanelOptions*>(table);
    applyPanelBackground(list, panel);
    if (const csb::FlatSize* inner = options->innerSize())
        list->setInnerContainerSize(Size(inner->width(), inner->height()));
    list->setBounceEnabled(options->bounceEnabled());

    // Makes a missing string and an empty one read alike.
    auto text = [](const flatbuffers::String* s) { return s ? s->str() : std::string(); };
    const std::string direction = text(options->directionType());
    // An empty direction means horizontal, and verticalType then picks the gravity; for Vertical
    // it is horizontalType. Vertical with Align_Right gives VERTICAL and RIGHT. A word that
    // matches no branch leaves the gravity as it was, and an unknown direction leaves both.
    if (direction.empty()) {
        list->setDirection(ui::ScrollView::Direction::HORIZONTAL);
        const std::string vertical = text(options->verticalType());
        if (vertical.empty())
            list->setGravity(ui::ListView::Gravity::TOP);
        else if (vertical == "Align_Bottom")
            list->setGravity(ui::ListView::Gravity::BOTTOM);
        else if (vertical == "Align_VerticalCenter")
            list->setGravity(ui::ListView::Gravity::CENTER_VERTICAL);
    } else if (direction == "Vertical") {
        list->setDirection(ui::ScrollView::Direction::VERTICAL);
        const std::string horizontal = text(options->horizontalType());
        if (horizontal.empty())
            list->setGravity(ui::ListView::Gravity::LEFT);
        else if (horizontal == "Align_Right")
            list->setGravity(ui::ListView::Gravity::RIGHT);
        else if (horizontal == "Align_HorizontalCenter")
            list->setGravity(ui::ListView::Gravity::CENTER_HORIZONTAL);
    }
    // The margin was cut to a whole number by atoi when the table was written: 12.5 in the XML
    // arrives here as 12.
    list->setItemsMargin(static_cast<float>(options->itemMargin()));
    applyPanelSize(list, panel);
}

Node* ListViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::ListView>(options);
}

bool ListViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::ListViewOptions>(verifier, options);
}

} // namespace ge::studio
