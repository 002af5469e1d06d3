#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"

#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/TabControl.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace ge::studio {

namespace {

const ObjectFactory::TypeEntry registration("TabControlReader", &TabControlReader::createInstance);

TabItemReader::NodeTreeBuilder& nodeTreeBuilder()
{
    static TabItemReader::NodeTreeBuilder builder;
    return builder;
}

TabControlReader::ContentBuilder& contentBuilder()
{
    static TabControlReader::ContentBuilder builder;
    return builder;
}

template <class Reader>
Reader* instanceOf()
{
    static Reader* instance = nullptr;
    if (!instance)
        instance = new (std::nothrow) Reader();
    return instance;
}

using Loader = void (ui::AbstractCheckButton::*)(const std::string&, ui::Widget::TextureResType);

// The header's five textures: XML element and loader, in table order.
struct Texture {
    const char* element;
    Loader load;
};
constexpr Texture Textures[] = {
    {"NormalBackFileData", &ui::AbstractCheckButton::loadTextureBackGround},
    {"PressedBackFileData", &ui::AbstractCheckButton::loadTextureBackGroundSelected},
    {"DisableBackFileData", &ui::AbstractCheckButton::loadTextureBackGroundDisabled},
    {"NodeNormalFileData", &ui::AbstractCheckButton::loadTextureFrontCross},
    {"NodeDisableFileData", &ui::AbstractCheckButton::loadTextureFrontCrossDisabled},
};

const csb::ResourceData* headerTexture(const csb::TabHeaderOption* options, int i)
{
    switch (i) {
    case 0: return options->normalBackFile();
    case 1: return options->pressBackFile();
    case 2: return options->disableBackFile();
    case 3: return options->crossNormalFile();
    default: return options->crossDisableFile();
    }
}

} // namespace

// --- Header ---

TabHeaderReader* TabHeaderReader::getInstance()
{
    return instanceOf<TabHeaderReader>();
}

flatbuffers::Offset<flatbuffers::Table>
TabHeaderReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                              flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    int fontSize = 12;
    std::string title;
    if (const char* v = objectData->Attribute("FontSize"))
        fontSize = std::atoi(v);
    if (const char* v = objectData->Attribute("TitleText"))
        title = v;
    csb::Color colour(255, 255, 255, 255);
    const tinyxml2::XMLElement* font = nullptr;
    const tinyxml2::XMLElement* textures[5] = {};
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const char* name = child->Name();
        if (!std::strcmp(name, "TextColor")) {
            auto byte = [&](const char* n, std::uint8_t fallback) {
                const char* v = child->Attribute(n);
                return v ? static_cast<std::uint8_t>(std::atoi(v)) : fallback;
            };
            colour = csb::Color(255, byte("R", colour.r()), byte("G", colour.g()), byte("B", colour.b()));
        } else if (!std::strcmp(name, "FontResource")) {
            font = child;
        } else {
            for (int i = 0; i < 5; ++i)
                if (!std::strcmp(name, Textures[i].element))
                    textures[i] = child;
        }
    }
    const auto fontData = WidgetReader::createResourceData(builder, font, false);
    const auto titleOffset = builder->CreateString(title);
    flatbuffers::Offset<csb::ResourceData> textureData[5];
    for (int i = 0; i < 5; ++i)
        textureData[i] = WidgetReader::createResourceData(builder, textures[i], true);
    csb::TabHeaderOptionBuilder options(*builder);
    options.add_nodeOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_fontRes(fontData);
    options.add_fontSize(fontSize);
    options.add_titleText(titleOffset);
    options.add_textColor(&colour);
    options.add_normalBackFile(textureData[0]);
    options.add_pressBackFile(textureData[1]);
    options.add_disableBackFile(textureData[2]);
    options.add_crossNormalFile(textureData[3]);
    options.add_crossDisableFile(textureData[4]);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TabHeaderReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* header = dynamic_cast<ui::TabHeader*>(node);
    const auto* options = reinterpret_cast<const csb::TabHeaderOption*>(table);
    if (!header || !options)
        return;
    header->setTitleFontSize(static_cast<float>(options->fontSize()));
    header->setTitleText(options->titleText() ? options->titleText()->str() : std::string());
    if (const csb::Color* c = options->textColor())
        header->setTitleColor(Color4B(c->r(), c->g(), c->b(), c->a()));
    const std::string font = pathOf(options->fontRes());
    if (isUsableFile(font))
        header->setTitleFontName(font);
    // Strict: a missing file does not fall back to a frame of its name.
    for (int i = 0; i < 5; ++i) {
        const csb::ResourceData* texture = headerTexture(options, i);
        const std::string path = pathOf(texture);
        const int type = path.empty() ? -1 : texture->resourceType();
        if ((type == 0 && isUsableFile(path)) || (type == 1 && isContainedResourceName(path) && findSpriteFrame(path)))
            (header->*Textures[i].load)(path, static_cast<ui::Widget::TextureResType>(type));
    }
}

Node* TabHeaderReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    // Reached through the tab control, whose table (headers included) has
    // been verified.
    ui::TabHeader* header = ui::TabHeader::create();
    setPropsWithFlatBuffers(header, table);
    if (const auto* options = reinterpret_cast<const csb::TabHeaderOption*>(table))
        WidgetReader::getInstance()->setPropsWithFlatBuffers(
            header, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
    return header;
}

// --- Item ---

TabItemReader* TabItemReader::getInstance()
{
    return instanceOf<TabItemReader>();
}

void TabItemReader::setNodeTreeBuilder(NodeTreeBuilder builder)
{
    nodeTreeBuilder() = std::move(builder);
}

flatbuffers::Offset<flatbuffers::Table> TabItemReader::buildTabItemOptions(tinyxml2::XMLElement* item,
                                                                           flatbuffers::FlatBufferBuilder* builder)
{
    flatbuffers::Offset<flatbuffers::Table> header;
    tinyxml2::XMLElement* container = nullptr;
    tinyxml2::XMLElement* children = nullptr;
    for (tinyxml2::XMLElement* child = item->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Name();
        if (!std::strcmp(name, "Header"))
            header = TabHeaderReader::getInstance()->createOptionsWithFlatBuffers(child, builder);
        else if (!std::strcmp(name, "Container"))
            container = child;
        else if (!std::strcmp(name, "Children"))
            children = child;
    }
    // The tab's objects become the container's children.
    if (container && children)
        container->InsertEndChild(children);
    flatbuffers::Offset<csb::NodeTree> content;
    if (container && nodeTreeBuilder())
        content = nodeTreeBuilder()(container, "PanelObjectData");
    csb::TabItemOptionBuilder options(*builder);
    options.add_header(flatbuffers::Offset<csb::TabHeaderOption>(header.o));
    options.add_container(content);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

// --- Control ---

TabControlReader* TabControlReader::getInstance()
{
    return instanceOf<TabControlReader>();
}

Ref* TabControlReader::createInstance()
{
    return getInstance();
}

void TabControlReader::setContentBuilder(ContentBuilder builder)
{
    contentBuilder() = std::move(builder);
}

flatbuffers::Offset<flatbuffers::Table>
TabControlReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                               flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    int place = 0, width = 50, height = 20, selected = 0;
    float zoom = 0;
    bool ignoreTextureSize = true;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        const std::string value = a->Value();
        if (name == "HeaderPlace")
            place = value == "TOP" ? 0 : value == "LEFT" ? 1 : value == "BOTTOM" ? 2 : value == "RIGHT" ? 3 : place;
        else if (name == "HeaderWidth")
            width = std::atoi(a->Value());
        else if (name == "HeaderHeight")
            height = std::atoi(a->Value());
        else if (name == "SelectedTabIndex")
            selected = std::atoi(a->Value());
        else if (name == "SelectedTabZoom")
            zoom = static_cast<float>(utils::atof(a->Value()));
        else if (name == "IgnoreHeaderTextureSize")
            ignoreTextureSize = value == "True";
    }
    std::vector<flatbuffers::Offset<csb::TabItemOption>> items;
    // The converter's document: its tab items are rearranged as they go.
    auto* element = const_cast<tinyxml2::XMLElement*>(objectData);
    if (tinyxml2::XMLElement* list = element->FirstChildElement("Children")) {
        for (tinyxml2::XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const char* ctype = child->Attribute("ctype");
            if (!ctype)
                continue;
            if (std::strcmp(ctype, "TabItemObjectData"))
                break;
            items.push_back(flatbuffers::Offset<csb::TabItemOption>(
                TabItemReader::getInstance()->buildTabItemOptions(child, builder).o));
        }
    }
    const auto itemVector = builder->CreateVector(items);
    csb::TabControlOptionBuilder options(*builder);
    options.add_nodeOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_headerPlace(place);
    options.add_headerWidth(width);
    options.add_headerHeight(height);
    options.add_selectedTabZoom(zoom);
    options.add_selectedTabIndex(selected);
    options.add_ignoreHeaderTextureSize(ignoreTextureSize);
    options.add_tabItems(itemVector);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TabControlReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* control = dynamic_cast<ui::TabControl*>(node);
    const auto* options = reinterpret_cast<const csb::TabControlOption*>(table);
    if (!control || !options)
        return;
    control->ignoreHeadersTextureSize(options->ignoreHeaderTextureSize());
    const int place = options->headerPlace();
    control->setHeaderDockPlace(static_cast<ui::TabControl::Dock>(place >= 0 && place <= 3 ? place : 0));
    control->setHeaderWidth(static_cast<float>(options->headerWidth()));
    control->setHeaderHeight(static_cast<float>(options->headerHeight()));
    control->setHeaderSelectedZoom(options->selectedTabZoom());
    if (const auto* items = options->tabItems()) {
        int index = 0;
        for (const csb::TabItemOption* item : *items) {
            if (!item || !item->header())
                continue;
            auto* header = dynamic_cast<ui::TabHeader*>(TabHeaderReader::getInstance()->createNodeWithFlatBuffers(
                reinterpret_cast<const flatbuffers::Table*>(item->header())));
            Node* content = item->container() && contentBuilder() ? contentBuilder()(item->container()) : nullptr;
            auto* container = dynamic_cast<ui::Layout*>(content);
            if (!container) {
                log("TabControlReader: tab %d has no content panel; an empty one stands in", index);
                container = ui::Layout::create();
            }
            control->insertTab(index++, header, container);
        }
    }
    control->setSelectTab(options->selectedTabIndex());
}

Node* TabControlReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    const auto* options = verifiedOptions<csb::TabControlOption>(table);
    if (!options) {
        log("TabControlReader: the option table does not verify as a tab control's; no widget");
        return nullptr;
    }
    ui::TabControl* control = ui::TabControl::create();
    setPropsWithFlatBuffers(control, table);
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        control, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
    return control;
}

} // namespace ge::studio
