/*
 * Reads plain, character-map, bitmap-font and input text from JSON, binary nodes or FlatBuffers
 * tables, and writes those tables from the editor's XML. The first two kinds spell out each road
 * by hand, taking common properties from WidgetReader. The other two hand a table of fields to
 * FieldWidgetReader, where a row names a field's key on each road, its defaults and the function
 * that applies it. Order matters in those rows: text is set before it is localised, and switches
 * before the values they guard.
 */
#include "engine/editor-support/studio/TextReaders.h"

#include "engine/editor-support/studio/GUIReader.h"
#include "engine/editor-support/studio/JsonValueHelper.h"
#include "engine/editor-support/studio/ReaderSupport.h"
#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/TextEffectOptions.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/text-particles-maps/FontAtlasCache.h"
#include "engine/text-particles-maps/Label.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(TextReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextAtlasReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextBMFontReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextFieldReader)

namespace {

// The game's UI font, for labels whose layout names no font file that is there.
constexpr const char* UiFont = "res/UI/msyh.ttf";

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

std::string text(const flatbuffers::String* s)
{
    return s ? s->str() : std::string();
}

std::string resourcePath(const csb::ResourceData* resource)
{
    return resource ? text(resource->path()) : std::string();
}

bool fileThere(const std::string& path)
{
    return isUsableFile(path);
}

// Alignments from a file; out of range gives the first one.
template <class Alignment>
Alignment alignment(int value)
{
    // Values 0 to 2 pass through and anything else becomes 0: 2 stays 2, while 3 or -1 gives 0.
    // This keeps a bad number in a layout from turning into an enum value that does not exist.
    return static_cast<Alignment>(value >= 0 && value <= 2 ? value : 0);
}

Color4B colour4(const csb::Color* c)
{
    return c ? Color4B(c->r(), c->g(), c->b(), c->a()) : Color4B(0, 0, 0, 255);
}

// The attributes and children of a text element, as the converters read them.
void forEachAttribute(const tinyxml2::XMLElement* element,
                      const std::function<void(const std::string&, const char*)>& f)
{
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
        f(a->Name(), a->Value());
}

// A resource element of a text widget: always a file.
flatbuffers::Offset<csb::ResourceData> fileResource(flatbuffers::FlatBufferBuilder* builder,
                                                    const tinyxml2::XMLElement* element)
{
    // A missing element or attribute is written as an empty string, so the path and plist fields
    // are present either way. The closing 0 is the resource type that the character-map and
    // bitmap-font readers test for before they use a file.
    const char* path = element ? element->Attribute("Path") : nullptr;
    const char* plist = element ? element->Attribute("Plist") : nullptr;
    const auto pathOffset = builder->CreateString(path ? path : "");
    const auto plistOffset = builder->CreateString(plist ? plist : "");
    return csb::CreateResourceData(*builder, pathOffset, plistOffset, 0);
}

} // namespace

// --- Text ---

void TextReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* label = dynamic_cast<ui::Text*>(widget)) {
        JsonValueHelper& j = json();
        label->setTouchScaleChangeEnabled(j.getBoolValue(options, "touchScaleEnable"));
        label->setString(j.getStringValue(options, "text", "Text Label"));
        label->setFontSize(static_cast<float>(j.getIntValue(options, "fontSize", 20)));
        label->setFontName(fontBesideLayout(j.getStringValue(options, "fontName", "")));
        // The area is set only when both sides are given. A lone width or height is ignored here,
        // unlike on the binary road, which sets each side by itself.
        if (j.hasKey(options, "areaWidth") && j.hasKey(options, "areaHeight"))
            label->setTextAreaSize(Size(j.getFloatValue(options, "areaWidth"), j.getFloatValue(options, "areaHeight")));
        if (j.hasKey(options, "hAlignment"))
            label->setTextHorizontalAlignment(alignment<TextHAlignment>(j.getIntValue(options, "hAlignment")));
        if (j.hasKey(options, "vAlignment"))
            label->setTextVerticalAlignment(alignment<TextVAlignment>(j.getIntValue(options, "vAlignment")));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void TextReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* label = dynamic_cast<ui::Text*>(widget);
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        if (applyCommonBinaryKey(widget, loader, child, true) || !label)
            return;
        // Children arrive one at a time, so each key acts at once. The two area keys each keep the
        // other side: from 0 by 0, areaWidth 200 gives 200 by 0 and areaHeight 50 then gives 200
        // by 50, and the reverse order ends the same.
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "touchScaleEnable")
            label->setTouchScaleChangeEnabled(textToBool(value));
        else if (key == "text")
            label->setString(value);
        else if (key == "fontSize")
            label->setFontSize(static_cast<float>(textToInt(value)));
        else if (key == "fontName")
            label->setFontName(fontBesideLayout(value));
        else if (key == "areaWidth")
            label->setTextAreaSize(Size(textToFloat(value), label->getTextAreaSize().height));
        else if (key == "areaHeight")
            label->setTextAreaSize(Size(label->getTextAreaSize().width, textToFloat(value)));
        else if (key == "hAlignment")
            label->setTextHorizontalAlignment(alignment<TextHAlignment>(textToInt(value)));
        else if (key == "vAlignment")
            label->setTextVerticalAlignment(alignment<TextVAlignment>(textToInt(value)));
    });
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
TextReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                         flatbuffers::FlatBufferBuilder* builder)
{
    // The common options, the font resource and both strings are created before TextOptionsBuilder
    // opens its table, as FlatBuffers forbids building one object inside another. Moving a
    // CreateString call below the builder would trip its nesting assertion.
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    std::string fontName, labelText = "Text Label";
    int fontSize = 20, areaWidth = 0, areaHeight = 0, hAlignment = 0, vAlignment = 0;
    bool touchScale = false, customSize = false;
    TextEffectOptions effects;
    // Alignment names map to the numbers that alignment() accepts: HT_Left is 0, HT_Center 1 and
    // HT_Right 2. An unknown name keeps the value so far, which starts at 0.
    forEachAttribute(objectData, [&](const std::string& name, const char* value) {
        const std::string v = value;
        // The effects object is offered each attribute first; a name it accepts is not compared
        // with the text's own.
        if (effects.readAttribute(name, value))
            return;
        if (name == "FontName")
            fontName = v;
        else if (name == "FontSize")
            fontSize = std::atoi(value);
        else if (name == "LabelText")
            labelText = v;
        else if (name == "AreaWidth")
            areaWidth = std::atoi(value);
        else if (name == "AreaHeight")
            areaHeight = std::atoi(value);
        else if (name == "HorizontalAlignmentType")
            hAlignment = v == "HT_Left" ? 0 : v == "HT_Center" ? 1 : v == "HT_Right" ? 2 : hAlignment;
        else if (name == "VerticalAlignmentType")
            vAlignment = v == "VT_Top" ? 0 : v == "VT_Center" ? 1 : v == "VT_Bottom" ? 2 : vAlignment;
        else if (name == "TouchScaleChangeAble")
            touchScale = isTrue(value);
        else if (name == "IsCustomSize")
            customSize = isTrue(value);
    });
    effects.readColours(xmlChild(objectData, "OutlineColor"), xmlChild(objectData, "ShadowColor"));
    const auto font = fileResource(builder, xmlChild(objectData, "FontResource"));
    const auto fontNameOffset = builder->CreateString(fontName);
    const auto textOffset = builder->CreateString(labelText);

    csb::TextOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_fontResource(font);
    options.add_fontName(fontNameOffset);
    options.add_fontSize(fontSize);
    options.add_text(textOffset);
    options.add_areaWidth(areaWidth);
    options.add_areaHeight(areaHeight);
    options.add_hAlignment(hAlignment);
    options.add_vAlignment(vAlignment);
    options.add_touchScaleEnable(touchScale);
    options.add_isCustomSize(customSize);
    effects.addTo(options);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TextReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* label = dynamic_cast<ui::Text*>(node);
    const auto* options = reinterpret_cast<const csb::TextOptions*>(table);
    if (!label || !options)
        return;
    label->setTouchScaleChangeEnabled(options->touchScaleEnable());
    label->setFontSize(static_cast<float>(options->fontSize()));
    const Size area(static_cast<float>(options->areaWidth()), static_cast<float>(options->areaHeight()));
    // An area of 0 by 0 counts as not given. One non-zero side is enough, so 200 by 0 is applied.
    if (!area.equals(Size::ZERO))
        label->setTextAreaSize(area);
    const std::string font = resourcePath(options->fontResource());
    // Only the font resource counts on this road: the fontName field that the XML writer stores is
    // not consulted, and a resource whose file is not usable falls back to UiFont.
    label->setFontName(fileThere(font) ? font : UiFont);
    label->setTextHorizontalAlignment(alignment<TextHAlignment>(options->hAlignment()));
    label->setTextVerticalAlignment(alignment<TextVAlignment>(options->vAlignment()));
    // An effect needs both its switch and its stored colour. With the switch on but no colour it
    // is not enabled, so the black default of colour4 never appears as an outline or shadow.
    if (options->outlineEnabled() && options->outlineColor())
        label->enableOutline(colour4(options->outlineColor()), options->outlineSize());
    if (options->shadowEnabled() && options->shadowColor())
        label->enableShadow(colour4(options->shadowColor()), Size(options->shadowOffsetX(), options->shadowOffsetY()),
                            options->shadowBlurRadius());
    const std::string value = text(options->text());
    label->setString(options->isLocalized() ? localizedText(value) : value);

    // The stored colour tints the glyphs; the node keeps its own colour.
    const Color3B nodeColour = label->getColor();
    // If this call changes the node's colour, the next line undoes it, so the stored colour
    // reaches the label only through setTextColor.
    applyWidgetOptions(label, options->widgetOptions());
    label->setColor(nodeColour);
    if (const csb::WidgetOptions* common = options->widgetOptions(); common && common->color())
        label->setTextColor(colour4(common->color()));

    label->setUnifySizeEnabled(false);
    // A custom size turns content adaptation off, and the stored size is then set again, after the
    // text, font and area that could have changed it. Without a custom size the label follows its
    // content and the stored size is not reapplied.
    label->ignoreContentAdaptWithSize(!options->isCustomSize());
    if (!label->isIgnoreContentAdaptWithSize() && options->widgetOptions() && options->widgetOptions()->size()) {
        const csb::FlatSize* size = options->widgetOptions()->size();
        label->setContentSize(Size(size->width(), size->height()));
    }
}

Node* TextReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Text>(options);
}

bool TextReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::TextOptions>(verifier, options);
}

// --- Character-map text ---

void TextAtlasReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* atlas = dynamic_cast<ui::TextAtlas*>(widget);
    JsonValueHelper& j = json();
    const rapidjson::Value& resource = j.getSubValue(options, "charMapFileData");
    // The map is used only for resource type 0 with a path present. Other input leaves the atlas
    // as it was, though the common and colour properties are still read.
    if (atlas && j.getIntValue(resource, "resourceType") == 0 && j.getStringValue(resource, "path")) {
        const std::string map = resolveJsonResourcePath(resource, "path", 0);
        // setProperty takes the text, map, item size and start character together, so without a
        // resolved map the text is not set either. The literals are the fallbacks for missing
        // keys.
        if (!map.empty())
            atlas->setProperty(j.getStringValue(options, "stringValue", "12345678"), map,
                               j.getIntValue(options, "itemWidth", 24), j.getIntValue(options, "itemHeight", 32),
                               j.getStringValue(options, "startCharMap", ""));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void TextAtlasReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* atlas = dynamic_cast<ui::TextAtlas*>(widget);
    beginBinaryPass(widget);
    // setProperty needs its five values in one call while the children bring them one by one, so
    // they are gathered here and applied after the loop.
    std::string value, map, start;
    float itemWidth = 0, itemHeight = 0;
    bool mapMet = false;
    int mapType = 0;
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        if (applyCommonBinaryKey(widget, loader, child, true))
            return;
        const std::string key = child->getName(loader);
        const char* text = child->getValue(loader);
        if (key == "stringValue") {
            value = text;
        } else if (key == "charMapFileData") {
            // A resource node with fewer than three children is passed over and does not count as
            // a map.
            if (child->getChildNum() >= 3) {
                std::tie(map, mapType) = binaryResource(loader, child);
                mapMet = true;
            }
        } else if (key == "itemWidth") {
            itemWidth = textToFloat(text);
        } else if (key == "itemHeight") {
            itemHeight = textToFloat(text);
        } else if (key == "startCharMap") {
            start = text;
        }
    });
    // Item sizes are read as floats and cut to whole numbers here: 24.9 becomes 24. Without a
    // usable map none of the gathered values is applied, the text included.
    if (atlas && mapMet && mapType == 0 && !map.empty())
        atlas->setProperty(value, map, static_cast<int>(itemWidth), static_cast<int>(itemHeight), start);
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
TextAtlasReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                              flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    std::string value = "0123456789", start;
    int itemWidth = 0, itemHeight = 0;
    forEachAttribute(objectData, [&](const std::string& name, const char* v) {
        if (name == "LabelText")
            value = v;
        else if (name == "StartChar")
            start = v;
        else if (name == "CharWidth")
            itemWidth = std::atoi(v);
        else if (name == "CharHeight")
            itemHeight = std::atoi(v);
    });
    const auto map = fileResource(builder, xmlChild(objectData, "LabelAtlasFileImage_CNB"));
    const auto valueOffset = builder->CreateString(value);
    const auto startOffset = builder->CreateString(start);
    csb::TextAtlasOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_charMapFileData(map);
    options.add_stringValue(valueOffset);
    options.add_startCharMap(startOffset);
    options.add_itemWidth(itemWidth);
    options.add_itemHeight(itemHeight);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TextAtlasReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* atlas = dynamic_cast<ui::TextAtlas*>(node);
    const auto* options = reinterpret_cast<const csb::TextAtlasOptions*>(table);
    if (!atlas || !options)
        return;
    const csb::ResourceData* map = options->charMapFileData();
    const std::string path = resourcePath(map);
    // A table with no map entry counts as type 0 with an empty path, so the file check alone
    // decides for it. When the test fails, the common options below are still applied.
    if ((!map || map->resourceType() == 0) && fileThere(path))
        atlas->setProperty(text(options->stringValue()), path, options->itemWidth(), options->itemHeight(),
                           text(options->startCharMap()));
    applyWidgetOptions(atlas, options->widgetOptions());
    // Set after the common options, so that whatever they do to this setting, the atlas ends up
    // sized by its content.
    atlas->ignoreContentAdaptWithSize(true);
}

Node* TextAtlasReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::TextAtlas>(options);
}

bool TextAtlasReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::TextAtlasOptions>(verifier, options);
}

// --- Bitmap-font text ---

namespace {

using Fnt = ui::TextBMFont;

// Only a file a font can be made of replaces the current font.
void applyFntFile(Fnt& text, const FieldValue& value)
{
    if (value.type != 0 || value.name.empty())
        return;
    // The atlas is asked for only to learn whether the file yields a font. It is handed back at
    // once, and setFntFile then gets the name; a null atlas leaves the current font in place.
    if (FontAtlas* atlas = FontAtlasCache::atlasForBitmapFont(value.name, Vec2::ZERO)) {
        FontAtlasCache::releaseAtlas(atlas);
        text.setFntFile(value.name);
    }
}

// Columns: kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON, XML
// choice, JSON text, XML text.
const Field<Fnt> FntFields[] = {
    {{FieldKind::FontFile, "fileNameData", "LabelBMFontFile_CNB", csb::TextBMFontOptions::VT_FILENAMEDATA},
     &applyFntFile},
    {{FieldKind::String, "text", "LabelText", csb::TextBMFontOptions::VT_TEXT, 0, 0, 0, 0, NotApplied, nullptr,
      "Text Label", "Fnt Text Label"},
     [](Fnt& text, const FieldValue& value) { text.setString(value.name); }},
    {{FieldKind::Bool, nullptr, "IsLocalized", csb::TextBMFontOptions::VT_ISLOCALIZED},
     [](Fnt& text, const FieldValue& value) {
         // Works on the string that the text row above has set, so this row must stay below it.
         // Moved up, it would look up the old text, and the text row would then overwrite the
         // result.
         if (value.flag)
             text.setString(WidgetReader::localizedText(text.getString()));
     }},
};

} // namespace

TextBMFontReader::TextBMFontReader()
    : FieldWidgetReader(FntFields, {}, [](Fnt& text) { text.ignoreContentAdaptWithSize(true); })
{}

// --- Text field ---

namespace {

using Input = ui::TextField;
using InputOptions = csb::TextFieldOptions;

// Several rows read back what an earlier row set, so their order must hold: IsLocalized uses the
// text, maxLength and passwordStyleText test their switches, and the font file overrides fontName.
// A null key marks a field the old roads do not have, and a null XML name, as in the two touch
// sizes, one that the editor's XML does not have.
const Field<Input> InputFields[] = {
    {{FieldKind::String, "placeHolder", "PlaceHolderText", InputOptions::VT_PLACEHOLDER, 0, 0, 0, 0, NotApplied,
      nullptr, "input words here", "Text Field"},
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setPlaceHolder(value.name);
     }},
    {{FieldKind::String, "text", "LabelText", InputOptions::VT_TEXT, 0, 0, 0, 0, NotApplied, nullptr, "Text Tield"},
     [](Input& input, const FieldValue& value) { input.setString(value.name); }},
    // A localised text keeps its first line only.
    {{FieldKind::Bool, nullptr, "IsLocalized", InputOptions::VT_ISLOCALIZED},
     [](Input& input, const FieldValue& value) {
         if (!value.flag)
             return;
         const std::string text = WidgetReader::localizedText(input.getString());
         // Without a line break find returns npos and substr keeps the whole text. Otherwise the
         // text is cut before the break: "Name\nhere" becomes "Name".
         input.setString(text.substr(0, text.find('\n')));
     }},
    {{FieldKind::Int, "fontSize", "FontSize", InputOptions::VT_FONTSIZE, 0, 20, 20},
     [](Input& input, const FieldValue& value) { input.setFontSize(value.number); }},
    {{FieldKind::String, "fontName", "FontName", InputOptions::VT_FONTNAME, BesideLayout, 0, 0, 0, NotApplied, nullptr,
      ""},
     [](Input& input, const FieldValue& value) { input.setFontName(value.name); }},
    // The touch area is kept side by side; JSON without a side leaves it.
    {{FieldKind::Float, "touchSizeWidth", nullptr, 0},
     [](Input& input, const FieldValue& value) {
         // Only the width changes: 200 on a touch size of 100 by 40 gives 200 by 40. The next row
         // treats the height the same way.
         if (value.present)
             input.setTouchSize(Size(value.real, input.getTouchSize().height));
     }},
    {{FieldKind::Float, "touchSizeHeight", nullptr, 0},
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setTouchSize(Size(input.getTouchSize().width, value.real));
     }},
    {{FieldKind::Bool, "maxLengthEnable", "MaxLengthEnable", InputOptions::VT_MAXLENGTHENABLED},
     [](Input& input, const FieldValue& value) { input.setMaxLengthEnabled(value.flag); }},
    {{FieldKind::Int, "maxLength", "MaxLengthText", InputOptions::VT_MAXLENGTH, 0, 10, 10},
     [](Input& input, const FieldValue& value) {
         // The number counts only when the row above has switched the limit on. Otherwise the
         // input keeps its own maximum, and the default of 10 is not applied.
         if (input.isMaxLengthEnabled())
             input.setMaxLength(value.number);
     }},
    {{FieldKind::Bool, "passwordEnable", "PasswordEnable", InputOptions::VT_PASSWORDENABLED},
     [](Input& input, const FieldValue& value) { input.setPasswordEnabled(value.flag); }},
    {{FieldKind::String, "passwordStyleText", "PasswordStyleText", InputOptions::VT_PASSWORDSTYLETEXT, 0, 0, 0, 0,
      NotApplied, nullptr, "*", "*"},
     [](Input& input, const FieldValue& value) {
         // Needs password mode already on, so the passwordEnable row has to come first. In a plain
         // input the style text is ignored, its default "*" included.
         if (input.isPasswordEnabled())
             input.setPasswordStyleText(value.name.c_str());
     }},
    // A font file that is there wins over the font name.
    {{FieldKind::FontFile, nullptr, "FontResource", InputOptions::VT_FONTRESOURCE},
     [](Input& input, const FieldValue& value) {
         // An empty name means there is no font file to use, and the font set by the fontName row
         // stays.
         if (!value.name.empty())
             input.setFontName(value.name);
     }},
    {{FieldKind::Bool, nullptr, "IsCustomSize", InputOptions::VT_ISCUSTOMSIZE, WrittenOnly}, nullptr},
};

// A field from an option table keeps the editor's size, and its lines break
// anywhere.
void finishInput(Input& input)
{
    // Content adaptation is switched off whatever IsCustomSize says, as that row has no function
    // to act on it.
    input.setUnifySizeEnabled(false);
    input.ignoreContentAdaptWithSize(false);
    // Breaking without spaces lets scripts that write none between words, such as Chinese, wrap
    // inside the field. The cast skips the setting when the renderer is no Label.
    if (auto* renderer = dynamic_cast<Label*>(input.getVirtualRenderer()))
        renderer->setLineBreakWithoutSpace(true);
}

} // namespace

TextFieldReader::TextFieldReader() : FieldWidgetReader(InputFields, {}, &finishInput) {}

} // namespace ge::studio
