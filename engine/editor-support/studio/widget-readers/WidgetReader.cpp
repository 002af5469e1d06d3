#include "engine/editor-support/studio/widget-readers/WidgetReader.h"

#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/LocalizationManager.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Widget.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace ge::studio {

namespace {

const ObjectFactory::TypeEntry registration("WidgetReader", &WidgetReader::createInstance);

std::function<std::string(const std::string&)>& localizer()
{
    static std::function<std::string(const std::string&)> function;
    return function;
}

struct ConversionContext {
    bool simulatorMode = false;
    std::vector<flatbuffers::Offset<flatbuffers::String>>* textureList = nullptr;
};
ConversionContext& conversion()
{
    static ConversionContext context;
    return context;
}

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

// A name from a layout is only used when it stays beside the layout's
// resources; anything else is refused with a log line.
std::string containedName(const std::string& name)
{
    if (isContainedResourceName(name))
        return name;
    log("studio widget reader: resource name \"%s\" leaves the resource folders; ignored", name.c_str());
    return {};
}

std::string prefixedLocalName(const std::string& name, int type)
{
    if (type == 0) {
        const std::string contained = containedName(name);
        return contained.empty() ? contained : GUIReader::getInstance()->getFilePath() + contained;
    }
    if (type == 1)
        return name;
    return {};
}

Color3B jsonColour(const rapidjson::Value& options, const char* r, const char* g, const char* b, int fallback)
{
    auto byte = [&](const char* key) {
        return static_cast<std::uint8_t>(json().hasKey(options, key) ? json().getIntValue(options, key, fallback)
                                                                     : fallback);
    };
    return Color3B(byte(r), byte(g), byte(b));
}

} // namespace

WidgetReader* WidgetReader::getInstance()
{
    return instanceOf<WidgetReader>();
}

Ref* WidgetReader::createInstance()
{
    return getInstance();
}

void WidgetReader::setLocalizer(std::function<std::string(const std::string&)> function)
{
    localizer() = std::move(function);
}

std::string WidgetReader::localizedText(const std::string& key)
{
    if (localizer())
        return localizer()(key);
    ILocalizationManager* manager = getCurrentLocalizationManager();
    return manager ? manager->getLocalizedText(key) : key;
}

void WidgetReader::setConversionContext(bool simulatorMode,
                                        std::vector<flatbuffers::Offset<flatbuffers::String>>* textureList)
{
    conversion() = {simulatorMode, textureList};
}

int WidgetReader::resourceTypeOf(const char* type)
{
    if (!std::strcmp(type, "Normal") || !std::strcmp(type, "Default"))
        return 0;
    if (!std::strcmp(type, "MarkedSubImage"))
        return conversion().simulatorMode ? 0 : 1;
    return 1;
}

int WidgetReader::textToInt(const char* text)
{
    return std::atoi(text ? text : "");
}

bool WidgetReader::textToBool(const char* text)
{
    return textToInt(text) == 1;
}

float WidgetReader::textToFloat(const char* text)
{
    return static_cast<float>(utils::atof(text ? text : ""));
}

bool WidgetReader::isTrue(const char* text)
{
    return text && !std::strcmp(text, "True");
}

float WidgetReader::xmlFloat(const tinyxml2::XMLElement* element, const char* name, float fallback)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? static_cast<float>(utils::atof(value)) : fallback;
}

int WidgetReader::xmlInt(const tinyxml2::XMLElement* element, const char* name, int fallback)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? std::atoi(value) : fallback;
}

const tinyxml2::XMLElement* WidgetReader::xmlChild(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* found = nullptr;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(name); child;
         child = child->NextSiblingElement(name))
        found = child;
    return found;
}

void forEachBinaryChild(StudioBinLoader* loader, const stExpBinNode* node,
                        const std::function<void(stExpBinNode* child)>& f)
{
    if (!node)
        return;
    stExpBinNode* children = node->getChildArray(loader);
    if (!children)
        return;
    for (int i = 0; i < node->getChildNum(); ++i)
        f(&children[i]);
}

// --- JSON road ---

void WidgetReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    JsonValueHelper& j = json();
    if (j.hasKey(options, "ignoreSize"))
        widget->ignoreContentAdaptWithSize(j.getBoolValue(options, "ignoreSize"));
    widget->setSizeType(static_cast<ui::Widget::SizeType>(j.getIntValue(options, "sizeType")));
    widget->setPositionType(static_cast<ui::Widget::PositionType>(j.getIntValue(options, "positionType")));
    widget->setSizePercent(Vec2(j.getFloatValue(options, "sizePercentX"), j.getFloatValue(options, "sizePercentY")));
    widget->setPositionPercent(
        Vec2(j.getFloatValue(options, "positionPercentX"), j.getFloatValue(options, "positionPercentY")));

    Size size(j.getFloatValue(options, "width"), j.getFloatValue(options, "height"));
    if (j.getBoolValue(options, "adaptScreen"))
        size = Director::getInstance()->getWinSize();
    widget->setContentSize(size);

    widget->setTag(j.getIntValue(options, "tag"));
    widget->setActionTag(j.getIntValue(options, "actiontag"));
    widget->setTouchEnabled(j.getBoolValue(options, "touchAble"));
    widget->setName(j.getStringValue(options, "name", "default"));
    widget->setPosition(Vec2(j.getFloatValue(options, "x"), j.getFloatValue(options, "y")));
    widget->setScaleX(j.getFloatValue(options, "scaleX", 1.0f));
    widget->setScaleY(j.getFloatValue(options, "scaleY", 1.0f));
    widget->setRotation(j.getFloatValue(options, "rotation"));
    if (j.hasKey(options, "visible"))
        widget->setVisible(j.getBoolValue(options, "visible"));
    widget->setLocalZOrder(j.getIntValue(options, "ZOrder"));

    if (!j.hasKey(options, "layoutParameter"))
        return;
    const rapidjson::Value& p = j.getSubValue(options, "layoutParameter");
    ui::LayoutParameter* parameter = nullptr;
    switch (j.getIntValue(p, "type")) {
    case 2: {
        auto* relative = ui::RelativeLayoutParameter::create();
        relative->setRelativeName(j.getStringValue(p, "relativeName", ""));
        relative->setRelativeToWidgetName(j.getStringValue(p, "relativeToName", ""));
        relative->setAlign(static_cast<ui::RelativeLayoutParameter::RelativeAlign>(j.getIntValue(p, "align")));
        parameter = relative;
        break;
    }
    case 1: {
        auto* linear = ui::LinearLayoutParameter::create();
        linear->setGravity(static_cast<ui::LinearLayoutParameter::LinearGravity>(j.getIntValue(p, "gravity")));
        parameter = linear;
        break;
    }
    default: return;
    }
    parameter->setMargin(ui::Margin(j.getFloatValue(p, "marginLeft"), j.getFloatValue(p, "marginTop"),
                                    j.getFloatValue(p, "marginRight"), j.getFloatValue(p, "marginDown")));
    widget->setLayoutParameter(parameter);
}

void WidgetReader::setColorPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    JsonValueHelper& j = json();
    if (j.hasKey(options, "opacity"))
        widget->setOpacity(static_cast<std::uint8_t>(j.getIntValue(options, "opacity")));
    widget->setColor(jsonColour(options, "colorR", "colorG", "colorB", 255));
    applyJsonAnchorPoint(widget, options);
    const bool flipX = j.getBoolValue(options, "flipX");
    const bool flipY = j.getBoolValue(options, "flipY");
    widget->setFlippedX(flipX);
    widget->setFlippedY(flipY);
}

void WidgetReader::applyJsonAnchorPoint(ui::Widget* widget, const rapidjson::Value& options)
{
    JsonValueHelper& j = json();
    const bool hasX = j.hasKey(options, "anchorPointX");
    const bool hasY = j.hasKey(options, "anchorPointY");
    if (!hasX && !hasY)
        return;
    const Vec2 current = widget->getAnchorPoint();
    widget->setAnchorPoint(Vec2(hasX ? j.getFloatValue(options, "anchorPointX", current.x) : current.x,
                                hasY ? j.getFloatValue(options, "anchorPointY", current.y) : current.y));
}

std::string WidgetReader::resolveJsonResourcePath(const rapidjson::Value& resource, const char* key, int type)
{
    const char* name = json().getStringValue(resource, key);
    return name ? prefixedLocalName(name, type) : std::string();
}

std::pair<std::string, int> WidgetReader::jsonResource(const rapidjson::Value& options, const char* key)
{
    const rapidjson::Value& resource = json().getSubValue(options, key);
    const int type = json().getIntValue(resource, "resourceType");
    return {resolveJsonResourcePath(resource, "path", type), type};
}

// --- Binary road ---

void WidgetReader::beginBinaryPass(ui::Widget* widget)
{
    _pendingPosition = widget->getPosition();
    _pendingColor = Color3B(255, 255, 255);
    widget->setColor(_pendingColor);
    _pendingOpacity = widget->getOpacity();
    _pendingAnchorPoint = widget->getAnchorPoint();
}

void WidgetReader::endBinaryPass(ui::Widget* widget)
{
    const Size winSize = Director::getInstance()->getWinSize();
    widget->setPositionPercent(_pendingPositionPercent);
    widget->setSizePercent(_pendingSizePercent);
    if (_adaptToScreen)
        _pendingSize = winSize;
    widget->setColor(_pendingColor);
    widget->setOpacity(static_cast<std::uint8_t>(_pendingOpacity));
    if (!widget->isIgnoreContentAdaptWithSize())
        widget->setContentSize(_pendingSize);
    widget->setPosition(_pendingPosition);
    widget->setAnchorPoint(_pendingAnchorPoint);
}

namespace {

void applyBinaryLayoutParameter(ui::Widget* widget, StudioBinLoader* loader, const stExpBinNode* node)
{
    auto* linear = ui::LinearLayoutParameter::create();
    auto* relative = ui::RelativeLayoutParameter::create();
    ui::Margin margin;
    int type = -1;
    forEachBinaryChild(loader, node, [&](stExpBinNode* child) {
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "type")
            type = std::atoi(value);
        else if (key == "gravity")
            linear->setGravity(static_cast<ui::LinearLayoutParameter::LinearGravity>(std::atoi(value)));
        else if (key == "relativeName")
            relative->setRelativeName(value);
        else if (key == "relativeToName")
            relative->setRelativeToWidgetName(value);
        else if (key == "align")
            relative->setAlign(static_cast<ui::RelativeLayoutParameter::RelativeAlign>(std::atoi(value)));
        else if (key == "marginLeft")
            margin.left = static_cast<float>(utils::atof(value));
        else if (key == "marginTop")
            margin.top = static_cast<float>(utils::atof(value));
        else if (key == "marginRight")
            margin.right = static_cast<float>(utils::atof(value));
        else if (key == "marginDown")
            margin.bottom = static_cast<float>(utils::atof(value));
    });
    linear->setMargin(margin);
    relative->setMargin(margin);
    if (type == 1)
        widget->setLayoutParameter(linear);
    else if (type == 2)
        widget->setLayoutParameter(relative);
}

} // namespace

bool WidgetReader::applyCommonBinaryKey(ui::Widget* widget, StudioBinLoader* loader, const stExpBinNode* child,
                                        bool withColourRows)
{
    const std::string key = child->getName(loader);
    const char* value = child->getValue(loader);
    if (key == "ignoreSize")
        widget->ignoreContentAdaptWithSize(textToBool(value));
    else if (key == "sizeType")
        widget->setSizeType(static_cast<ui::Widget::SizeType>(textToInt(value)));
    else if (key == "positionType")
        widget->setPositionType(static_cast<ui::Widget::PositionType>(textToInt(value)));
    else if (key == "sizePercentX")
        _pendingSizePercent.x = textToFloat(value);
    else if (key == "sizePercentY")
        _pendingSizePercent.y = textToFloat(value);
    else if (key == "positionPercentX")
        _pendingPositionPercent.x = textToFloat(value);
    else if (key == "positionPercentY")
        _pendingPositionPercent.y = textToFloat(value);
    else if (key == "adaptScreen")
        _adaptToScreen = textToBool(value);
    else if (key == "width")
        _pendingSize.width = textToFloat(value);
    else if (key == "height")
        _pendingSize.height = textToFloat(value);
    else if (key == "tag")
        widget->setTag(textToInt(value));
    else if (key == "actiontag")
        widget->setActionTag(textToInt(value));
    else if (key == "touchAble")
        widget->setTouchEnabled(textToBool(value));
    else if (key == "name")
        widget->setName(*value ? value : "default");
    else if (key == "x")
        _pendingPosition.x = textToFloat(value);
    else if (key == "y")
        _pendingPosition.y = textToFloat(value);
    else if (key == "scaleX")
        widget->setScaleX(textToFloat(value));
    else if (key == "scaleY")
        widget->setScaleY(textToFloat(value));
    else if (key == "rotation")
        widget->setRotation(textToFloat(value));
    else if (key == "visible")
        widget->setVisible(textToBool(value));
    else if (key == "ZOrder")
        widget->setLocalZOrder(textToInt(value));
    else if (key == "layoutParameter")
        applyBinaryLayoutParameter(widget, loader, child);
    else if (!withColourRows)
        return false;
    else if (key == "opacity")
        _pendingOpacity = textToInt(value);
    else if (key == "colorR")
        _pendingColor.r = static_cast<std::uint8_t>(textToInt(value));
    else if (key == "colorG")
        _pendingColor.g = static_cast<std::uint8_t>(textToInt(value));
    else if (key == "colorB")
        _pendingColor.b = static_cast<std::uint8_t>(textToInt(value));
    else if (key == "flipX")
        widget->setFlippedX(textToBool(value));
    else if (key == "flipY")
        widget->setFlippedY(textToBool(value));
    else if (key == "anchorPointX")
        _pendingAnchorPoint.x = textToFloat(value);
    else if (key == "anchorPointY")
        _pendingAnchorPoint.y = textToFloat(value);
    else
        return false;
    return true;
}

void WidgetReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    beginBinaryPass(widget);
    forEachBinaryChild(loader, options,
                       [&](stExpBinNode* child) { applyCommonBinaryKey(widget, loader, child, false); });
    endBinaryPass(widget);
}

std::string WidgetReader::resolveBinaryResourcePath(StudioBinLoader* loader, const stExpBinNode* resource,
                                                    int type) const
{
    const stExpBinNode* children = resource->getChildArray(loader);
    if (!children || resource->getChildNum() < 1)
        return {};
    const std::string path = children[0].getValue(loader);
    if (path.size() < 3)
        return {};
    return prefixedLocalName(path, type);
}

std::pair<std::string, int> WidgetReader::binaryResource(StudioBinLoader* loader, const stExpBinNode* resource) const
{
    const stExpBinNode* children = resource->getChildArray(loader);
    if (!children || resource->getChildNum() < 3)
        return {std::string(), 0};
    const int type = textToInt(children[2].getValue(loader));
    return {resolveBinaryResourcePath(loader, resource, type), type};
}

// --- FlatBuffers road ---

flatbuffers::Offset<flatbuffers::Table>
WidgetReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                           flatbuffers::FlatBufferBuilder* builder)
{
    std::string name, frameEvent, customProperty, callbackType, callbackName, horizontalEdge, verticalEdge;
    int actionTag = 0, zOrder = 0, tag = 0;
    bool visible = true, flipX = false, flipY = false, touchEnabled = false;
    int alpha = 255;
    csb::RotationSkew rotationSkew(0, 0);
    csb::Position position(0, 0);
    csb::Scale scale(1, 1);
    csb::AnchorPoint anchorPoint(0, 0);
    csb::Color colour(255, 255, 255, 255);
    csb::FlatSize size(0, 0);
    bool positionXPercentEnabled = false, positionYPercentEnabled = false, percentWidthEnabled = false,
         percentHeightEnabled = false, stretchWidth = false, stretchHeight = false;
    float positionXPercent = 0, positionYPercent = 0, widthPercent = 0, heightPercent = 0;
    float leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;

    auto f = [](const char* text) { return static_cast<float>(utils::atof(text)); };
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        const std::string attribute = a->Name();
        const char* value = a->Value();
        if (attribute == "Name")
            name = value;
        else if (attribute == "ActionTag")
            actionTag = static_cast<int>(std::atol(value));
        else if (attribute == "RotationSkewX")
            rotationSkew = csb::RotationSkew(f(value), rotationSkew.rotationSkewY());
        else if (attribute == "RotationSkewY")
            rotationSkew = csb::RotationSkew(rotationSkew.rotationSkewX(), f(value));
        else if (attribute == "FlipX")
            flipX = isTrue(value);
        else if (attribute == "FlipY")
            flipY = isTrue(value);
        else if (attribute == "ZOrder")
            zOrder = std::atoi(value);
        else if (attribute == "VisibleForFrame")
            visible = isTrue(value);
        else if (attribute == "Alpha")
            alpha = std::atoi(value) & 0xff;
        else if (attribute == "Tag")
            tag = std::atoi(value);
        else if (attribute == "TouchEnable")
            touchEnabled = isTrue(value);
        else if (attribute == "UserData")
            customProperty = value;
        else if (attribute == "FrameEvent")
            frameEvent = value;
        else if (attribute == "CallBackType")
            callbackType = value;
        else if (attribute == "CallBackName")
            callbackName = value;
        else if (attribute == "PositionPercentXEnabled")
            positionXPercentEnabled = isTrue(value);
        else if (attribute == "PositionPercentYEnabled")
            positionYPercentEnabled = isTrue(value);
        else if (attribute == "PercentWidthEnabled")
            percentWidthEnabled = isTrue(value);
        else if (attribute == "PercentHeightEnabled")
            percentHeightEnabled = isTrue(value);
        else if (attribute == "StretchWidthEnable")
            stretchWidth = isTrue(value);
        else if (attribute == "StretchHeightEnable")
            stretchHeight = isTrue(value);
        else if (attribute == "HorizontalEdge")
            horizontalEdge = value;
        else if (attribute == "VerticalEdge")
            verticalEdge = value;
        else if (attribute == "LeftMargin")
            leftMargin = f(value);
        else if (attribute == "RightMargin")
            rightMargin = f(value);
        else if (attribute == "TopMargin")
            topMargin = f(value);
        else if (attribute == "BottomMargin")
            bottomMargin = f(value);
    }

    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        auto attr = [&](const char* n, float fallback) {
            const char* v = child->Attribute(n);
            return v ? f(v) : fallback;
        };
        if (element == "Position")
            position = csb::Position(attr("X", 0), attr("Y", 0));
        else if (element == "Scale")
            scale = csb::Scale(attr("ScaleX", 1), attr("ScaleY", 1));
        else if (element == "AnchorPoint")
            anchorPoint = csb::AnchorPoint(attr("ScaleX", 0), attr("ScaleY", 0));
        else if (element == "CColor") {
            auto byte = [&](const char* n) {
                const char* v = child->Attribute(n);
                return static_cast<std::uint8_t>(v ? std::atoi(v) : 255);
            };
            colour = csb::Color(byte("A"), byte("R"), byte("G"), byte("B"));
        } else if (element == "Size")
            size = csb::FlatSize(attr("X", 0), attr("Y", 0));
        else if (element == "PrePosition") {
            positionXPercent = attr("X", 0);
            positionYPercent = attr("Y", 0);
        } else if (element == "PreSize") {
            widthPercent = attr("X", 0);
            heightPercent = attr("Y", 0);
        }
    }

    const auto horizontal = builder->CreateString(horizontalEdge);
    const auto vertical = builder->CreateString(verticalEdge);
    const auto layoutComponent = csb::CreateLayoutComponentTable(
        *builder, positionXPercentEnabled, positionYPercentEnabled, positionXPercent, positionYPercent,
        percentWidthEnabled, percentHeightEnabled, widthPercent, heightPercent, stretchWidth, stretchHeight, horizontal,
        vertical, leftMargin, rightMargin, topMargin, bottomMargin);
    const auto nameOffset = builder->CreateString(name);
    const auto frameEventOffset = builder->CreateString(frameEvent);
    const auto customOffset = builder->CreateString(customProperty);
    const auto callbackTypeOffset = builder->CreateString(callbackType);
    const auto callbackNameOffset = builder->CreateString(callbackName);
    const auto options = csb::CreateWidgetOptions(
        *builder, nameOffset, actionTag, &rotationSkew, zOrder, visible, static_cast<std::uint8_t>(alpha), tag,
        &position, &scale, &anchorPoint, &colour, &size, flipX, flipY, false, touchEnabled, frameEventOffset,
        customOffset, callbackTypeOffset, callbackNameOffset, layoutComponent);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void WidgetReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options)
{
    auto* widget = dynamic_cast<ui::Widget*>(node);
    const auto* table = reinterpret_cast<const csb::WidgetOptions*>(options);
    if (!widget || !table)
        return;
    widget->setCascadeColorEnabled(true);
    widget->setCascadeOpacityEnabled(true);
    widget->setAnchorPoint(Vec2::ZERO);

    widget->setUnifySizeEnabled(true);
    widget->ignoreContentAdaptWithSize(table->ignoreSize());
    widget->setUnifySizeEnabled(false);
    widget->setLayoutComponentEnabled(true);
    widget->ignoreContentAdaptWithSize(false);

    if (const csb::FlatSize* size = table->size())
        widget->setContentSize(Size(size->width(), size->height()));
    widget->setTag(table->tag());
    widget->setActionTag(table->actionTag());

    auto* extension = ComExtensionData::create();
    extension->setCustomProperty(table->customProperty() ? table->customProperty()->str() : std::string());
    extension->setActionTag(table->actionTag());
    if (node->getComponent(ComExtensionData::ComponentName))
        node->removeComponent(ComExtensionData::ComponentName);
    node->addComponent(extension);

    widget->setTouchEnabled(table->touchEnabled());
    widget->setName(table->name() ? table->name()->str() : std::string());
    if (const csb::Position* position = table->position())
        widget->setPosition(Vec2(position->x(), position->y()));
    if (const csb::Scale* scale = table->scale()) {
        widget->setScaleX(scale->scaleX());
        widget->setScaleY(scale->scaleY());
    }
    if (const csb::RotationSkew* skew = table->rotationSkew()) {
        widget->setRotationSkewX(skew->rotationSkewX());
        widget->setRotationSkewY(skew->rotationSkewY());
    }
    widget->setVisible(table->visible());
    widget->setLocalZOrder(table->zOrder());
    const csb::Color* colour = table->color();
    widget->setColor(colour ? Color3B(colour->r(), colour->g(), colour->b()) : Color3B::WHITE);
    widget->setOpacity(table->alpha());
    if (const csb::AnchorPoint* anchor = table->anchorPoint())
        widget->setAnchorPoint(Vec2(anchor->scaleX(), anchor->scaleY()));
    widget->setFlippedX(table->flipX());
    widget->setFlippedY(table->flipY());
    widget->setCallbackType(table->callBackType() ? table->callBackType()->str() : std::string());
    widget->setCallbackName(table->callBackName() ? table->callBackName()->str() : std::string());
    applyLayoutComponentOptions(widget, table);
}

void WidgetReader::applyWidgetOptions(Node* node, const csb::WidgetOptions* options)
{
    getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(options));
}

void WidgetReader::applyLayoutComponentOptions(ui::Widget* widget, const csb::WidgetOptions* options)
{
    const csb::LayoutComponentTable* table = options->layoutComponent();
    if (!table)
        return;
    ui::LayoutComponent* component = ui::LayoutComponent::bindLayoutComponent(widget);
    if (!component)
        return;
    auto edge = [](const flatbuffers::String* text, const char* one, const char* two) {
        const std::string value = text ? text->str() : std::string();
        if (value == one)
            return 1;
        if (value == two)
            return 2;
        return value == "BothEdge" ? 3 : 0;
    };
    component->setPositionPercentXEnabled(table->positionXPercentEnabled());
    component->setPositionPercentYEnabled(table->positionYPercentEnabled());
    component->setPositionPercentX(table->positionXPercent());
    component->setPositionPercentY(table->positionYPercent());
    component->setPercentWidthEnabled(table->sizeXPercentEnable());
    component->setPercentHeightEnabled(table->sizeYPercentEnable());
    component->setPercentWidth(table->sizeXPercent());
    component->setPercentHeight(table->sizeYPercent());
    component->setStretchWidthEnabled(table->stretchHorizontalEnabled());
    component->setStretchHeightEnabled(table->stretchVerticalEnabled());
    component->setHorizontalEdge(
        static_cast<ui::LayoutComponent::HorizontalEdge>(edge(table->horizontalEdge(), "LeftEdge", "RightEdge")));
    component->setVerticalEdge(
        static_cast<ui::LayoutComponent::VerticalEdge>(edge(table->verticalEdge(), "BottomEdge", "TopEdge")));
    component->setTopMargin(table->topMargin());
    component->setBottomMargin(table->bottomMargin());
    component->setLeftMargin(table->leftMargin());
    component->setRightMargin(table->rightMargin());
}

Node* WidgetReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::Widget>(options);
}

bool WidgetReader::verifiedInLayout(const flatbuffers::Table* options) const
{
    const CsbBufferScope* scope = CsbBufferScope::current();
    if (!options || !scope)
        return false;
    const auto* at = reinterpret_cast<const std::uint8_t*>(options);
    if (at < scope->data() || at >= scope->data() + scope->size())
        return false;
    flatbuffers::Verifier verifier(scope->data(), scope->size(), kMaxOptionDepth, kMaxOptionTables);
    if (verifyOptions(verifier, options))
        return true;
    log("studio widget reader: an option table does not verify as the entry's kind; no widget");
    return false;
}

bool WidgetReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return options && reinterpret_cast<const csb::WidgetOptions*>(options)->Verify(verifier);
}

void WidgetReader::loadCheckedTexture(const csb::ResourceData* resource, bool frameFallback,
                                      const std::function<void(const std::string&, int)>& load)
{
    if (!resource || !resource->path())
        return;
    const std::string path = resource->path()->str();
    if (path.empty())
        return;
    if (!isContainedResourceName(path)) {
        isUsableFile(path); // logs the name
        return;
    }
    const bool hasFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName(path) != nullptr;
    if (resource->resourceType() == 0) {
        if (FileUtils::getInstance()->isFileExist(path))
            load(path, 0);
        else if (frameFallback && hasFrame)
            load(path, 1);
        else
            reportMissing("file", path);
    } else if (resource->resourceType() == 1) {
        if (findSpriteFrame(path))
            load(path, 1);
    }
}

flatbuffers::Offset<csb::ResourceData> WidgetReader::createResourceData(flatbuffers::FlatBufferBuilder* builder,
                                                                        const tinyxml2::XMLElement* element,
                                                                        bool collectSheet)
{
    std::string path, plist;
    int type = 0;
    if (element) {
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const std::string attribute = a->Name();
            if (attribute == "Path")
                path = a->Value();
            else if (attribute == "Plist")
                plist = a->Value();
            else if (attribute == "Type")
                type = resourceTypeOf(a->Value());
        }
        if (collectSheet && type == 1 && conversion().textureList)
            conversion().textureList->push_back(builder->CreateString(plist));
    }
    const auto pathOffset = builder->CreateString(path);
    const auto plistOffset = builder->CreateString(plist);
    return csb::CreateResourceData(*builder, pathOffset, plistOffset, type);
}

} // namespace ge::studio
