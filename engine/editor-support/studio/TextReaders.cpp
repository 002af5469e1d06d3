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

// A font name: the file beside the layout when there is one, else the name.
std::string fontBesideLayout(const std::string& name)
{
    if (name.empty() || !isContainedResourceName(name))
        return name;
    const std::string beside = GUIReader::getInstance()->getFilePath() + name;
    return FileUtils::getInstance()->isFileExist(beside) ? beside : name;
}

// Alignments from a file; out of range gives the first one.
template <class Alignment>
Alignment alignment(int value)
{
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
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    std::string fontName, labelText = "Text Label";
    int fontSize = 20, areaWidth = 0, areaHeight = 0, hAlignment = 0, vAlignment = 0;
    bool touchScale = false, customSize = false;
    TextEffectOptions effects;
    forEachAttribute(objectData, [&](const std::string& name, const char* value) {
        const std::string v = value;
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
    if (!area.equals(Size::ZERO))
        label->setTextAreaSize(area);
    const std::string font = resourcePath(options->fontResource());
    label->setFontName(fileThere(font) ? font : UiFont);
    label->setTextHorizontalAlignment(alignment<TextHAlignment>(options->hAlignment()));
    label->setTextVerticalAlignment(alignment<TextVAlignment>(options->vAlignment()));
    if (options->outlineEnabled() && options->outlineColor())
        label->enableOutline(colour4(options->outlineColor()), options->outlineSize());
    if (options->shadowEnabled() && options->shadowColor())
        label->enableShadow(colour4(options->shadowColor()), Size(options->shadowOffsetX(), options->shadowOffsetY()),
                            options->shadowBlurRadius());
    const std::string value = text(options->text());
    label->setString(options->isLocalized() ? localizedText(value) : value);

    // The stored colour tints the glyphs; the node keeps its own colour.
    const Color3B nodeColour = label->getColor();
    applyWidgetOptions(label, options->widgetOptions());
    label->setColor(nodeColour);
    if (const csb::WidgetOptions* common = options->widgetOptions(); common && common->color())
        label->setTextColor(colour4(common->color()));

    label->setUnifySizeEnabled(false);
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
    if (atlas && j.getIntValue(resource, "resourceType") == 0 && j.getStringValue(resource, "path")) {
        const std::string map = resolveJsonResourcePath(resource, "path", 0);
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
    if ((!map || map->resourceType() == 0) && fileThere(path))
        atlas->setProperty(text(options->stringValue()), path, options->itemWidth(), options->itemHeight(),
                           text(options->startCharMap()));
    applyWidgetOptions(atlas, options->widgetOptions());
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

void TextBMFontReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* bmFont = dynamic_cast<ui::TextBMFont*>(widget)) {
        JsonValueHelper& j = json();
        const rapidjson::Value& resource = j.getSubValue(options, "fileNameData");
        if (j.getIntValue(resource, "resourceType") == 0 && j.getStringValue(resource, "path")) {
            const std::string file = resolveJsonResourcePath(resource, "path", 0);
            if (!file.empty())
                bmFont->setFntFile(file);
        }
        bmFont->setString(j.getStringValue(options, "text", "Text Label"));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void TextBMFontReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* bmFont = dynamic_cast<ui::TextBMFont*>(widget);
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        if (applyCommonBinaryKey(widget, loader, child, true) || !bmFont)
            return;
        const std::string key = child->getName(loader);
        if (key == "fileNameData") {
            if (child->getChildNum() < 3)
                return;
            const auto [file, type] = binaryResource(loader, child);
            if (type == 0 && !file.empty())
                bmFont->setFntFile(file);
        } else if (key == "text") {
            bmFont->setString(child->getValue(loader));
        }
    });
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
TextBMFontReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                               flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    std::string value = "Fnt Text Label";
    bool localized = false;
    forEachAttribute(objectData, [&](const std::string& name, const char* v) {
        if (name == "LabelText")
            value = v;
        else if (name == "IsLocalized")
            localized = isTrue(v);
    });
    const auto file = fileResource(builder, xmlChild(objectData, "LabelBMFontFile_CNB"));
    const auto valueOffset = builder->CreateString(value);
    csb::TextBMFontOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_fileNameData(file);
    options.add_text(valueOffset);
    options.add_isLocalized(localized);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TextBMFontReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* bmFont = dynamic_cast<ui::TextBMFont*>(node);
    const auto* options = reinterpret_cast<const csb::TextBMFontOptions*>(table);
    if (!bmFont || !options)
        return;
    const csb::ResourceData* file = options->fileNameData();
    const std::string path = resourcePath(file);
    if ((!file || file->resourceType() == 0) && fileThere(path)) {
        // Only a file a font can be made of replaces the current font.
        if (FontAtlas* atlas = FontAtlasCache::atlasForBitmapFont(path, Vec2::ZERO)) {
            FontAtlasCache::releaseAtlas(atlas);
            bmFont->setFntFile(path);
        }
    }
    const std::string value = text(options->text());
    bmFont->setString(options->isLocalized() ? localizedText(value) : value);
    applyWidgetOptions(bmFont, options->widgetOptions());
    bmFont->ignoreContentAdaptWithSize(true);
}

Node* TextBMFontReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::TextBMFont>(options);
}

bool TextBMFontReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::TextBMFontOptions>(verifier, options);
}

// --- Text field ---

void TextFieldReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* field = dynamic_cast<ui::TextField*>(widget)) {
        JsonValueHelper& j = json();
        if (j.hasKey(options, "placeHolder"))
            field->setPlaceHolder(j.getStringValue(options, "placeHolder", "input words here"));
        field->setString(j.getStringValue(options, "text", "Text Tield"));
        field->setFontSize(j.getIntValue(options, "fontSize", 20));
        field->setFontName(fontBesideLayout(j.getStringValue(options, "fontName", "")));
        if (j.hasKey(options, "touchSizeWidth") && j.hasKey(options, "touchSizeHeight"))
            field->setTouchSize(
                Size(j.getFloatValue(options, "touchSizeWidth"), j.getFloatValue(options, "touchSizeHeight")));
        const bool maxLength = j.getBoolValue(options, "maxLengthEnable");
        field->setMaxLengthEnabled(maxLength);
        if (maxLength)
            field->setMaxLength(j.getIntValue(options, "maxLength", 10));
        const bool password = j.getBoolValue(options, "passwordEnable");
        field->setPasswordEnabled(password);
        if (password)
            field->setPasswordStyleText(j.getStringValue(options, "passwordStyleText", "*"));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void TextFieldReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* field = dynamic_cast<ui::TextField*>(widget);
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        if (applyCommonBinaryKey(widget, loader, child, true) || !field)
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "placeHolder")
            field->setPlaceHolder(value);
        else if (key == "text")
            field->setString(value);
        else if (key == "fontSize")
            field->setFontSize(textToInt(value));
        else if (key == "fontName")
            field->setFontName(value);
        else if (key == "touchSizeWidth")
            field->setTouchSize(Size(textToFloat(value), field->getTouchSize().height));
        else if (key == "touchSizeHeight")
            field->setTouchSize(Size(field->getTouchSize().width, textToFloat(value)));
        else if (key == "maxLengthEnable")
            field->setMaxLengthEnabled(textToBool(value));
        else if (key == "maxLength")
            field->setMaxLength(textToInt(value));
        else if (key == "passwordEnable")
            field->setPasswordEnabled(textToBool(value));
        else if (key == "passwordStyleText")
            field->setPasswordStyleText(value);
    });
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
TextFieldReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                              flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    std::string fontName, value, placeHolder = "Text Field", passwordStyle = "*";
    int fontSize = 20, maxLength = 10;
    bool password = false, maxLengthEnabled = false, customSize = false, localized = false;
    forEachAttribute(objectData, [&](const std::string& name, const char* v) {
        if (name == "FontName")
            fontName = v;
        else if (name == "FontSize")
            fontSize = std::atoi(v);
        else if (name == "LabelText")
            value = v;
        else if (name == "PlaceHolderText")
            placeHolder = v;
        else if (name == "PasswordEnable")
            password = isTrue(v);
        else if (name == "PasswordStyleText")
            passwordStyle = v;
        else if (name == "MaxLengthEnable")
            maxLengthEnabled = isTrue(v);
        else if (name == "MaxLengthText")
            maxLength = std::atoi(v);
        else if (name == "IsCustomSize")
            customSize = isTrue(v);
        else if (name == "IsLocalized")
            localized = isTrue(v);
    });
    const auto font = fileResource(builder, xmlChild(objectData, "FontResource"));
    const auto fontNameOffset = builder->CreateString(fontName);
    const auto valueOffset = builder->CreateString(value);
    const auto placeHolderOffset = builder->CreateString(placeHolder);
    const auto passwordOffset = builder->CreateString(passwordStyle);
    csb::TextFieldOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_fontResource(font);
    options.add_fontName(fontNameOffset);
    options.add_fontSize(fontSize);
    options.add_text(valueOffset);
    options.add_placeHolder(placeHolderOffset);
    options.add_passwordEnabled(password);
    options.add_passwordStyleText(passwordOffset);
    options.add_maxLengthEnabled(maxLengthEnabled);
    options.add_maxLength(maxLength);
    options.add_isCustomSize(customSize);
    options.add_isLocalized(localized);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TextFieldReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* field = dynamic_cast<ui::TextField*>(node);
    const auto* options = reinterpret_cast<const csb::TextFieldOptions*>(table);
    if (!field || !options)
        return;
    field->setPlaceHolder(text(options->placeHolder()));
    if (options->isLocalized()) {
        const std::string localized = localizedText(text(options->text()));
        field->setString(localized.substr(0, localized.find('\n')));
    } else {
        field->setString(text(options->text()));
    }
    field->setFontSize(options->fontSize());
    field->setFontName(text(options->fontName()));
    field->setMaxLengthEnabled(options->maxLengthEnabled());
    if (options->maxLengthEnabled())
        field->setMaxLength(options->maxLength());
    field->setPasswordEnabled(options->passwordEnabled());
    if (options->passwordEnabled())
        field->setPasswordStyleText(text(options->passwordStyleText()).c_str());
    const std::string font = resourcePath(options->fontResource());
    if (fileThere(font))
        field->setFontName(font);
    applyWidgetOptions(field, options->widgetOptions());
    field->setUnifySizeEnabled(false);
    field->ignoreContentAdaptWithSize(false);
    if (auto* renderer = dynamic_cast<Label*>(field->getVirtualRenderer()))
        renderer->setLineBreakWithoutSpace(true);
    if (options->widgetOptions() && options->widgetOptions()->size()) {
        const csb::FlatSize* size = options->widgetOptions()->size();
        field->setContentSize(Size(size->width(), size->height()));
    }
}

Node* TextFieldReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::TextField>(options);
}

bool TextFieldReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::TextFieldOptions>(verifier, options);
}

} // namespace ge::studio
