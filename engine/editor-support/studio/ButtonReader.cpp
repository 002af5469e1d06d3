/*
 * Turns three kinds of layout into calls on a button: parsed JSON, the nodes of a binary export,
 * and a FlatBuffers table. A fourth method works the other way and writes the editor's XML into
 * such a table, which setPropsWithFlatBuffers can then apply. The properties common to widgets go
 * through WidgetReader, and the code here adds textures, nine-slicing and the title. In each of
 * the three reading methods the textures are loaded by looping over the states in one fixed order,
 * and values that depend on several fields or must win over the common ones are set late.
 */
#include "engine/editor-support/studio/ButtonReader.h"

#include "engine/editor-support/studio/JsonValueHelper.h"
#include "engine/editor-support/studio/ReaderSupport.h"
#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/TextEffectOptions.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/platform/FileUtils.h"
#include "engine/text-particles-maps/Label.h"
#include "engine/widgets/Button.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstdlib>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(ButtonReader)

namespace {

// Every button title uses the game's UI font unless the layout names a font
// file that is there.
constexpr const char* UiFont = "res/UI/msyh.ttf";

using Loader = void (ui::Button::*)(const std::string&, ui::Widget::TextureResType);
// The index is the state: 0 normal, 1 pressed, 2 disabled. StateKeys, the first three
// ResourceElements and the choice of resource in setPropsWithFlatBuffers follow the same order, so
// a change here must be made in those places too, or a texture lands on the wrong state.
constexpr Loader StateLoaders[] = {&ui::Button::loadTextureNormal, &ui::Button::loadTexturePressed,
                                   &ui::Button::loadTextureDisabled};
constexpr const char* StateKeys[] = {"normalData", "pressedData", "disabledData"};

// An absent R, G or B takes the fallback and an absent A is opaque, so an element with only G="0"
// and a fallback of 255 gives (255, 0, 255). csb::Color takes alpha first, whereas the Color4B
// values built further down take it last.
csb::Color xmlColour(const tinyxml2::XMLElement* element, std::uint8_t fallback)
{
    auto byte = [&](const char* name, std::uint8_t otherwise) {
        const char* value = element->Attribute(name);
        return value ? static_cast<std::uint8_t>(std::atoi(value)) : otherwise;
    };
    return csb::Color(byte("A", 255), byte("R", fallback), byte("G", fallback), byte("B", fallback));
}

} // namespace

void ButtonReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    // The common properties are applied before the type is tested, so a widget that is not a
    // button still gets them and nothing more.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* button = dynamic_cast<ui::Button*>(widget);
    if (!button)
        return;
    JsonValueHelper& j = *JsonValueHelper::getInstance();
    const bool scale9 = j.getBoolValue(options, "scale9Enable");
    button->setScale9Enabled(scale9);
    for (int i = 0; i < 3; ++i) {
        const auto [path, type] = jsonResource(options, StateKeys[i]);
        (button->*StateLoaders[i])(path, static_cast<ui::Widget::TextureResType>(type));
    }
    // Insets and size matter only to a nine-sliced button. The size needs both keys: with just one
    // of them the size the button already has is kept, not half replaced.
    if (scale9) {
        button->setCapInsets(Rect(j.getFloatValue(options, "capInsetsX"), j.getFloatValue(options, "capInsetsY"),
                                  j.getFloatValue(options, "capInsetsWidth"),
                                  j.getFloatValue(options, "capInsetsHeight")));
        if (j.hasKey(options, "scale9Width") && j.hasKey(options, "scale9Height"))
            button->setContentSize(
                Size(j.getFloatValue(options, "scale9Width"), j.getFloatValue(options, "scale9Height")));
    }
    // Without a text key the title is left as it was. The font name below has an empty default
    // instead, so it is set in either case.
    if (const char* text = j.getStringValue(options, "text"))
        button->setTitleText(text);
    // A missing channel counts as 255, so a layout that gives no title colour gets white.
    auto byte = [&](const char* key) { return static_cast<std::uint8_t>(j.getIntValue(options, key, 255)); };
    button->setTitleColor(Color3B(byte("textColorR"), byte("textColorG"), byte("textColorB")));
    // The same default of 14 is used when XML is written. The binary road has none: without a
    // fontSize key the button keeps the size it has.
    button->setTitleFontSize(static_cast<float>(j.getIntValue(options, "fontSize", 14)));
    button->setTitleFontName(j.getStringValue(options, "fontName", ""));
    setColorPropsFromJsonDictionary(widget, options);
}

void ButtonReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    WidgetReader::setPropsFromBinary(widget, loader, options);
    auto* button = dynamic_cast<ui::Button*>(widget);
    if (!button)
        return;
    // Must be matched by endBinaryPass below, which is why the test for a button comes before it:
    // no return lies between the two outside the lambda.
    beginBinaryPass(widget);
    // The keys arrive one at a time in file order, so rectangles, sizes and colours made of
    // several keys are collected in these locals and handed to the button after the walk.
    Rect capInsets;
    Size scale9Size;
    Color3B titleColour(255, 255, 255);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        // The common keys get the first look. One that is taken here never reaches the comparisons
        // below, so a button key must not share a name with a common one.
        if (applyCommonBinaryKey(widget, loader, child, true))
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        for (int i = 0; i < 3; ++i) {
            if (key == StateKeys[i]) {
                const auto [path, type] = binaryResource(loader, child);
                (button->*StateLoaders[i])(path, static_cast<ui::Widget::TextureResType>(type));
                // Leaves only the lambda. The walk goes on with the next child.
                return;
            }
        }
        if (key == "scale9Enable")
            button->setScale9Enabled(textToBool(value));
        else if (key == "text")
            button->setTitleText(value);
        else if (key == "capInsetsX")
            capInsets.origin.x = textToFloat(value);
        else if (key == "capInsetsY")
            capInsets.origin.y = textToFloat(value);
        else if (key == "capInsetsWidth")
            capInsets.size.width = textToFloat(value);
        else if (key == "capInsetsHeight")
            capInsets.size.height = textToFloat(value);
        else if (key == "scale9Width")
            scale9Size.width = textToFloat(value);
        else if (key == "scale9Height")
            scale9Size.height = textToFloat(value);
        else if (key == "textColorR")
            titleColour.r = static_cast<std::uint8_t>(textToInt(value));
        else if (key == "textColorG")
            titleColour.g = static_cast<std::uint8_t>(textToInt(value));
        else if (key == "textColorB")
            titleColour.b = static_cast<std::uint8_t>(textToInt(value));
        else if (key == "fontSize")
            button->setTitleFontSize(textToFloat(value));
        else if (key == "fontName")
            button->setTitleFontName(value);
    });
    endBinaryPass(widget);
    // The button is asked only now because scale9Enable may come after the inset and size keys.
    // Setting the size after the pass has ended also lets it win over a size the common keys gave.
    if (button->isScale9Enabled()) {
        button->setCapInsets(capInsets);
        button->setContentSize(scale9Size);
    }
    // Channels the layout did not name are still 255. With textColorG "0" alone the title becomes
    // (255, 0, 255).
    button->setTitleColor(titleColour);
}

flatbuffers::Offset<flatbuffers::Table>
ButtonReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                           flatbuffers::FlatBufferBuilder* builder)
{
    // This writes a complete table of its own and so has to run before the button's table is
    // opened. Its offset comes back untyped and is given its real type again when it is added
    // below.
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    bool scale9 = false, displayState = true;
    std::string text, fontName;
    int fontSize = 14;
    // Each inset attribute rebuilds the struct with one member replaced, so they may come in any
    // order: Scale9OriginX "10" and then Scale9Width "20" end as (10, 0, 20, 0). In XML,
    // Scale9Width and Scale9Height belong to the insets, while the similar keys of JSON and binary
    // layouts give the button's size.
    csb::CapInsets capInsets(0, 0, 0, 0);
    csb::FlatSize scale9Size(0, 0);
    csb::Color textColour(255, 255, 255, 255);
    TextEffectOptions effects;
    auto f = [](const char* v) { return static_cast<float>(utils::atof(v)); };

    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        const char* value = a->Value();
        // Attributes that the text effects accept are finished here and are not compared with the
        // names below.
        if (effects.readAttribute(name, value))
            continue;
        if (name == "Scale9Enable")
            scale9 = isTrue(value);
        else if (name == "Scale9OriginX")
            capInsets = csb::CapInsets(f(value), capInsets.y(), capInsets.width(), capInsets.height());
        else if (name == "Scale9OriginY")
            capInsets = csb::CapInsets(capInsets.x(), f(value), capInsets.width(), capInsets.height());
        else if (name == "Scale9Width")
            capInsets = csb::CapInsets(capInsets.x(), capInsets.y(), f(value), capInsets.height());
        else if (name == "Scale9Height")
            capInsets = csb::CapInsets(capInsets.x(), capInsets.y(), capInsets.width(), f(value));
        else if (name == "ButtonText")
            text = value;
        else if (name == "FontSize")
            fontSize = std::atoi(value);
        else if (name == "FontName")
            fontName = value;
        else if (name == "DisplayState")
            displayState = isTrue(value);
    }
    effects.readColours(xmlChild(objectData, "OutlineColor"), xmlChild(objectData, "ShadowColor"));

    // The elements are only remembered in the loop and converted after it in index order. One that
    // is absent stays null, and of two with the same name the last counts.
    const tinyxml2::XMLElement* resources[4] = {};
    constexpr const char* ResourceElements[] = {"NormalFileData", "PressedFileData", "DisabledFileData",
                                                "FontResource"};
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string name = child->Name();
        // Relies on scale9 being final, so the attribute loop has to come before this one. For a
        // plain button the element is passed over and the size stays (0, 0).
        if (name == "Size" && scale9) {
            const char* x = child->Attribute("X");
            const char* y = child->Attribute("Y");
            scale9Size = csb::FlatSize(x ? f(x) : 0, y ? f(y) : 0);
        } else if (name == "TextColor") {
            // The title is kept opaque: an alpha in the element is read but replaced with 255.
            const csb::Color read = xmlColour(child, 255);
            textColour = csb::Color(255, read.r(), read.g(), read.b());
        } else {
            for (int i = 0; i < 4; ++i)
                if (name == ResourceElements[i])
                    resources[i] = child;
        }
    }
    flatbuffers::Offset<csb::ResourceData> resourceData[4];
    for (int i = 0; i < 4; ++i)
        resourceData[i] = createResourceData(builder, resources[i], i < 3);
    // FlatBuffers can't build a string or table while another table is open, so the strings and
    // the resources above must be finished before ButtonOptionsBuilder is created.
    const auto textOffset = builder->CreateString(text);
    const auto fontNameOffset = builder->CreateString(fontName);

    csb::ButtonOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_normalData(resourceData[0]);
    options.add_pressedData(resourceData[1]);
    options.add_disabledData(resourceData[2]);
    options.add_fontResource(resourceData[3]);
    options.add_text(textOffset);
    options.add_fontName(fontNameOffset);
    options.add_fontSize(fontSize);
    // Colours, insets and sizes are FlatBuffers structs, stored inside the table itself. That is
    // why they are passed as pointers to locals and need no offset made beforehand.
    options.add_textColor(&textColour);
    options.add_capInsets(&capInsets);
    options.add_scale9Size(&scale9Size);
    options.add_scale9Enabled(scale9);
    options.add_displaystate(displayState);
    effects.addTo(options);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void ButtonReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* button = dynamic_cast<ui::Button*>(node);
    // The cast tests nothing, so the caller must pass a ButtonOptions table. A null table is
    // turned away by the next test.
    const auto* options = reinterpret_cast<const csb::ButtonOptions*>(table);
    if (!button || !options)
        return;
    const bool scale9 = options->scale9Enabled();
    button->setScale9Enabled(scale9);
    for (int i = 0; i < 3; ++i) {
        const csb::ResourceData* resource = i == 0   ? options->normalData()
                                            : i == 1 ? options->pressedData()
                                                     : options->disabledData();
        // Only the normal state falls back to a frame of a missing file's name.
        loadCheckedTexture(resource, i == 0, [&](const std::string& path, int type) {
            (button->*StateLoaders[i])(path, static_cast<ui::Widget::TextureResType>(type));
        });
    }
    const std::string text = options->text() ? options->text()->str() : std::string();
    button->setTitleText(options->isLocalized() ? localizedText(text) : text);
    if (const csb::Color* colour = options->textColor())
        button->setTitleColor(Color3B(colour->r(), colour->g(), colour->b()));
    button->setTitleFontSize(static_cast<float>(options->fontSize()));
    // Set first as the fallback. The layout's font replaces it only when the table names a path
    // and isUsableFile accepts that path.
    button->setTitleFontName(UiFont);
    if (const csb::ResourceData* font = options->fontResource(); font && font->path()) {
        const std::string path = font->path()->str();
        if (isUsableFile(path))
            button->setTitleFontName(path);
    }
    const bool displayState = options->displaystate();
    button->setBright(displayState);
    button->setEnabled(displayState);
    // Outline and shadow belong to the label, so they are skipped when the button has no title
    // renderer. An effect that is enabled without a colour is drawn in opaque black.
    if (Label* title = button->getTitleRenderer()) {
        if (options->outlineEnabled()) {
            const csb::Color* c = options->outlineColor();
            title->enableOutline(c ? Color4B(c->r(), c->g(), c->b(), c->a()) : Color4B(0, 0, 0, 255),
                                 options->outlineSize());
        }
        if (options->shadowEnabled()) {
            const csb::Color* c = options->shadowColor();
            title->enableShadow(c ? Color4B(c->r(), c->g(), c->b(), c->a()) : Color4B(0, 0, 0, 255),
                                Size(options->shadowOffsetX(), options->shadowOffsetY()), options->shadowBlurRadius());
        }
    }
    applyWidgetOptions(button, options->widgetOptions());
    // The size is set after the common options so that it has the last word. A nine-sliced button
    // takes scale9Size, any other the size in the common options, and if the chosen one is absent
    // the size is left alone.
    if (scale9) {
        button->setUnifySizeEnabled(false);
        button->ignoreContentAdaptWithSize(false);
        if (const csb::CapInsets* c = options->capInsets())
            button->setCapInsets(Rect(c->x(), c->y(), c->width(), c->height()));
        if (const csb::FlatSize* size = options->scale9Size())
            button->setContentSize(Size(size->width(), size->height()));
    } else if (options->widgetOptions() && options->widgetOptions()->size()) {
        const csb::FlatSize* size = options->widgetOptions()->size();
        button->setContentSize(Size(size->width(), size->height()));
    }
    // Repeated so that the button ends as bright or dim as displaystate says, whatever the common
    // options did in between.
    button->setBright(displayState);
}

Node* ButtonReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Button>(options);
}

bool ButtonReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // The type named here has to stay the one that createOptionsWithFlatBuffers writes and
    // setPropsWithFlatBuffers casts to.
    return verifyAs<csb::ButtonOptions>(verifier, options);
}

} // namespace ge::studio
