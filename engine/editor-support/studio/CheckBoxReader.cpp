/*
 * Applies JSON, binary and FlatBuffers layouts to a check box and writes the editor's XML into the
 * FlatBuffers form. One table of five textures drives these methods: it joins the layout key, the
 * XML element and the loader, and its index also picks the field in the FlatBuffers table. The
 * selected and display states travel only from XML through the FlatBuffers table to the widget.
 */
#include "engine/editor-support/studio/CheckBoxReader.h"

#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/widgets/CheckBox.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(CheckBoxReader)

namespace {

using Loader = void (ui::AbstractCheckButton::*)(const std::string&, ui::Widget::TextureResType);

// The five textures in table order: the key of the old roads, the element
// of the editor's XML, the loader.
struct Texture {
    const char* key;
    const char* element;
    Loader load;
};
// The position in this table is shared knowledge: the cases of tableTexture and the numbered
// resources added in createOptionsWithFlatBuffers follow it. Moving a row without changing both
// would load a picture into the wrong part, for instance the cross (2) as the disabled box (3).
constexpr Texture Textures[] = {
    {"backGroundBoxData", "NormalBackFileData", &ui::AbstractCheckButton::loadTextureBackGround},
    {"backGroundBoxSelectedData", "PressedBackFileData", &ui::AbstractCheckButton::loadTextureBackGroundSelected},
    {"frontCrossData", "NodeNormalFileData", &ui::AbstractCheckButton::loadTextureFrontCross},
    {"backGroundBoxDisabledData", "DisableBackFileData", &ui::AbstractCheckButton::loadTextureBackGroundDisabled},
    {"frontCrossDisabledData", "NodeDisableFileData", &ui::AbstractCheckButton::loadTextureFrontCrossDisabled},
};

// Expects an index from 0 to 4. The default branch is row 4, so a sixth texture would need a case
// of its own.
const csb::ResourceData* tableTexture(const csb::CheckBoxOptions* options, int i)
{
    switch (i) {
    case 0: return options->backGroundBoxData();
    case 1: return options->backGroundBoxSelectedData();
    case 2: return options->frontCrossData();
    case 3: return options->backGroundBoxDisabledData();
    default: return options->frontCrossDisabledData();
    }
}

} // namespace

void CheckBoxReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    // A widget of another type skips the textures but still gets its common and colour properties.
    if (auto* box = dynamic_cast<ui::AbstractCheckButton*>(widget)) {
        for (const Texture& texture : Textures) {
            const auto [path, type] = jsonResource(options, texture.key);
            (box->*texture.load)(path, static_cast<ui::Widget::TextureResType>(type));
        }
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void CheckBoxReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* box = dynamic_cast<ui::AbstractCheckButton*>(widget);
    // Here the common keys are applied only through the walk below. The pass is opened and closed
    // for a widget of another type as well, since there is no early return.
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        // The order of the test matters: the common key is applied first, and only then is a
        // widget that is not a check button dropped.
        if (applyCommonBinaryKey(widget, loader, child, true) || !box)
            return;
        const std::string key = child->getName(loader);
        for (const Texture& texture : Textures) {
            if (key == texture.key) {
                const auto [path, type] = binaryResource(loader, child);
                (box->*texture.load)(path, static_cast<ui::Widget::TextureResType>(type));
            }
        }
    });
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
CheckBoxReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                             flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    // What a layout without these attributes gets: not checked, but bright and enabled.
    bool checked = false, displayState = true;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        if (name == "CheckedState")
            checked = isTrue(a->Value());
        else if (name == "DisplayState")
            displayState = isTrue(a->Value());
    }
    // Filled by table index whatever the order of the XML. A missing element stays null, and a
    // repeated one replaces the earlier.
    const tinyxml2::XMLElement* elements[5] = {};
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement())
        for (int i = 0; i < 5; ++i)
            if (!std::strcmp(child->Name(), Textures[i].element))
                elements[i] = child;
    // The resources are tables themselves and must be complete before CheckBoxOptionsBuilder opens
    // the next one.
    flatbuffers::Offset<csb::ResourceData> resources[5];
    for (int i = 0; i < 5; ++i)
        resources[i] = createResourceData(builder, elements[i], true);

    csb::CheckBoxOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_backGroundBoxData(resources[0]);
    options.add_backGroundBoxSelectedData(resources[1]);
    options.add_frontCrossData(resources[2]);
    options.add_backGroundBoxDisabledData(resources[3]);
    options.add_frontCrossDisabledData(resources[4]);
    // Written even when false: an absent field reads as checked.
    builder->ForceDefaults(true);
    options.add_selectedState(checked);
    builder->ForceDefaults(false);
    // With forcing switched off again, a value equal to the schema's default is left out of the
    // buffer and the reader gets that default back.
    options.add_displaystate(displayState);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void CheckBoxReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    // The base class is enough for the setters used here, so other check buttons can be filled
    // too, although createNodeWithFlatBuffers makes a CheckBox.
    auto* box = dynamic_cast<ui::AbstractCheckButton*>(node);
    const auto* options = reinterpret_cast<const csb::CheckBoxOptions*>(table);
    if (!box || !options)
        return;
    for (int i = 0; i < 5; ++i)
        loadCheckedTexture(tableTexture(options, i), false, [&](const std::string& path, int type) {
            (box->*Textures[i].load)(path, static_cast<ui::Widget::TextureResType>(type));
        });
    box->setSelected(options->selectedState());
    box->setBright(options->displaystate());
    // One flag decides both the look and the response to touch, so a check box can't be dimmed and
    // still enabled by its own options. The common options are applied after it.
    box->setEnabled(options->displaystate());
    applyWidgetOptions(box, options->widgetOptions());
}

Node* CheckBoxReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::CheckBox>(options);
}

bool CheckBoxReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Names the same table type as the unchecked cast in setPropsWithFlatBuffers, and the two must
    // change together.
    return verifyAs<csb::CheckBoxOptions>(verifier, options);
}

} // namespace ge::studio
