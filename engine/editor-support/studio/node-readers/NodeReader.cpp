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

flatbuffers::uoffset_t writeLayout(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder);

// Transform parts at the node's own starting values leave it as it is; the
// layout part applies in the last step.
const Field<Node> NodeFields[] = {
    {nestedField(O::VT_LAYOUTCOMPONENT, &writeLayout, WrittenOnly), nullptr},
    {nodeField(K::String, "Name", O::VT_NAME), [](Node& n, const Value& v) { n.setName(v.name); }},
    {nodeField(K::Int, "ActionTag", O::VT_ACTIONTAG, 0, 0, WrittenOnly), nullptr},
    {partsField("Position", O::VT_POSITION, {"X", "Y"}), [](Node& n, const Value& v) { n.setPosition(v.pair()); }},
    {partsField("Scale", O::VT_SCALE, {"ScaleX", "ScaleY"}, {1, 1}),
     [](Node& n, const Value& v) {
         if (v.part(0) != 1)
             n.setScaleX(v.part(0));
         if (v.part(1) != 1)
             n.setScaleY(v.part(1));
     }},
    {partsField("RotationSkew", O::VT_ROTATIONSKEW, {"X", "Y"}, {}, PartsOnObject),
     [](Node& n, const Value& v) {
         if (v.part(0) != 0)
             n.setRotationSkewX(v.part(0));
         if (v.part(1) != 0)
             n.setRotationSkewY(v.part(1));
     }},
    {partsField("AnchorPoint", O::VT_ANCHORPOINT, {"ScaleX", "ScaleY"}),
     [](Node& n, const Value& v) {
         if (v.part(0) != 0.5f || v.part(1) != 0.5f)
             n.setAnchorPoint(v.pair());
     }},
    {nodeField(K::Int, "ZOrder", O::VT_ZORDER),
     [](Node& n, const Value& v) {
         if (v.number != 0)
             n.setLocalZOrder(v.number);
     }},
    {nodeField(K::Bool, "VisibleForFrame", O::VT_VISIBLE, 1, 1),
     [](Node& n, const Value& v) {
         if (!v.flag)
             n.setVisible(false);
     }},
    {partsField("Size", O::VT_SIZE, {"X", "Y"}),
     [](Node& n, const Value& v) { n.setContentSize(Size(v.part(0), v.part(1))); }},
    {nodeField(K::Byte, "Alpha", O::VT_ALPHA, 255, 255),
     [](Node& n, const Value& v) {
         if (v.number != 255)
             n.setOpacity(static_cast<std::uint8_t>(v.number));
     }},
    {nodeField(K::Colour, "CColor", O::VT_COLOR, 0xffffff),
     [](Node& n, const Value& v) { n.setColor(Color3B(v.colour.r, v.colour.g, v.colour.b)); }},
    {nodeField(K::Int, "Tag", O::VT_TAG), [](Node& n, const Value& v) { n.setTag(v.number); }},
    // What the kinds that use them apply, and the timeline's event name.
    {nodeField(K::Bool, "FlipX", O::VT_FLIPX, 0, 0, WrittenOnly), nullptr},
    {nodeField(K::Bool, "FlipY", O::VT_FLIPY, 0, 0, WrittenOnly), nullptr},
    {nodeField(K::Bool, "TouchEnable", O::VT_TOUCHENABLED, 0, 0, WrittenOnly), nullptr},
    {nodeField(K::String, "FrameEvent", O::VT_FRAMEEVENT, 0, 0, WrittenOnly), nullptr},
    {nodeField(K::String, "UserData", O::VT_CUSTOMPROPERTY, 0, 0, WrittenOnly), nullptr},
};

template <void (LayoutComponent::*Set)(bool)>
void setFlag(LayoutComponent& layout, const Value& v)
{
    (layout.*Set)(v.flag);
}

template <void (LayoutComponent::*Set)(float)>
void setReal(LayoutComponent& layout, const Value& v)
{
    (layout.*Set)(v.real);
}

using LC = LayoutComponent;

const Field<LC> LayoutFields[] = {
    {nodeField(K::Bool, "PositionPercentXEnabled", L::VT_POSITIONXPERCENTENABLED),
     &setFlag<&LC::setPositionPercentXEnabled>},
    {nodeField(K::Bool, "PositionPercentYEnabled", L::VT_POSITIONYPERCENTENABLED),
     &setFlag<&LC::setPositionPercentYEnabled>},
    {elementField(K::Float, "PrePosition", "X", L::VT_POSITIONXPERCENT), &setReal<&LC::setPositionPercentX>},
    {elementField(K::Float, "PrePosition", "Y", L::VT_POSITIONYPERCENT), &setReal<&LC::setPositionPercentY>},
    {nodeField(K::Bool, "PercentWidthEnabled", L::VT_SIZEXPERCENTENABLE), &setFlag<&LC::setPercentWidthEnabled>},
    {nodeField(K::Bool, "PercentHeightEnabled", L::VT_SIZEYPERCENTENABLE), &setFlag<&LC::setPercentHeightEnabled>},
    {elementField(K::Float, "PreSize", "X", L::VT_SIZEXPERCENT), &setReal<&LC::setPercentWidth>},
    {elementField(K::Float, "PreSize", "Y", L::VT_SIZEYPERCENT), &setReal<&LC::setPercentHeight>},
    {nodeField(K::Bool, "StretchWidthEnable", L::VT_STRETCHHORIZONTALENABLED), &setFlag<&LC::setStretchWidthEnabled>},
    {nodeField(K::Bool, "StretchHeightEnable", L::VT_STRETCHVERTICALENABLED), &setFlag<&LC::setStretchHeightEnabled>},
    {nodeField(K::String, "HorizontalEdge", L::VT_HORIZONTALEDGE),
     [](LC& layout, const Value& v) { layout.setHorizontalEdge(horizontalEdge(v.name)); }},
    {nodeField(K::String, "VerticalEdge", L::VT_VERTICALEDGE),
     [](LC& layout, const Value& v) { layout.setVerticalEdge(verticalEdge(v.name)); }},
    {nodeField(K::Float, "TopMargin", L::VT_TOPMARGIN), &setReal<&LC::setTopMargin>},
    {nodeField(K::Float, "BottomMargin", L::VT_BOTTOMMARGIN), &setReal<&LC::setBottomMargin>},
    {nodeField(K::Float, "LeftMargin", L::VT_LEFTMARGIN), &setReal<&LC::setLeftMargin>},
    {nodeField(K::Float, "RightMargin", L::VT_RIGHTMARGIN), &setReal<&LC::setRightMargin>},
};

flatbuffers::uoffset_t writeLayout(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(LayoutFields), objectData, builder).o;
}

// The extension keeps the custom property and action tag for scripts and
// timelines; the layout part binds a layout component only when written.
void finishNode(Node& node, const O& options)
{
    if (ComExtensionData* extension = ComExtensionData::create()) {
        extension->setCustomProperty(options.customProperty() ? options.customProperty()->str() : std::string());
        extension->setActionTag(options.actionTag());
        if (node.getComponent(ComExtensionData::ComponentName))
            node.removeComponent(ComExtensionData::ComponentName);
        node.addComponent(extension);
    }
    node.setCascadeColorEnabled(true);
    node.setCascadeOpacityEnabled(true);
    if (const csb::LayoutComponentTable* table = options.layoutComponent())
        if (LayoutComponent* layout = LayoutComponent::bindLayoutComponent(&node))
            FieldTableRoad::apply(LayoutFields, *layout, reinterpret_cast<const flatbuffers::Table*>(table));
}

} // namespace

NodeReader::NodeReader() : FieldNodeReader(NodeFields, {}, &finishNode) {}

} // namespace ge::studio
