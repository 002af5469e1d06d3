/*
 * Fills a ui::Slider from parsed JSON, from binary nodes or from a FlatBuffers option table, and
 * builds such a table from the editor's XML. One texture table serves all these roads, so an index
 * means the same texture whether it is found by key, by XML element or by table field. Common
 * widget properties go through the WidgetReader helpers, and the code here handles only the
 * slider's own fields. On the binary and table roads the percent is set last, after the textures
 * and the size.
 */
#include "engine/editor-support/studio/SliderReader.h"

#include "engine/editor-support/studio/JsonValueHelper.h"
#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/widgets/Slider.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(SliderReader)

namespace {

using Loader = void (ui::Slider::*)(const std::string&, ui::Widget::TextureResType);

// The five textures in table order: key of the old roads, XML element, loader.
struct Texture {
    const char* key;
    const char* element;
    Loader load;
};
// The row order is a contract: the JSON road sizes the bar right after row 0, tableTexture picks
// its field by the same index, and the XML writer stores resources[i] under the field that matches
// row i. A new or moved row means changing all of these and the loops that count to 5.
constexpr Texture Textures[] = {
    {"barFileNameData", "BackGroundData", &ui::Slider::loadBarTexture},
    {"ballNormalData", "BallNormalData", &ui::Slider::loadSlidBallTextureNormal},
    {"ballPressedData", "BallPressedData", &ui::Slider::loadSlidBallTexturePressed},
    {"ballDisabledData", "BallDisabledData", &ui::Slider::loadSlidBallTextureDisabled},
    {"progressBarData", "ProgressBarData", &ui::Slider::loadProgressBarTexture},
};

// Index 4 is served by the default case, so the switch returns on every path; the caller passes 0
// to 4.
const csb::ResourceData* tableTexture(const csb::SliderOptions* options, int i)
{
    switch (i) {
    case 0: return options->barFileNameData();
    case 1: return options->ballNormalData();
    case 2: return options->ballPressedData();
    case 3: return options->ballDisabledData();
    default: return options->progressBarData();
    }
}

} // namespace

void SliderReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* slider = dynamic_cast<ui::Slider*>(widget)) {
        JsonValueHelper& j = *JsonValueHelper::getInstance();
        const bool scale9 = j.getBoolValue(options, "scale9Enable");
        slider->setScale9Enabled(scale9);
        slider->setPercent(j.getIntValue(options, "percent"));
        const float length = j.getFloatValue(options, "length", 290);
        for (int i = 0; i < 5; ++i) {
            const auto [path, type] = jsonResource(options, Textures[i].key);
            (slider->*Textures[i].load)(path, static_cast<ui::Widget::TextureResType>(type));
            // The bar's length applies once the bar texture is in.
            if (i == 0 && scale9)
                slider->setContentSize(Size(length, slider->getContentSize().height));
        }
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void SliderReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    auto* slider = dynamic_cast<ui::Slider*>(widget);
    beginBinaryPass(widget);
    // The current percent is the starting value, so a layout without the key puts back what the
    // slider already had.
    int percent = slider ? slider->getPercent() : 0;
    float length = 0;
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        // A key taken by the common reader is finished here; on a widget that is no slider, only
        // the common keys have an effect.
        if (applyCommonBinaryKey(widget, loader, child, true) || !slider)
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "scale9Enable") {
            slider->setScale9Enabled(textToBool(value));
        } else if (key == "percent") {
            percent = textToInt(value);
        } else if (key == "length") {
            length = textToFloat(value);
        } else {
            for (const Texture& texture : Textures) {
                if (key == texture.key) {
                    const auto [path, type] = binaryResource(loader, child);
                    (slider->*texture.load)(path, static_cast<ui::Widget::TextureResType>(type));
                }
            }
        }
    });
    if (slider) {
        // Size and percent wait until the children are read, because the nine-slice switch, the
        // length and the bar texture may come in any order. With length 300 and a current height
        // of 14 the size becomes 300 by 14; without nine-slicing the length is dropped.
        if (slider->isScale9Enabled())
            slider->setContentSize(Size(length, slider->getContentSize().height));
        slider->setPercent(percent);
    }
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
SliderReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                           flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    int percent = 0;
    bool displayState = true;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        if (!std::strcmp(a->Name(), "PercentInfo"))
            percent = std::atoi(a->Value());
        else if (!std::strcmp(a->Name(), "DisplayState"))
            displayState = isTrue(a->Value());
    }
    // FlatBuffers cannot build a string or table while another table is open. The common options
    // and the five resources are therefore finished first, and the builder below only receives
    // their offsets.
    flatbuffers::Offset<csb::ResourceData> resources[5];
    for (int i = 0; i < 5; ++i)
        resources[i] = createResourceData(builder, xmlChild(objectData, Textures[i].element), true);

    csb::SliderOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_barFileNameData(resources[0]);
    options.add_ballNormalData(resources[1]);
    options.add_ballPressedData(resources[2]);
    options.add_ballDisabledData(resources[3]);
    options.add_progressBarData(resources[4]);
    options.add_percent(percent);
    options.add_displaystate(displayState);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void SliderReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* slider = dynamic_cast<ui::Slider*>(node);
    const auto* options = reinterpret_cast<const csb::SliderOptions*>(table);
    // A node of another type or a null table leaves everything untouched, common options included.
    if (!slider || !options)
        return;
    const int percent = options->percent();
    for (int i = 0; i < 5; ++i)
        loadCheckedTexture(tableTexture(options, i), true, [&](const std::string& path, int type) {
            (slider->*Textures[i].load)(path, static_cast<ui::Widget::TextureResType>(type));
        });
    // One stored flag sets both bright and enabled; the XML writer stores true when DisplayState
    // is absent.
    slider->setBright(options->displaystate());
    slider->setEnabled(options->displaystate());
    applyWidgetOptions(slider, options->widgetOptions());
    // The ball moves to the percent once the slider has its final size.
    slider->setPercent(percent);
}

Node* SliderReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Slider>(options);
}

bool SliderReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::SliderOptions>(verifier, options);
}

} // namespace ge::studio
