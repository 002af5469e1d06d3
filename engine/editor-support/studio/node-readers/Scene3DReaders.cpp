// The root of a studio 3D scene (its sky box and custom data) and the
// cameras placed in it, which fall back to the root's sky box.
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Camera.h"

#include <tinyxml2.h>

#include <array>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;

const ObjectFactory::TypeEntry registrations[] = {
    {"GameNode3DReader", &GameNode3DReader::createInstance},
    {"UserCameraReader", &UserCameraReader::createInstance},
};

// Retained, so a camera never takes a brush that has gone.
CameraBackgroundSkyBoxBrush* sharedBrush = nullptr;

void setSharedBrush(CameraBackgroundSkyBoxBrush* brush)
{
    if (brush)
        brush->retain();
    if (sharedBrush)
        sharedBrush->release();
    sharedBrush = brush;
}

// Faces in the order they are stored and used.
constexpr const char* kFaceElements[6] = {"LeftImage", "RightImage",   "UpImage",
                                          "DownImage", "ForwardImage", "BackImage"};

using Faces = std::array<fb::Offset<csb::ResourceData>, 6>;

Faces writeFaces(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder& b)
{
    Faces faces;
    for (int i = 0; i < 6; ++i)
        faces[i] = writeResource(b, readResourceChild(objectData, kFaceElements[i], ResourceTypeRule::Serializer));
    return faces;
}

// Sky enabled needs "SkyBoxEnabled" and a "SkyBoxValid" that is not False.
bool skyBoxEnabled(const tinyxml2::XMLElement* objectData)
{
    const char* valid = objectData->Attribute("SkyBoxValid");
    return xml::isTrue(objectData->Attribute("SkyBoxEnabled")) && (!valid || xml::isTrue(valid));
}

// A brush of the six faces when all exist; null otherwise.
CameraBackgroundSkyBoxBrush* brushOf(const std::array<const csb::ResourceData*, 6>& faces)
{
    std::array<std::string, 6> paths;
    for (int i = 0; i < 6; ++i) {
        paths[i] = pathOf(faces[i]);
        if (!isUsableFile(paths[i]))
            return nullptr;
    }
    return CameraBackgroundSkyBoxBrush::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
}

} // namespace

CameraBackgroundSkyBoxBrush* GameNode3DReader::getSharedSkyBoxBrush()
{
    return sharedBrush;
}

fb::Offset<fb::Table> GameNode3DReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                     fb::FlatBufferBuilder* builder)
{
    fb::FlatBufferBuilder& b = *builder;
    const char* mask = objectData->Attribute("skyBoxMask");
    const Faces faces = writeFaces(objectData, b);
    auto text = [&](const char* name) {
        const char* value = objectData->Attribute(name);
        return b.CreateString(value ? value : "");
    };
    auto name = text("Name");
    auto frameEvent = text("FrameEvent");
    auto custom = text("UserData");
    return fb::Offset<fb::Table>(csb::CreateGameNode3DOptions(b, name, mask ? xml::toInt(mask) : 1,
                                                              skyBoxEnabled(objectData), faces[0], faces[1], faces[2],
                                                              faces[3], faces[4], faces[5], frameEvent, custom,
                                                              xml::isTrue(objectData->Attribute("UseDefaultLight")))
                                     .o);
}

void GameNode3DReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    const auto* options = reinterpret_cast<const csb::GameNode3DOptions*>(table);
    if (!node || !options)
        return;
    node->setName(options->name() ? options->name()->str() : std::string());
    setSharedBrush(nullptr);
    if (options->skyBoxEnabled())
        setSharedBrush(brushOf({options->leftFileData(), options->rightFileData(), options->upFileData(),
                                options->downFileData(), options->forwardFileData(), options->backFileData()}));
    if (ComExtensionData* extension = ComExtensionData::create()) {
        extension->setCustomProperty(options->customProperty() ? options->customProperty()->str() : std::string());
        if (node->getComponent(ComExtensionData::ComponentName))
            node->removeComponent(ComExtensionData::ComponentName);
        node->addComponent(extension);
    }
}

Node* GameNode3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    if (!verifiedOptions<csb::GameNode3DOptions>(table))
        return nullptr;
    Node* node = Node::create();
    setPropsWithFlatBuffers(node, table);
    return node;
}

fb::Offset<fb::Table> UserCameraReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                     fb::FlatBufferBuilder* builder)
{
    fb::FlatBufferBuilder& b = *builder;
    auto node3D = fb::Offset<csb::Node3DOptions>(
        Node3DReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder).o);
    float fov = 60, nearClip = 1, farClip = 1000;
    int flag = 0;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        if (xml::named(a, "Fov")) {
            fov = xml::toFloat(a->Value());
        } else if (xml::named(a, "UserCameraFlagMode") && flag == 0) {
            static const std::pair<const char*, int> kModes[] = {
                {"DEFAULT", 1}, {"USER1", 2}, {"USER2", 4}, {"USER3", 8}, {"USER4", 16}};
            for (const auto& [mode, value] : kModes)
                if (std::string(a->Value()) == mode)
                    flag = value;
        } else if (xml::named(a, "CameraFlagData")) {
            if (const int value = xml::toInt(a->Value()))
                flag = value;
        }
    }
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement("ClipPlane"); e;
         e = e->NextSiblingElement("ClipPlane")) {
        nearClip = xml::floatOr(e, "X", 0);
        farClip = xml::floatOr(e, "Y", 0);
    }
    const Faces faces = writeFaces(objectData, b);
    return fb::Offset<fb::Table>(csb::CreateUserCameraOptions(b, node3D, fov, nearClip, farClip, flag,
                                                              skyBoxEnabled(objectData), faces[0], faces[1], faces[2],
                                                              faces[3], faces[4], faces[5])
                                     .o);
}

void UserCameraReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    const auto* options = reinterpret_cast<const csb::UserCameraOptions*>(table);
    auto* camera = dynamic_cast<Camera*>(node);
    if (!camera || !options)
        return;
    camera->setCameraFlag(static_cast<unsigned short>(options->cameraFlag()));
    Node3DReader::getInstance()->setPropsWithFlatBuffers(camera,
                                                         reinterpret_cast<const fb::Table*>(options->node3DOptions()));
    CameraBackgroundSkyBoxBrush* own = nullptr;
    if (options->skyBoxEnabled())
        own = brushOf({options->leftFileData(), options->rightFileData(), options->upFileData(),
                       options->downFileData(), options->forwardFileData(), options->backFileData()});
    if (own)
        camera->setBackgroundBrush(own);
    else if (sharedBrush)
        camera->setBackgroundBrush(sharedBrush);
}

Node* UserCameraReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::UserCameraOptions>(table);
    if (!options)
        return nullptr;
    const Size window = Director::getInstance()->getWinSize();
    const float aspect = window.height > 0 ? window.width / window.height : 1.0f;
    Camera* camera = Camera::createPerspective(options->fov(), aspect, options->nearClip(), options->farClip());
    setPropsWithFlatBuffers(camera, table);
    return camera;
}

} // namespace ge::studio
