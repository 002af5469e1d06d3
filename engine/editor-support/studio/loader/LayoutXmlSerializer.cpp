/*
 * Converts a studio XML layout into a FlatBuffers binary layout. It searches the document for the
 * plain Content element, converts the node tree, the animation and the animation ranges beneath
 * it, and finishes them under one root. The build methods share one builder and one texture list
 * held as members, so they work only while a conversion has a builder in place. FlatBuffers cannot
 * nest objects under construction, so strings, vectors and children are written before the table
 * that refers to them. The returned builder stays owned by the serializer.
 */
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"

#include "engine/editor-support/studio/node-readers/ComAudioReader.h"
#include "engine/editor-support/studio/node-readers/NodeKindReaders.h"
#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"

#include <tinyxml2.h>

#include <new>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;
using tinyxml2::XMLElement;

// The class name in an object's "ctype": the text before "ObjectData".
std::string classNameOf(const std::string& ctype)
{
    // "ButtonObjectData" gives "Button"; a text without the marker is returned whole.
    const std::size_t end = ctype.find("ObjectData");
    return end == std::string::npos ? ctype : ctype.substr(0, end);
}

int frameIndexOf(const XMLElement* frame)
{
    return xml::toInt(frame->Attribute("FrameIndex"));
}

// True unless the attribute is there with another text than "True".
bool trueUnlessSaidOtherwise(const XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return !text || xml::isTrue(text);
}

// The frame kind each timeline property writes; a property missing here
// writes no frames.
enum class FrameKind {
    Point,
    // Holds a pair of floats, and so serves RotationSkew and AnchorPoint as well as Scale.
    Scale,
    Color,
    Texture,
    Event,
    Int,
    Bool,
    InnerAction,
    Blend
};

struct PropertyKind {
    const char* property;
    FrameKind kind;
};

// A new timeline property needs a row here, and a new frame kind also needs a case in buildFrame.
// Matching is exact, including upper and lower case.
constexpr PropertyKind kPropertyKinds[] = {
    {"Position", FrameKind::Point},
    {"Scale", FrameKind::Scale},
    {"RotationSkew", FrameKind::Scale},
    {"AnchorPoint", FrameKind::Scale},
    {"CColor", FrameKind::Color},
    {"FileData", FrameKind::Texture},
    {"FrameEvent", FrameKind::Event},
    {"Alpha", FrameKind::Int},
    {"ZOrder", FrameKind::Int},
    {"VisibleForFrame", FrameKind::Bool},
    {"ActionValue", FrameKind::InnerAction},
    {"BlendFunc", FrameKind::Blend},
};

const FrameKind* frameKindOf(const std::string& property)
{
    // The result points into the constant table and stays valid. Null means that the property
    // writes no frames, which callers must test before they use it.
    for (const PropertyKind& entry : kPropertyKinds)
        if (property == entry.property)
            return &entry.kind;
    return nullptr;
}

} // namespace

LayoutXmlSerializer* LayoutXmlSerializer::getInstance()
{
    static LayoutXmlSerializer* instance = nullptr;
    // If the allocation fails the pointer stays null, the caller gets null, and the next call
    // tries again.
    if (!instance)
        instance = new (std::nothrow) LayoutXmlSerializer();
    return instance;
}

LayoutXmlSerializer::LayoutXmlSerializer()
{
    // Readers register themselves at load; these entries only matter when a
    // reader's own registration has not run.
    ObjectFactory::getInstance()->registerType(ObjectFactory::TypeEntry("NodeReader", &NodeReader::createInstance));
    // A tab's content panel is converted as a node tree of its own.
    TabItemReader::setNodeTreeBuilder([this](const tinyxml2::XMLElement* element, const std::string& ctype) {
        // The callback holds this object's address, so the serializer must outlive its use by the
        // tab reader. It also writes into the current builder and therefore works only during a
        // conversion.
        return buildNodeTree(element, ctype);
    });
}

// Turns an old class name into the one its reader is registered under, and returns other names
// unchanged. buildTree uses the result for the reader lookup alone: for "Panel" it asks for
// "LayoutReader" but still writes "Panel" into the tree.
std::string LayoutXmlSerializer::mapWidgetClassName(const std::string& className)
{
    static const std::pair<const char*, const char*> kOldNames[] = {
        {"Panel", "Layout"}, {"TextArea", "Text"},        {"TextButton", "Button"},
        {"Label", "Text"},   {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"},
    };
    for (const auto& [oldName, newName] : kOldNames)
        if (className == oldName)
            return newName;
    return className;
}

// Gives 0 for a plain file and 1 for a frame from a sheet; buildTextureResource lists the sheet
// for type 1. A null or unknown text counts as 1.
int LayoutXmlSerializer::resourceTypeOf(const char* text) const
{
    const std::string type = text ? text : "";
    if (type == "Normal" || type == "Default")
        return 0;
    // In simulator mode a marked sub-image is treated as a file of its own, so no sheet is listed
    // for it.
    if (type == "MarkedSubImage")
        return _simulatorMode ? 0 : 1;
    return 1;
}

void LayoutXmlSerializer::addTexture(const std::string& plistFile)
{
    // The string is written into the current builder and the list keeps its offset, which has no
    // meaning in another buffer. Without a builder the call does nothing. Repeated names are not
    // merged.
    if (_builder)
        _textureList.push_back(_builder->CreateString(plistFile));
}

void LayoutXmlSerializer::releaseBuilder()
{
    // Frees the buffer, so a builder pointer returned by an earlier conversion must no longer be
    // used.
    _builder.reset();
}

fb::FlatBufferBuilder* LayoutXmlSerializer::serializeXmlFile(const std::string& fileName, Road road)
{
    FileUtils* files = FileUtils::getInstance();
    return serializeXmlContent(files->getStringFromFile(files->fullPathForFilename(fileName)), road);
}

fb::FlatBufferBuilder* LayoutXmlSerializer::serializeXmlContent(const std::string& text, Road road)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(text.c_str());
    const XMLElement* root = document.RootElement();
    const XMLElement* element = root ? root->FirstChildElement() : nullptr;
    // The walk goes down whenever an element has children and sideways otherwise; it does not
    // climb back up. It notes the Version of a PropertyGroup on the way and stops at a Content
    // element without attributes. A Content that has attributes is entered like other elements.
    while (element) {
        if (xml::named(element, "PropertyGroup") && element->Attribute("Version"))
            _layoutVersion = element->Attribute("Version");
        if (xml::named(element, "Content") && !element->FirstAttribute())
            break;
        element = element->FirstChildElement() ? element->FirstChildElement() : element->NextSiblingElement();
    }
    if (!element)
        return _builder.get();

    _road = road;
    // Replacing the builder destroys the one before it, so the result of an earlier conversion has
    // to be used or copied before this call. The 1024 bytes are a starting size; the buffer grows
    // when needed.
    _builder = std::make_unique<fb::FlatBufferBuilder>(1024);
    // The widget readers add their sheets to this layout's list and read
    // resource types by its mode while it converts.
    struct ConversionScope {
        ConversionScope(bool simulator, std::vector<fb::Offset<fb::String>>* textures)
        {
            WidgetReader::setConversionContext(simulator, textures);
        }
        // The destructor clears the context on each way out of the function, so the readers do not
        // keep a pointer to this list after the conversion.
        ~ConversionScope() { WidgetReader::setConversionContext(false, nullptr); }
    } conversion(_simulatorMode, &_textureList);
    fb::FlatBufferBuilder& b = *_builder;
    fb::Offset<csb::NodeTree> nodeTree;
    fb::Offset<csb::ActionTable> action;
    std::vector<fb::Offset<csb::AnimationRangeTable>> animations;
    // The parts may come in any order, since each one yields an offset that is used after the
    // loop. A part that is missing leaves a null offset or an empty list.
    for (const XMLElement* part = element->FirstChildElement(); part; part = part->NextSiblingElement()) {
        if (xml::named(part, "Animation")) {
            action = buildNodeAction(part);
        } else if (xml::named(part, "ObjectData")) {
            std::string ctype = part->Attribute("ctype") ? part->Attribute("ctype") : "NodeObjectData";
            // These two root types are converted as plain nodes: the ctype becomes
            // "NodeObjectData", which leads to the class "Node" and its reader.
            if (ctype == "GameNodeObjectData" || ctype == "GameLayerObjectData")
                ctype = "NodeObjectData";
            // The road changes only how project nodes are written further down; resource types
            // follow _simulatorMode instead.
            nodeTree = buildTree(part, ctype, road == Road::Simulator, 0);
        } else if (xml::named(part, "AnimationList")) {
            for (const XMLElement* info = part->FirstChildElement(); info; info = info->NextSiblingElement())
                animations.push_back(buildAnimationInfo(info));
        }
    }
    // The texture vector can be written only now, because converting the parts adds to its list.
    // All vectors must be complete before the root table is begun.
    auto version = b.CreateString(_layoutVersion);
    auto textures = b.CreateVector(_textureList);
    auto texturePngs = b.CreateVector(_texturePngList);
    auto animationList = b.CreateVector(animations);
    b.Finish(csb::CreateCsbRoot(b, version, textures, texturePngs, nodeTree, action, animationList));
    // The offsets belong to the buffer just finished and would point to wrong places in the next
    // one.
    _textureList.clear();
    _texturePngList.clear();
    return _builder.get();
}

fb::Offset<csb::NodeTree> LayoutXmlSerializer::buildNodeTree(const XMLElement* objectData, const std::string& ctype)
{
    // Expects a builder in place, as it is when the tab reader calls back during a conversion.
    return buildTree(objectData, ctype, false, 0);
}

fb::Offset<csb::NodeTree> LayoutXmlSerializer::buildNodeTreeForSimulator(const XMLElement* objectData,
                                                                         const std::string& ctype)
{
    return buildTree(objectData, ctype, true, 0);
}

// Writes one object and everything below it, and returns its offset. The options come first, then
// the children by recursion, and the node's own table last, because it can refer only to what is
// already in the buffer.
fb::Offset<csb::NodeTree> LayoutXmlSerializer::buildTree(const XMLElement* objectData, const std::string& ctype,
                                                         bool simulator, int depth)
{
    fb::FlatBufferBuilder& b = *_builder;
    const std::string className = classNameOf(ctype);
    fb::Offset<fb::Table> options;
    if (className == "ProjectNode" && simulator) {
        options = buildProjectNodeOptionsForSimulator(objectData);
    } else if (className == "ProjectNode") {
        options = ProjectNodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, &b);
    } else if (className == "SimpleAudio") {
        options = ComAudioReader::getInstance()->createOptionsWithFlatBuffers(objectData, &b);
    } else {
        Ref* object = ObjectFactory::getInstance()->createObject(mapWidgetClassName(className) + "Reader");
        // If no reader fits, the options stay null, but the node is still written with its class
        // name and children.
        if (auto* reader = dynamic_cast<NodeReaderProtocol*>(object))
            options = reader->createOptionsWithFlatBuffers(objectData, &b);
    }
    fb::Offset<csb::Options> wrapper;
    // The readers return a generic table offset; it is given the type the schema expects here,
    // with the position unchanged. Without options the wrapper stays null and the field is left
    // out.
    if (!options.IsNull())
        wrapper = csb::CreateOptions(b, fb::Offset<csb::OptionData>(options.o));

    std::vector<fb::Offset<csb::NodeTree>> children;
    if (const XMLElement* list = objectData->FirstChildElement("Children")) {
        // The object at the limit is still written, only without its children. With a limit of 3,
        // depths 0, 1 and 2 are written, and at depth 2 the test 3 >= 3 leaves out the rest.
        if (depth + 1 >= kMaxObjectDepth) {
            log("Layout objects nested deeper than %d are left out", kMaxObjectDepth);
        } else {
            for (const XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
                // A child without a ctype is converted as a plain node.
                const char* childType = child->Attribute("ctype");
                children.push_back(buildTree(child, childType ? childType : "NodeObjectData", simulator, depth + 1));
            }
        }
    }
    const char* custom = objectData->Attribute("CustomClassName");
    auto classOffset = b.CreateString(className);
    auto childrenOffset = b.CreateVector(children);
    auto customOffset = b.CreateString(custom ? custom : "");
    return csb::CreateNodeTree(b, classOffset, childrenOffset, wrapper, customOffset);
}

fb::Offset<fb::Table> LayoutXmlSerializer::buildProjectNodeOptionsForSimulator(const XMLElement* objectData)
{
    fb::FlatBufferBuilder& b = *_builder;
    // On the simulator road the nested file's path is stored as the XML gives it. The node options
    // have to be finished first, since the project node's table refers to them.
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, &b);
    const float speed = xml::floatOr(objectData, "InnerActionSpeed", 1.0f);
    std::string fileName;
    // If several FileData elements have a Path, the last one counts; if none has, the name stays
    // empty.
    for (const XMLElement* child = objectData->FirstChildElement("FileData"); child;
         child = child->NextSiblingElement("FileData"))
        if (const char* path = child->Attribute("Path"))
            fileName = path;
    // The string is created while the arguments are evaluated, before the table itself is begun,
    // so nothing is nested.
    auto table = csb::CreateProjectNodeOptions(b, fb::Offset<csb::WidgetOptions>(nodeOptions.o),
                                               b.CreateString(fileName), speed);
    return fb::Offset<fb::Table>(table.o);
}

fb::Offset<csb::ActionTable> LayoutXmlSerializer::buildNodeAction(const XMLElement* animation)
{
    fb::FlatBufferBuilder& b = *_builder;
    std::vector<fb::Offset<csb::TimelineTable>> timelines;
    // Each child element is taken as a timeline, whatever its tag name.
    for (const XMLElement* timeline = animation->FirstChildElement(); timeline;
         timeline = timeline->NextSiblingElement())
        timelines.push_back(buildTimeline(timeline));
    const char* name = animation->Attribute("ActivedAnimationName");
    auto timelinesOffset = b.CreateVector(timelines);
    auto nameOffset = b.CreateString(name ? name : "");
    return csb::CreateActionTable(b, xml::toInt(animation->Attribute("Duration")),
                                  xml::toFloat(animation->Attribute("Speed")), timelinesOffset, nameOffset);
}

fb::Offset<csb::TimelineTable> LayoutXmlSerializer::buildTimeline(const XMLElement* timeline)
{
    fb::FlatBufferBuilder& b = *_builder;
    const char* property = timeline->Attribute("Property");
    const std::string propertyText = property ? property : "";
    std::vector<fb::Offset<csb::KeySlotTable>> frames;
    // This test also protects buildFrame, which uses the kind without checking it. A timeline with
    // an unknown property is still written, with its property and action tag but no frames.
    if (frameKindOf(propertyText))
        for (const XMLElement* frame = timeline->FirstChildElement(); frame; frame = frame->NextSiblingElement())
            frames.push_back(buildFrame(propertyText, frame));
    auto propertyOffset = b.CreateString(propertyText);
    auto framesOffset = b.CreateVector(frames);
    return csb::CreateTimelineTable(b, propertyOffset, xml::toInt(timeline->Attribute("ActionTag")), framesOffset);
}

// Writes one key frame. The slot table has one field for each frame kind, and exactly one of them
// is filled; the zeros ahead of it in the calls below are null offsets that leave the earlier
// fields out. The position of the filled field must therefore agree with the kind.
fb::Offset<csb::KeySlotTable> LayoutXmlSerializer::buildFrame(const std::string& property, const XMLElement* frame)
{
    fb::FlatBufferBuilder& b = *_builder;
    const int index = frameIndexOf(frame);
    const bool tween = trueUnlessSaidOtherwise(frame, "Tween");
    // Valid only for a property in the table; buildTimeline makes sure of that before it calls.
    const FrameKind kind = *frameKindOf(property);
    // Blend frames carry no easing; every other kind takes its first child
    // element as easing data, whatever that element is.
    const auto easing =
        kind == FrameKind::Blend ? fb::Offset<csb::EasingTable>() : buildEasingData(frame->FirstChildElement());
    switch (kind) {
    case FrameKind::Point: {
        const csb::Position position(xml::floatOr(frame, "X", 0), xml::floatOr(frame, "Y", 0));
        return csb::CreateKeySlotTable(b, csb::CreatePointKeyTable(b, index, tween, &position, easing));
    }
    case FrameKind::Scale: {
        const csb::Scale value(xml::floatOr(frame, "X", 0), xml::floatOr(frame, "Y", 0));
        return csb::CreateKeySlotTable(b, 0, csb::CreatePairKeyTable(b, index, tween, &value, easing));
    }
    case FrameKind::Color: {
        std::uint8_t rgb[3] = {0, 0, 0};
        for (const XMLElement* child = frame->FirstChildElement(); child; child = child->NextSiblingElement()) {
            // Each child can replace the channels it names, and a missing one keeps the value so
            // far. After R 10, G 20, B 30, a later child without these attributes, such as easing
            // data, leaves the colour as it is.
            rgb[0] = xml::byteOr(child, "R", rgb[0]);
            rgb[1] = xml::byteOr(child, "G", rgb[1]);
            rgb[2] = xml::byteOr(child, "B", rgb[2]);
        }
        const csb::Color color(255, rgb[0], rgb[1], rgb[2]);
        return csb::CreateKeySlotTable(b, 0, 0, csb::CreateColorKeyTable(b, index, tween, &color, easing));
    }
    case FrameKind::Texture: {
        // The resource must be complete before the frame's table is begun, as must the strings in
        // the cases below.
        auto resource = buildTextureResource(frame);
        return csb::CreateKeySlotTable(b, 0, 0, 0, csb::CreateTextureKeyTable(b, index, tween, resource, easing));
    }
    case FrameKind::Event: {
        const char* value = frame->Attribute("Value");
        auto text = b.CreateString(value ? value : "");
        return csb::CreateKeySlotTable(b, 0, 0, 0, 0, csb::CreateTextKeyTable(b, index, tween, text, easing));
    }
    case FrameKind::Int:
        return csb::CreateKeySlotTable(
            b, 0, 0, 0, 0, 0, csb::CreateIntKeyTable(b, index, tween, xml::toInt(frame->Attribute("Value")), easing));
    case FrameKind::Bool:
        // A frame without a Value counts as true; another text than "True" makes it false.
        return csb::CreateKeySlotTable(
            b, 0, 0, 0, 0, 0, 0,
            csb::CreateBoolKeyTable(b, index, tween, trueUnlessSaidOtherwise(frame, "Value"), easing));
    case FrameKind::InnerAction: {
        // An absent or unknown type text keeps 0, the same as LoopAction.
        int type = 0;
        const std::string typeText = frame->Attribute("InnerActionType") ? frame->Attribute("InnerActionType") : "";
        if (typeText == "LoopAction")
            type = 0;
        else if (typeText == "NoLoopAction")
            type = 1;
        else if (typeText == "SingleFrame")
            type = 2;
        const char* name = frame->Attribute("CurrentAniamtionName");
        auto nameOffset = b.CreateString(name ? name : "");
        return csb::CreateKeySlotTable(b, 0, 0, 0, 0, 0, 0, 0,
                                       csb::CreateInnerActionKeyTable(b, index, tween, type, nameOffset,
                                                                      xml::toInt(frame->Attribute("SingleFrameIndex")),
                                                                      easing));
    }
    case FrameKind::Blend: {
        // The two factors fall back separately: a frame that gives only Dst still gets 1 as its
        // source, and one that gives only Src gets 771 as its destination.
        const csb::BlendFunc blend(frame->Attribute("Src") ? xml::toInt(frame->Attribute("Src")) : 1,
                                   frame->Attribute("Dst") ? xml::toInt(frame->Attribute("Dst")) : 771);
        return csb::CreateKeySlotTable(b, 0, 0, 0, 0, 0, 0, 0, 0, csb::CreateBlendKeyTable(b, index, tween, &blend));
    }
    }
    // Each FrameKind returns from its case above, so this empty slot would be reached only by a
    // kind added without a case.
    return csb::CreateKeySlotTable(b);
}

fb::Offset<csb::ResourceData> LayoutXmlSerializer::buildTextureResource(const XMLElement* frame)
{
    // The values are gathered over all child elements, and a later one overrides an earlier one.
    // Without a Type the resource stays type 0 and no sheet is listed.
    std::string path, plist;
    int type = 0;
    for (const XMLElement* child = frame->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (const char* text = child->Attribute("Path"))
            path = text;
        if (const char* text = child->Attribute("Plist"))
            plist = text;
        if (child->Attribute("Type"))
            type = resourceTypeOf(child->Attribute("Type"));
        if (type == 1)
            addTexture(plist);
    }
    fb::FlatBufferBuilder& b = *_builder;
    auto pathOffset = b.CreateString(path);
    auto plistOffset = b.CreateString(plist);
    return csb::CreateResourceData(b, pathOffset, plistOffset, type);
}

fb::Offset<csb::EasingTable> LayoutXmlSerializer::buildEasingData(const XMLElement* easing)
{
    // A frame without a child element gets a null offset, so its easing field is left out.
    if (!easing)
        return 0;
    fb::FlatBufferBuilder& b = *_builder;
    // A missing Type is written as -1, which keeps it apart from a Type of 0.
    const int type = easing->Attribute("Type") ? xml::toInt(easing->Attribute("Type")) : -1;
    std::vector<csb::Position> points;
    // The points are the children of the first child element. Without that element the vector is
    // written empty, and a missing coordinate counts as 0.
    if (const XMLElement* list = easing->FirstChildElement())
        for (const XMLElement* point = list->FirstChildElement(); point; point = point->NextSiblingElement())
            points.emplace_back(xml::floatOr(point, "X", 0), xml::floatOr(point, "Y", 0));
    auto pointsOffset = b.CreateVectorOfStructs(points);
    return csb::CreateEasingTable(b, type, pointsOffset);
}

fb::Offset<csb::AnimationRangeTable> LayoutXmlSerializer::buildAnimationInfo(const XMLElement* info)
{
    fb::FlatBufferBuilder& b = *_builder;
    const char* name = info->Attribute("Name");
    // The name has to be written before its table is begun; a range without a name gets an empty
    // one.
    auto nameOffset = b.CreateString(name ? name : "");
    return csb::CreateAnimationRangeTable(b, nameOffset, xml::toInt(info->Attribute("StartIndex")),
                                          xml::toInt(info->Attribute("EndIndex")));
}

} // namespace ge::studio
