#include "engine/editor-support/studio/node-readers/NodeReader.h"

#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Node.h"
#include "engine/widgets/LayoutComponent.h"

#include <new>
#include <string>

namespace ge::studio {

namespace {

const ObjectFactory::TypeEntry registration("NodeReader", &NodeReader::createInstance);

using ui::LayoutComponent;

LayoutComponent::HorizontalEdge horizontalEdge(const flatbuffers::String* text)
{
    const std::string edge = text ? text->str() : std::string();
    if (edge == "LeftEdge")
        return LayoutComponent::HorizontalEdge::Left;
    if (edge == "RightEdge")
        return LayoutComponent::HorizontalEdge::Right;
    if (edge == "BothEdge")
        return LayoutComponent::HorizontalEdge::Center;
    return LayoutComponent::HorizontalEdge::None;
}

LayoutComponent::VerticalEdge verticalEdge(const flatbuffers::String* text)
{
    const std::string edge = text ? text->str() : std::string();
    if (edge == "BottomEdge")
        return LayoutComponent::VerticalEdge::Bottom;
    if (edge == "TopEdge")
        return LayoutComponent::VerticalEdge::Top;
    if (edge == "BothEdge")
        return LayoutComponent::VerticalEdge::Center;
    return LayoutComponent::VerticalEdge::None;
}

void applyLayoutComponent(Node* node, const csb::LayoutComponentTable& table)
{
    LayoutComponent* layout = LayoutComponent::bindLayoutComponent(node);
    if (!layout)
        return;
    layout->setPositionPercentXEnabled(table.positionXPercentEnabled());
    layout->setPositionPercentYEnabled(table.positionYPercentEnabled());
    layout->setPositionPercentX(table.positionXPercent());
    layout->setPositionPercentY(table.positionYPercent());
    layout->setPercentWidthEnabled(table.sizeXPercentEnable());
    layout->setPercentHeightEnabled(table.sizeYPercentEnable());
    layout->setPercentWidth(table.sizeXPercent());
    layout->setPercentHeight(table.sizeYPercent());
    layout->setStretchWidthEnabled(table.stretchHorizontalEnabled());
    layout->setStretchHeightEnabled(table.stretchVerticalEnabled());
    layout->setHorizontalEdge(horizontalEdge(table.horizontalEdge()));
    layout->setVerticalEdge(verticalEdge(table.verticalEdge()));
    layout->setTopMargin(table.topMargin());
    layout->setBottomMargin(table.bottomMargin());
    layout->setLeftMargin(table.leftMargin());
    layout->setRightMargin(table.rightMargin());
}

} // namespace

NodeReader* NodeReader::getInstance()
{
    static NodeReader* instance = new (std::nothrow) NodeReader();
    return instance;
}

Ref* NodeReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
NodeReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                         flatbuffers::FlatBufferBuilder* builder)
{
    std::string name, customProperty, frameEvent, horizontal, vertical;
    int actionTag = 0, zOrder = 0, tag = 0;
    float skewX = 0, skewY = 0;
    bool visible = true, flipX = false, flipY = false, touchEnabled = false;
    std::uint8_t alpha = 255;
    bool layoutFlags[10] = {};
    float leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;

    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string attribute = a->Name();
        const char* value = a->Value();
        if (attribute == "Name")
            name = value;
        else if (attribute == "ActionTag")
            actionTag = xml::toInt(value);
        else if (attribute == "RotationSkewX")
            skewX = xml::toFloat(value);
        else if (attribute == "RotationSkewY")
            skewY = xml::toFloat(value);
        else if (attribute == "FlipX")
            flipX = xml::isTrue(value);
        else if (attribute == "FlipY")
            flipY = xml::isTrue(value);
        else if (attribute == "ZOrder")
            zOrder = xml::toInt(value);
        else if (attribute == "VisibleForFrame")
            visible = xml::isTrue(value);
        else if (attribute == "Alpha")
            alpha = xml::toByte(value);
        else if (attribute == "Tag")
            tag = xml::toInt(value);
        else if (attribute == "TouchEnable")
            touchEnabled = xml::isTrue(value);
        else if (attribute == "UserData")
            customProperty = value;
        else if (attribute == "FrameEvent")
            frameEvent = value;
        else if (attribute == "PositionPercentXEnabled")
            layoutFlags[0] = xml::isTrue(value);
        else if (attribute == "PositionPercentYEnabled")
            layoutFlags[1] = xml::isTrue(value);
        else if (attribute == "PercentWidthEnabled")
            layoutFlags[4] = xml::isTrue(value);
        else if (attribute == "PercentHeightEnabled")
            layoutFlags[5] = xml::isTrue(value);
        else if (attribute == "StretchWidthEnable")
            layoutFlags[8] = xml::isTrue(value);
        else if (attribute == "StretchHeightEnable")
            layoutFlags[9] = xml::isTrue(value);
        else if (attribute == "HorizontalEdge")
            horizontal = value;
        else if (attribute == "VerticalEdge")
            vertical = value;
        else if (attribute == "LeftMargin")
            leftMargin = xml::toFloat(value);
        else if (attribute == "RightMargin")
            rightMargin = xml::toFloat(value);
        else if (attribute == "TopMargin")
            topMargin = xml::toFloat(value);
        else if (attribute == "BottomMargin")
            bottomMargin = xml::toFloat(value);
    }

    csb::Position position(0, 0);
    csb::Scale scale(1, 1);
    csb::AnchorPoint anchor(0, 0);
    csb::Color color(255, 255, 255, 255);
    csb::FlatSize size(0, 0);
    float percentX = 0, percentY = 0, percentWidth = 0, percentHeight = 0;
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (xml::named(child, "Position"))
            position = csb::Position(xml::floatOr(child, "X", position.x()), xml::floatOr(child, "Y", position.y()));
        else if (xml::named(child, "Scale"))
            scale = csb::Scale(xml::floatOr(child, "ScaleX", scale.scaleX()),
                               xml::floatOr(child, "ScaleY", scale.scaleY()));
        else if (xml::named(child, "AnchorPoint"))
            anchor = csb::AnchorPoint(xml::floatOr(child, "ScaleX", anchor.scaleX()),
                                      xml::floatOr(child, "ScaleY", anchor.scaleY()));
        else if (xml::named(child, "CColor"))
            color = csb::Color(xml::byteOr(child, "A", color.a()), xml::byteOr(child, "R", color.r()),
                               xml::byteOr(child, "G", color.g()), xml::byteOr(child, "B", color.b()));
        else if (xml::named(child, "Size"))
            size = csb::FlatSize(xml::floatOr(child, "X", size.width()), xml::floatOr(child, "Y", size.height()));
        else if (xml::named(child, "PrePosition")) {
            percentX = xml::floatOr(child, "X", percentX);
            percentY = xml::floatOr(child, "Y", percentY);
        } else if (xml::named(child, "PreSize")) {
            percentWidth = xml::floatOr(child, "X", percentWidth);
            percentHeight = xml::floatOr(child, "Y", percentHeight);
        }
    }

    auto layout = csb::CreateLayoutComponentTable(
        *builder, layoutFlags[0], layoutFlags[1], percentX, percentY, layoutFlags[4], layoutFlags[5], percentWidth,
        percentHeight, layoutFlags[8], layoutFlags[9], builder->CreateString(horizontal),
        builder->CreateString(vertical), leftMargin, rightMargin, topMargin, bottomMargin);
    const csb::RotationSkew skew(skewX, skewY);
    auto options = csb::CreateWidgetOptions(*builder, builder->CreateString(name), actionTag, &skew, zOrder, visible,
                                            alpha, tag, &position, &scale, &anchor, &color, &size, flipX, flipY, false,
                                            touchEnabled, builder->CreateString(frameEvent),
                                            builder->CreateString(customProperty), 0, 0, layout);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void NodeReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    const auto* options = reinterpret_cast<const csb::WidgetOptions*>(table);
    if (!node || !options)
        return;
    node->setName(options->name() ? options->name()->str() : std::string());
    // The converter always writes the structs; a table without one leaves
    // that property as the node has it.
    if (const csb::Position* position = options->position())
        node->setPosition(Vec2(position->x(), position->y()));
    if (const csb::Scale* scale = options->scale()) {
        if (scale->scaleX() != 1)
            node->setScaleX(scale->scaleX());
        if (scale->scaleY() != 1)
            node->setScaleY(scale->scaleY());
    }
    if (const csb::RotationSkew* skew = options->rotationSkew()) {
        if (skew->rotationSkewX() != 0)
            node->setRotationSkewX(skew->rotationSkewX());
        if (skew->rotationSkewY() != 0)
            node->setRotationSkewY(skew->rotationSkewY());
    }
    if (const csb::AnchorPoint* anchor = options->anchorPoint()) {
        if (anchor->scaleX() != 0.5f || anchor->scaleY() != 0.5f)
            node->setAnchorPoint(Vec2(anchor->scaleX(), anchor->scaleY()));
    }
    if (options->zOrder() != 0)
        node->setLocalZOrder(options->zOrder());
    if (!options->visible())
        node->setVisible(false);
    if (const csb::FlatSize* size = options->size())
        node->setContentSize(Size(size->width(), size->height()));
    if (options->alpha() != 255)
        node->setOpacity(options->alpha());
    if (const csb::Color* color = options->color())
        node->setColor(Color3B(color->r(), color->g(), color->b()));
    node->setTag(options->tag());

    ComExtensionData* extension = ComExtensionData::create();
    if (extension) {
        extension->setCustomProperty(options->customProperty() ? options->customProperty()->str() : std::string());
        extension->setActionTag(options->actionTag());
        if (node->getComponent(ComExtensionData::ComponentName))
            node->removeComponent(ComExtensionData::ComponentName);
        node->addComponent(extension);
    }
    node->setCascadeColorEnabled(true);
    node->setCascadeOpacityEnabled(true);
    if (const csb::LayoutComponentTable* layout = options->layoutComponent())
        applyLayoutComponent(node, *layout);
}

Node* NodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    const auto* options = verifiedOptions<csb::WidgetOptions>(table);
    if (!options)
        return nullptr;
    Node* node = Node::create();
    setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(options));
    return node;
}

} // namespace ge::studio
