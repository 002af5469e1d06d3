/*
 * Converts tab controls from the editor's XML to option tables and builds widgets back from those
 * tables. Control and header each have one row table used in both directions, so what is written
 * and what is read stay in the same fields. The control's row for its tabs leads to the item
 * reader when writing and to the header reader when loading. Tab contents are ordinary node trees,
 * handled by two builder functions that must be set beforehand: one for conversion, one for
 * loading. The control's table is verified once, at the top, and the header code relies on that.
 */
#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"

#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/TabControl.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

namespace ge::studio {

namespace {

// Only the control's reader is registered by name here; the header and item readers are reached
// through their getInstance.
const ObjectFactory::TypeEntry registration("TabControlReader", &TabControlReader::createInstance);

// Kept in a function so that it exists on first use, even if it is set while other static objects
// are still being constructed. While it is empty, items are written without a container.
TabItemReader::NodeTreeBuilder& nodeTreeBuilder()
{
    static TabItemReader::NodeTreeBuilder builder;
    return builder;
}

// Empty until setContentBuilder is called; tabs loaded before that get an empty panel.
TabControlReader::ContentBuilder& contentBuilder()
{
    static TabControlReader::ContentBuilder builder;
    return builder;
}

// One instance per reader type, created on first use and not deleted here. If the allocation fails
// the result is null, and the next call tries again.
template <class Reader>
Reader* instanceOf()
{
    static Reader* instance = nullptr;
    if (!instance)
        instance = new (std::nothrow) Reader();
    return instance;
}

using Header = ui::TabHeader;
using HeaderOptions = csb::TabHeaderOption;

// The loader is a template argument so that each instance is a plain function a row can point to.
template <void (ui::AbstractCheckButton::*Load)(const std::string&, ui::Widget::TextureResType)>
void loadHeaderTexture(Header& header, const FieldValue& value)
{
    (header.*Load)(value.name, value.textureType());
}

// The textures are strict: a missing file does not fall back to a frame of its name.
const Field<Header> HeaderFields[] = {
    {Row::nested(&writeWidgetOptions).table(HeaderOptions::VT_NODEOPTIONS).flags(WrittenOnly), nullptr},
    {Row::integer().xml("FontSize").table(HeaderOptions::VT_FONTSIZE).xmlDefault(12),
     [](Header& header, const FieldValue& value) { header.setTitleFontSize(static_cast<float>(value.number)); }},
    {Row::string().xml("TitleText").table(HeaderOptions::VT_TITLETEXT),
     [](Header& header, const FieldValue& value) { header.setTitleText(value.name); }},
    {Row::colour().xml("TextColor").table(HeaderOptions::VT_TEXTCOLOR).flags(ChannelsOnly).xmlDefault(0xffffff),
     [](Header& header, const FieldValue& value) { header.setTitleColor(value.colour); }},
    // A font file that is not there keeps the title's font.
    {Row::fontFile().xml("FontResource").table(HeaderOptions::VT_FONTRES).flags(KeepsType),
     [](Header& header, const FieldValue& value) {
         if (!value.name.empty())
             header.setTitleFontName(value.name);
     }},
    {Row::texture().xml("NormalBackFileData").table(HeaderOptions::VT_NORMALBACKFILE),
     &loadHeaderTexture<&ui::AbstractCheckButton::loadTextureBackGround>},
    {Row::texture().xml("PressedBackFileData").table(HeaderOptions::VT_PRESSBACKFILE),
     &loadHeaderTexture<&ui::AbstractCheckButton::loadTextureBackGroundSelected>},
    {Row::texture().xml("DisableBackFileData").table(HeaderOptions::VT_DISABLEBACKFILE),
     &loadHeaderTexture<&ui::AbstractCheckButton::loadTextureBackGroundDisabled>},
    {Row::texture().xml("NodeNormalFileData").table(HeaderOptions::VT_CROSSNORMALFILE),
     &loadHeaderTexture<&ui::AbstractCheckButton::loadTextureFrontCross>},
    {Row::texture().xml("NodeDisableFileData").table(HeaderOptions::VT_CROSSDISABLEFILE),
     &loadHeaderTexture<&ui::AbstractCheckButton::loadTextureFrontCrossDisabled>},
};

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
    // Only the row descriptions are needed for writing; the functions that act on a header play no
    // part.
    return FieldTableRoad::write(specsOf(HeaderFields), objectData, builder);
}

void TabHeaderReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    // A node of another type or a null table is ignored without a message. The common widget
    // options are not applied here, as their row is only written; createNodeWithFlatBuffers passes
    // them on.
    if (auto* header = dynamic_cast<ui::TabHeader*>(node); header && table)
        FieldTableRoad::apply(HeaderFields, *header, table);
}

Node* TabHeaderReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    // Reached through the tab control, whose table (headers included) has
    // been verified.
    ui::TabHeader* header = ui::TabHeader::create();
    setPropsWithFlatBuffers(header, table);
    // The common options come after the header's own fields, so they have the last word on
    // anything both touch. A null table leaves the header as created.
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

// Writes one tab as a header table and a container tree. It changes the XML by moving "Children"
// into "Container", so the element no longer has its original shape afterwards.
flatbuffers::Offset<flatbuffers::Table> TabItemReader::buildTabItemOptions(tinyxml2::XMLElement* item,
                                                                           flatbuffers::FlatBufferBuilder* builder)
{
    flatbuffers::Offset<flatbuffers::Table> header;
    tinyxml2::XMLElement* container = nullptr;
    tinyxml2::XMLElement* children = nullptr;
    // The parts are only noted here and the move waits until the loop ends, since relinking a
    // child during the walk would change the sibling chain being followed. If a part occurs twice,
    // the last one counts.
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
    // The tree's offset is stored in this item's table, so the builder function has to write into
    // the same buffer as the one passed in here.
    if (container && nodeTreeBuilder())
        content = nodeTreeBuilder()(container, "PanelObjectData");
    // Header and content must be complete by now, because FlatBuffers does not allow another table
    // to be built while one is open. A part that was not found has a null offset, and its field is
    // left out.
    csb::TabItemOptionBuilder options(*builder);
    options.add_header(flatbuffers::Offset<csb::TabHeaderOption>(header.o));
    options.add_container(content);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

// --- Control ---

namespace {

using Tabs = ui::TabControl;
using TabsOptions = csb::TabControlOption;

// Texts map to 0 to 3, with 0 for "TOP" and for anything else not listed. The name must not be
// null.
int headerPlace(const char* name)
{
    const std::string place = name;
    return place == "LEFT" ? 1 : place == "BOTTOM" ? 2 : place == "RIGHT" ? 3 : 0;
}

// The tab items of the "Children" element, up to the first object that is
// no tab item. The converter's document: its tab items are rearranged as
// they go.
flatbuffers::uoffset_t writeTabItems(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Offsets are collected first because the vector can only be started once the tables it points
    // to are finished.
    std::vector<flatbuffers::Offset<csb::TabItemOption>> items;
    auto* element = const_cast<tinyxml2::XMLElement*>(objectData);
    if (tinyxml2::XMLElement* list = element->FirstChildElement("Children")) {
        for (tinyxml2::XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const char* ctype = child->Attribute("ctype");
            // An object without a type is passed over, but one of another type ends the list: tab,
            // untyped, tab, button, tab writes two tabs.
            if (!ctype)
                continue;
            if (std::strcmp(ctype, "TabItemObjectData"))
                break;
            items.push_back(flatbuffers::Offset<csb::TabItemOption>(
                TabItemReader::getInstance()->buildTabItemOptions(child, builder).o));
        }
    }
    // Without any tabs this still writes a vector, of length zero, rather than leaving the field
    // out.
    return builder->CreateVector(items).o;
}

void insertTabs(Tabs& control, const FieldValue& value)
{
    // The value carries the control's whole table, not the tab vector, so the items are fetched
    // through the control's accessor.
    const auto* items = reinterpret_cast<const TabsOptions*>(value.table)->tabItems();
    if (!items)
        return;
    int index = 0;
    for (const csb::TabItemOption* item : *items) {
        // An item without a header makes no tab and uses up no index: of three items with the
        // middle one headerless, the last is inserted at 1. The selected index therefore counts
        // inserted tabs, not items in the file.
        if (!item || !item->header())
            continue;
        auto* header = dynamic_cast<ui::TabHeader*>(TabHeaderReader::getInstance()->createNodeWithFlatBuffers(
            reinterpret_cast<const flatbuffers::Table*>(item->header())));
        // A missing container, an unset builder and content that is not a layout all end in the
        // same empty panel below, so the tab itself is kept.
        Node* content = item->container() && contentBuilder() ? contentBuilder()(item->container()) : nullptr;
        auto* container = dynamic_cast<ui::Layout*>(content);
        if (!container) {
            log("TabControlReader: tab %d has no content panel; an empty one stands in", index);
            container = ui::Layout::create();
        }
        control.insertTab(index++, header, container);
    }
}

// The selection comes after the tabs.
const Field<Tabs> TabsFields[] = {
    {Row::nested(&writeWidgetOptions).table(TabsOptions::VT_NODEOPTIONS).flags(WrittenOnly), nullptr},
    {Row::boolean().xml("IgnoreHeaderTextureSize").table(TabsOptions::VT_IGNOREHEADERTEXTURESIZE).xmlDefault(1),
     [](Tabs& control, const FieldValue& value) { control.ignoreHeadersTextureSize(value.flag); }},
    {Row::integer().xml("HeaderPlace").table(TabsOptions::VT_HEADERPLACE).xmlChoice(&headerPlace),
     [](Tabs& control, const FieldValue& value) {
         // Places outside 0 to 3 are read as 0 before the cast, so the control is not given an
         // undefined dock.
         control.setHeaderDockPlace(static_cast<Tabs::Dock>(value.number >= 0 && value.number <= 3 ? value.number : 0));
     }},
    {Row::integer().xml("HeaderWidth").table(TabsOptions::VT_HEADERWIDTH).xmlDefault(50),
     [](Tabs& control, const FieldValue& value) { control.setHeaderWidth(static_cast<float>(value.number)); }},
    {Row::integer().xml("HeaderHeight").table(TabsOptions::VT_HEADERHEIGHT).xmlDefault(20),
     [](Tabs& control, const FieldValue& value) { control.setHeaderHeight(static_cast<float>(value.number)); }},
    {Row::real().xml("SelectedTabZoom").table(TabsOptions::VT_SELECTEDTABZOOM),
     [](Tabs& control, const FieldValue& value) { control.setHeaderSelectedZoom(value.real); }},
    {Row::nested(&writeTabItems).table(TabsOptions::VT_TABITEMS), &insertTabs},
    {Row::integer().xml("SelectedTabIndex").table(TabsOptions::VT_SELECTEDTABINDEX),
     [](Tabs& control, const FieldValue& value) { control.setSelectTab(value.number); }},
};

} // namespace

TabControlReader* TabControlReader::getInstance()
{
    return instanceOf<TabControlReader>();
}

// Hands out the shared reader rather than a new object, so repeated calls return the same pointer.
Ref* TabControlReader::createInstance()
{
    return getInstance();
}

// Set this before loading; it replaces any earlier builder and affects only tabs inserted
// afterwards.
void TabControlReader::setContentBuilder(ContentBuilder builder)
{
    contentBuilder() = std::move(builder);
}

flatbuffers::Offset<flatbuffers::Table>
TabControlReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                               flatbuffers::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(TabsFields), objectData, builder);
}

void TabControlReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    // The common options are left to createNodeWithFlatBuffers, so calling this alone sets only
    // the tab control's own fields.
    if (auto* control = dynamic_cast<ui::TabControl*>(node); control && table)
        FieldTableRoad::apply(TabsFields, *control, table);
}

Node* TabControlReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    // This must come before any field is read, as the tabs and headers below it are read without a
    // check of their own.
    const auto* options = verifiedOptions<csb::TabControlOption>(table);
    if (!options) {
        log("TabControlReader: the option table does not verify as a tab control's; no widget");
        return nullptr;
    }
    ui::TabControl* control = ui::TabControl::create();
    // The tabs are inserted and the selection made here, before the common widget options are
    // applied to the control.
    setPropsWithFlatBuffers(control, table);
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        control, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
    return control;
}

} // namespace ge::studio
