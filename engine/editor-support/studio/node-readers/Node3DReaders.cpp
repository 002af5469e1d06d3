#include "engine/editor-support/studio/node-readers/Node3DReaders.h"

#include "engine/3d/Animate3D.h"
#include "engine/3d/Animation3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/actions/ActionInterval.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/scene/Light.h"

#include <tinyxml2.h>

#include <cstring>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;

const ObjectFactory::TypeEntry registrations[] = {
    {"Node3DReader", &Node3DReader::createInstance},
    {"Sprite3DReader", &Sprite3DReader::createInstance},
    {"Light3DReader", &Light3DReader::createInstance},
    {"Particle3DReader", &Particle3DReader::createInstance},
};

template <class T>
const T* as(const fb::Table* table)
{
    return reinterpret_cast<const T*>(table);
}

template <class T>
fb::Offset<fb::Table> untyped(fb::Offset<T> offset)
{
    return fb::Offset<fb::Table>(offset.o);
}

// The common node table of a 3D entry: only what a 3D node uses, the rest
// fixed.
fb::Offset<csb::WidgetOptions> write3DNodeOptions(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder& b)
{
    std::string name, customProperty, frameEvent;
    int actionTag = 0, tag = 0;
    bool visible = true;
    std::uint8_t alpha = 255;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        if (xml::named(a, "Name"))
            name = a->Value();
        else if (xml::named(a, "ActionTag"))
            actionTag = xml::toInt(a->Value());
        else if (xml::named(a, "VisibleForFrame"))
            visible = xml::isTrue(a->Value());
        else if (xml::named(a, "Alpha"))
            alpha = xml::toByte(a->Value());
        else if (xml::named(a, "Tag"))
            tag = xml::toInt(a->Value());
        else if (xml::named(a, "UserData"))
            customProperty = a->Value();
        else if (xml::named(a, "FrameEvent"))
            frameEvent = a->Value();
    }
    csb::Position position(0, 0);
    csb::Scale scale(1, 1);
    csb::Color color(255, 255, 255, 255);
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (xml::named(e, "Position3D"))
            position = csb::Position(xml::floatOr(e, "X", 0), xml::floatOr(e, "Y", 0));
        else if (xml::named(e, "Scale3D"))
            scale = csb::Scale(xml::floatOr(e, "X", 1), xml::floatOr(e, "Y", 1));
        else if (xml::named(e, "CColor"))
            color = csb::Color(xml::byteOr(e, "A", 255), xml::byteOr(e, "R", 255), xml::byteOr(e, "G", 255),
                               xml::byteOr(e, "B", 255));
    }
    const csb::RotationSkew skew(0, 0);
    const csb::AnchorPoint anchor(0, 0);
    const csb::FlatSize size(0, 0);
    auto layout = csb::CreateLayoutComponentTable(b, false, false, 0, 0, false, false, 0, 0, false, false,
                                                  b.CreateString(""), b.CreateString(""));
    return csb::CreateWidgetOptions(b, b.CreateString(name), actionTag, &skew, 0, visible, alpha, tag, &position,
                                    &scale, &anchor, &color, &size, false, false, false, false,
                                    b.CreateString(frameEvent), b.CreateString(customProperty), 0, 0, layout);
}

csb::Vector3 readVector3(const tinyxml2::XMLElement* objectData, const char* name)
{
    csb::Vector3 value(0, 0, 0);
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement(name); e; e = e->NextSiblingElement(name))
        value = csb::Vector3(xml::floatOr(e, "X", 0), xml::floatOr(e, "Y", 0), xml::floatOr(e, "Z", 0));
    return value;
}

// "LIGHT0" to "LIGHT12" as one-bit masks; keep for any other text.
int lightFlagOf(const char* text, int keep)
{
    for (int bit = 0; bit <= 12; ++bit)
        if (std::strcmp(text, ("LIGHT" + std::to_string(bit)).c_str()) == 0)
            return 1 << bit;
    return keep;
}

fb::Offset<csb::Node3DOptions> node3DOptionsOf(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* b)
{
    return fb::Offset<csb::Node3DOptions>(Node3DReader::getInstance()->createOptionsWithFlatBuffers(objectData, b).o);
}

void apply3DOptions(Node* node, const csb::Node3DOptions* options)
{
    Node3DReader::getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const fb::Table*>(options));
}

} // namespace

// --- Node3DReader

fb::Offset<fb::Table> Node3DReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                 fb::FlatBufferBuilder* builder)
{
    auto nodeOptions = write3DNodeOptions(objectData, *builder);
    const int cameraFlag = xml::toInt(objectData->Attribute("CameraFlagMode"));
    const csb::Vector3 position = readVector3(objectData, "Position3D");
    const csb::Vector3 rotation = readVector3(objectData, "Rotation3D");
    const csb::Vector3 scale = readVector3(objectData, "Scale3D");
    return untyped(csb::CreateNode3DOptions(*builder, nodeOptions, &position, &rotation, &scale, cameraFlag));
}

void Node3DReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    const auto* options = as<csb::Node3DOptions>(table);
    if (!node || !options)
        return;
    if (const csb::Vector3* position = options->position3D())
        node->setPosition3D(Vec3(position->x(), position->y(), position->z()));
    if (const csb::Vector3* rotation = options->rotation3D())
        node->setRotation3D(Vec3(rotation->x(), rotation->y(), rotation->z()));
    if (const csb::Vector3* scale = options->scale3D()) {
        node->setScaleX(scale->x());
        node->setScaleY(scale->y());
        node->setScaleZ(scale->z());
    }
    node->setCameraMask(static_cast<unsigned short>(options->cameraFlagMode()), true);
    applyNodeOptions(node, options->nodeOptions());
}

Node* Node3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    if (!verifiedOptions<csb::Node3DOptions>(table))
        return nullptr;
    Node* node = Node::create();
    setPropsWithFlatBuffers(node, table);
    return node;
}

// --- Sprite3DReader

fb::Offset<fb::Table> Sprite3DReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                   fb::FlatBufferBuilder* builder)
{
    auto node3D = node3DOptionsOf(objectData, builder);
    ResourceRef file = readResourceChild(objectData, "FileData", ResourceTypeRule::Model);
    file.plist.clear();
    int lightFlag = 0;
    if (const char* text = objectData->Attribute("LightFlag"))
        lightFlag = lightFlagOf(text, lightFlag);
    auto fileData = writeResource(*builder, file);
    return untyped(csb::CreateSprite3DOptions(*builder, node3D, fileData,
                                              xml::isTrue(objectData->Attribute("RunAction3D")),
                                              xml::isTrue(objectData->Attribute("IsFlipped")), lightFlag));
}

void Sprite3DReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    const auto* options = as<csb::Sprite3DOptions>(table);
    auto* sprite = dynamic_cast<Sprite3D*>(node);
    if (!sprite || !options)
        return;
    const std::string path = pathOf(options->fileData());
    if (options->runAction3D() && isUsableFile(path)) {
        if (Animation3D* animation = Animation3D::create(path, ""))
            if (Animate3D* animate = Animate3D::create(animation))
                sprite->runAction(RepeatForever::create(animate));
    }
    const csb::Node3DOptions* node3D = options->node3DOptions();
    const csb::WidgetOptions* common = node3D ? node3D->nodeOptions() : nullptr;
    if (const csb::Color* color = common ? common->color() : nullptr) {
        if (color->a() != 255)
            sprite->setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite->setColor(Color3B(color->r(), color->g(), color->b()));
    }
    if (options->isFlipped()) {
        sprite->setCullFaceEnabled(true);
        sprite->setCullFace(0x0404); // the front face
    }
    sprite->setLightMask(options->lightFlag() < 1 ? 1u : static_cast<unsigned int>(options->lightFlag()));
    apply3DOptions(sprite, node3D);
}

Node* Sprite3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::Sprite3DOptions>(table);
    if (!options)
        return nullptr;
    Sprite3D* sprite = Sprite3D::create();
    const std::string path = pathOf(options->fileData());
    if (sprite && isUsableFile(path))
        sprite->initWithFile(path);
    setPropsWithFlatBuffers(sprite, table);
    return sprite;
}

// --- Particle3DReader

fb::Offset<fb::Table> Particle3DReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                     fb::FlatBufferBuilder* builder)
{
    auto node3D = node3DOptionsOf(objectData, builder);
    ResourceRef file = readResourceChild(objectData, "FileData", ResourceTypeRule::Model);
    file.plist.clear();
    auto fileData = writeResource(*builder, file);
    return untyped(csb::CreateParticle3DOptions(*builder, node3D, fileData));
}

void Particle3DReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    if (const auto* options = as<csb::Particle3DOptions>(table))
        apply3DOptions(node, options->node3DOptions());
}

Node* Particle3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::Particle3DOptions>(table);
    if (!options)
        return nullptr;
    PUParticleSystem3D* system = PUParticleSystem3D::create();
    if (!system)
        return nullptr;
    const std::string path = pathOf(options->fileData());
    // A script that is missing or does not load leaves an empty system.
    if (isUsableFile(path))
        system->initWithFilePath(path);
    setPropsWithFlatBuffers(system, table);
    system->startParticleSystem();
    return system;
}

// --- Light3DReader

fb::Offset<fb::Table> Light3DReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                  fb::FlatBufferBuilder* builder)
{
    auto node3D = node3DOptionsOf(objectData, builder);
    int type = 0, flag = 0;
    if (const char* text = objectData->Attribute("Type")) {
        static const char* const kTypes[] = {"DIRECTIONAL", "POINT", "SPOT", "AMBIENT"};
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(text, kTypes[i]) == 0)
                type = i;
    }
    if (const char* text = objectData->Attribute("Flag"))
        flag = lightFlagOf(text, flag);
    const char* enable = objectData->Attribute("Enable");
    return untyped(csb::CreateLight3DOptions(
        *builder, node3D, !enable || xml::isTrue(enable), type, flag, xml::floatOr(objectData, "Intensity", 1),
        xml::floatOr(objectData, "Range", 5), xml::floatOr(objectData, "OuterAngle", 30)));
}

void Light3DReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    if (table)
        apply3DOptions(node, as<csb::Light3DOptions>(table)->node3DOptions());
}

Node* Light3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::Light3DOptions>(table);
    if (!options)
        return nullptr;
    Node* holder = Node::create();
    const Color3B white(255, 255, 255);
    const Vec3 forward(0, 0, 1), origin(0, 0, 0);
    BaseLight* light = nullptr;
    switch (options->type()) {
    case 0: light = DirectionLight::create(forward, white); break;
    case 1: light = PointLight::create(origin, white, options->range()); break;
    case 2:
        light = SpotLight::create(forward, origin, white, 0.0f, options->outerAngle() * 0.5f * 0.017453292f,
                                  options->range());
        break;
    case 3: light = AmbientLight::create(white); break;
    default: // no light kind of that number; the holder stays empty
        break;
    }
    if (light) {
        light->setIntensity(options->intensity());
        light->setEnabled(options->enable());
        light->setLightFlag(static_cast<LightFlag>(options->flag()));
        holder->addChild(light);
    }
    setPropsWithFlatBuffers(holder, table);
    return holder;
}

} // namespace ge::studio
