/*
 * Writes and applies the option table that node kinds share, with an optional table for relative
 * layout nested in it. When writing, the first row of NodeFields calls writeLayout, which builds
 * the nested table from LayoutFields. When applying, the functions in NodeFields set the node's
 * properties, then finishNode attaches the extension data, turns on colour and opacity cascading
 * and, if a layout table is present, runs LayoutFields on the node's layout component. Other
 * readers come here through applyNodeOptions with their nested common table.
 */
#include "engine/editor-support/studio/node-readers/NodeReader.h"

#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Node.h"
#include "engine/widgets/LayoutComponent.h"

#include <string>

namespace ge::studio {

namespace {

const ObjectFactory::TypeEntry registration("NodeReader", &NodeReader::createInstance);

using ui::LayoutComponent;
using O = csb::WidgetOptions;
using L = csb::LayoutComponentTable;

// Turns the editor's edge name into the component's value. "BothEdge" maps to Center, and an empty
// or unknown name gives None, so the node is then tied to neither side.
LayoutComponent::HorizontalEdge horizontalEdge(const std::string& edge)
{
    if (edge == "LeftEdge")
        return LayoutComponent::HorizontalEdge::Left;
    if (edge == "RightEdge")
        return LayoutComponent::HorizontalEdge::Right;
    if (edge == "BothEdge")
        return LayoutComponent::HorizontalEdge::Center;
    return LayoutComponent::HorizontalEdge::None;
}

// Same rule as horizontalEdge, with "BottomEdge" and "TopEdge" as the single sides. The comparison
// is exact, so a different spelling or case ends as None.
LayoutComponent::VerticalEdge verticalEdge(const std::string& edge)
{
    if (edge == "BottomEdge")
        return LayoutComponent::VerticalEdge::Bottom;
    if (edge == "TopEdge")
        return LayoutComponent::VerticalEdge::Top;
    if (edge == "BothEdge")
        return LayoutComponent::VerticalEdge::Center;
    return LayoutComponent::VerticalEdge::None;
}

using Value = FieldValue;
using K = FieldKind;

// Declared ahead because NodeFields takes its address, while its body needs LayoutFields, which is
// defined further down.
flatbuffers::uoffset_t writeLayout(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder);

// Transform parts at the node's own starting values leave it as it is; the
// layout part applies in the last step.
const Field<Node> NodeFields[] = {
    {Row::nested(&writeLayout).table(O::VT_LAYOUTCOMPONENT).flags(WrittenOnly), nullptr},
    {nodeRow(K::String, "Name").table(O::VT_NAME), [](Node& n, const Value& v) { n.setName(v.name); }},
    {nodeRow(K::Int, "ActionTag").table(O::VT_ACTIONTAG).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Parts, "Position").table(O::VT_POSITION).parts({"X", "Y"}),
     [](Node& n, const Value& v) { n.setPosition(v.pair()); }},
    {nodeRow(FieldKind::Parts, "Scale").table(O::VT_SCALE).parts({"ScaleX", "ScaleY"}, {1, 1}),
     [](Node& n, const Value& v) {
         // Each axis is tested alone: a scale of (2, 1) calls only setScaleX(2) and leaves the Y
         // scale untouched.
         if (v.part(0) != 1)
             n.setScaleX(v.part(0));
         if (v.part(1) != 1)
             n.setScaleY(v.part(1));
     }},
    {nodeRow(FieldKind::Parts, "RotationSkew").table(O::VT_ROTATIONSKEW).parts({"X", "Y"}).flags(PartsOnObject),
     [](Node& n, const Value& v) {
         // Zero is the skipped value here, so (0, 30) sets only the Y skew.
         if (v.part(0) != 0)
             n.setRotationSkewX(v.part(0));
         if (v.part(1) != 0)
             n.setRotationSkewY(v.part(1));
     }},
    {nodeRow(FieldKind::Parts, "AnchorPoint").table(O::VT_ANCHORPOINT).parts({"ScaleX", "ScaleY"}),
     [](Node& n, const Value& v) {
         // The setter takes both parts together, so one differing part is enough: (0.5, 0) sets
         // the whole pair, and only (0.5, 0.5) is skipped.
         if (v.part(0) != 0.5f || v.part(1) != 0.5f)
             n.setAnchorPoint(v.pair());
     }},
    {nodeRow(K::Int, "ZOrder").table(O::VT_ZORDER),
     [](Node& n, const Value& v) {
         if (v.number != 0)
             n.setLocalZOrder(v.number);
     }},
    {nodeRow(K::Bool, "VisibleForFrame").table(O::VT_VISIBLE).xmlDefault(1).tableDefault(1),
     [](Node& n, const Value& v) {
         // This row can only hide a node. The default is 1 in the XML and in the table, so an
         // entry that says nothing leaves visibility alone.
         if (!v.flag)
             n.setVisible(false);
     }},
    {nodeRow(FieldKind::Parts, "Size").table(O::VT_SIZE).parts({"X", "Y"}),
     [](Node& n, const Value& v) { n.setContentSize(Size(v.part(0), v.part(1))); }},
    {nodeRow(K::Byte, "Alpha").table(O::VT_ALPHA).xmlDefault(255).tableDefault(255),
     [](Node& n, const Value& v) {
         // The default of 255 matches the skipped value, so a missing alpha does not touch the
         // node's opacity.
         if (v.number != 255)
             n.setOpacity(static_cast<std::uint8_t>(v.number));
     }},
    {nodeRow(K::Colour, "CColor").table(O::VT_COLOR).xmlDefault(0xffffff),
     [](Node& n, const Value& v) { n.setColor(Color3B(v.colour.r, v.colour.g, v.colour.b)); }},
    {nodeRow(K::Int, "Tag").table(O::VT_TAG), [](Node& n, const Value& v) { n.setTag(v.number); }},
    // What the kinds that use them apply, and the timeline's event name.
    {nodeRow(K::Bool, "FlipX").table(O::VT_FLIPX).flags(WrittenOnly), nullptr},
    {nodeRow(K::Bool, "FlipY").table(O::VT_FLIPY).flags(WrittenOnly), nullptr},
    {nodeRow(K::Bool, "TouchEnable").table(O::VT_TOUCHENABLED).flags(WrittenOnly), nullptr},
    {nodeRow(K::String, "FrameEvent").table(O::VT_FRAMEEVENT).flags(WrittenOnly), nullptr},
    {nodeRow(K::String, "UserData").table(O::VT_CUSTOMPROPERTY).flags(WrittenOnly), nullptr},
};

// The setter is a template argument, so every use yields an ordinary function whose address fits a
// field row, and no lambda is needed for each flag.
template <void (LayoutComponent::*Set)(bool)>
void setFlag(LayoutComponent& layout, const Value& v)
{
    (layout.*Set)(v.flag);
}

// The counterpart of setFlag for float setters; it reads the real member of the value, so it
// belongs with rows of kind Float.
template <void (LayoutComponent::*Set)(float)>
void setReal(LayoutComponent& layout, const Value& v)
{
    (layout.*Set)(v.real);
}

using LC = LayoutComponent;

// Used in both directions: writeLayout stores these rows and finishNode applies them. One element
// can feed two slots, as the X and Y of "PrePosition" do, because the table keeps each percentage
// in a field of its own.
const Field<LC> LayoutFields[] = {
    {nodeRow(K::Bool, "PositionPercentXEnabled").table(L::VT_POSITIONXPERCENTENABLED),
     &setFlag<&LC::setPositionPercentXEnabled>},
    {nodeRow(K::Bool, "PositionPercentYEnabled").table(L::VT_POSITIONYPERCENTENABLED),
     &setFlag<&LC::setPositionPercentYEnabled>},
    {nodeRow(K::Float, "PrePosition").xmlPart("X").table(L::VT_POSITIONXPERCENT), &setReal<&LC::setPositionPercentX>},
    {nodeRow(K::Float, "PrePosition").xmlPart("Y").table(L::VT_POSITIONYPERCENT), &setReal<&LC::setPositionPercentY>},
    {nodeRow(K::Bool, "PercentWidthEnabled").table(L::VT_SIZEXPERCENTENABLE), &setFlag<&LC::setPercentWidthEnabled>},
    {nodeRow(K::Bool, "PercentHeightEnabled").table(L::VT_SIZEYPERCENTENABLE), &setFlag<&LC::setPercentHeightEnabled>},
    {nodeRow(K::Float, "PreSize").xmlPart("X").table(L::VT_SIZEXPERCENT), &setReal<&LC::setPercentWidth>},
    {nodeRow(K::Float, "PreSize").xmlPart("Y").table(L::VT_SIZEYPERCENT), &setReal<&LC::setPercentHeight>},
    {nodeRow(K::Bool, "StretchWidthEnable").table(L::VT_STRETCHHORIZONTALENABLED),
     &setFlag<&LC::setStretchWidthEnabled>},
    {nodeRow(K::Bool, "StretchHeightEnable").table(L::VT_STRETCHVERTICALENABLED),
     &setFlag<&LC::setStretchHeightEnabled>},
    {nodeRow(K::String, "HorizontalEdge").table(L::VT_HORIZONTALEDGE),
     [](LC& layout, const Value& v) { layout.setHorizontalEdge(horizontalEdge(v.name)); }},
    {nodeRow(K::String, "VerticalEdge").table(L::VT_VERTICALEDGE),
     [](LC& layout, const Value& v) { layout.setVerticalEdge(verticalEdge(v.name)); }},
    {nodeRow(K::Float, "TopMargin").table(L::VT_TOPMARGIN), &setReal<&LC::setTopMargin>},
    {nodeRow(K::Float, "BottomMargin").table(L::VT_BOTTOMMARGIN), &setReal<&LC::setBottomMargin>},
    {nodeRow(K::Float, "LeftMargin").table(L::VT_LEFTMARGIN), &setReal<&LC::setLeftMargin>},
    {nodeRow(K::Float, "RightMargin").table(L::VT_RIGHTMARGIN), &setReal<&LC::setRightMargin>},
};

// FlatBuffers cannot build one table while another is open, so this nested table has to be
// complete before the enclosing one starts. The raw offset is returned because nested rows take a
// function of that type.
flatbuffers::uoffset_t writeLayout(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(LayoutFields), objectData, builder).o;
}

// The extension keeps the custom property and action tag for scripts and
// timelines; the layout part binds a layout component only when written.
void finishNode(Node& node, const O& options)
{
    if (ComExtensionData* extension = ComExtensionData::create()) {
        // An absent string reads as null in a FlatBuffers table, so it is turned into an empty
        // property before use.
        extension->setCustomProperty(options.customProperty() ? options.customProperty()->str() : std::string());
        extension->setActionTag(options.actionTag());
        // An extension already on the node is removed first, so applying a table again replaces
        // the old data instead of adding a second component under the same name.
        if (node.getComponent(ComExtensionData::ComponentName))
            node.removeComponent(ComExtensionData::ComponentName);
        node.addComponent(extension);
    }
    // Set whatever the table says, so that the node's colour and opacity carry on to its children.
    node.setCascadeColorEnabled(true);
    node.setCascadeOpacityEnabled(true);
    // The position and size rows have already run, so the component starts from a node with its
    // plain values. Without a layout table none is bound here. The cast is needed because
    // generated table types inherit from flatbuffers::Table privately.
    if (const csb::LayoutComponentTable* table = options.layoutComponent())
        if (LayoutComponent* layout = LayoutComponent::bindLayoutComponent(&node))
            FieldTableRoad::apply(LayoutFields, *layout, reinterpret_cast<const flatbuffers::Table*>(table));
}

} // namespace

// The table read here is itself the common one, so no slot for nested common options is given.
NodeReader::NodeReader() : FieldNodeReader(NodeFields, {}, &finishNode) {}

} // namespace ge::studio
