// The root of a studio 3D scene (its sky box and custom data) and the
// cameras placed in it, which fall back to the root's sky box.
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Camera.h"

#include <tinyxml2.h>

#include <array>
#include <string>
#include <utility>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;
using K = FieldKind;
using Value = FieldValue;
using G = csb::GameNode3DOptions;
using C = csb::UserCameraOptions;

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

// Sky enabled needs "SkyBoxEnabled" and a "SkyBoxValid" that is not False.
double skyBoxEnabled(const tinyxml2::XMLElement* objectData)
{
    const char* valid = objectData->Attribute("SkyBoxValid");
    return xml::isTrue(objectData->Attribute("SkyBoxEnabled")) && (!valid || xml::isTrue(valid));
}

// The six faces of a sky box, in the order they are stored and used, from
// the slot of the first; the brush is made from them after the rows.
template <class N, std::size_t Count>
std::vector<Field<N>> withFaces(const Field<N> (&rows)[Count], fb::voffset_t firstFace)
{
    static constexpr const char* kFaceElements[6] = {"LeftImage", "RightImage",   "UpImage",
                                                     "DownImage", "ForwardImage", "BackImage"};
    std::vector<Field<N>> fields(rows, rows + Count);
    for (int i = 0; i < 6; ++i)
        fields.push_back({nodeRow(FieldKind::Resource, kFaceElements[i])
                              .table(static_cast<fb::voffset_t>(firstFace + 2 * i))
                              .resourceRule(ResourceTypeRule::Serializer)
                              .flags(WrittenOnly),
                          nullptr});
    return fields;
}

// A brush of the six faces when all exist; null otherwise.
template <class Options>
CameraBackgroundSkyBoxBrush* brushOf(const Options& options)
{
    const std::array<const csb::ResourceData*, 6> faces = {options.leftFileData(),    options.rightFileData(),
                                                           options.upFileData(),      options.downFileData(),
                                                           options.forwardFileData(), options.backFileData()};
    std::array<std::string, 6> paths;
    for (int i = 0; i < 6; ++i) {
        paths[i] = pathOf(faces[i]);
        if (!isUsableFile(paths[i]))
            return nullptr;
    }
    return CameraBackgroundSkyBoxBrush::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
}

const Field<Node> SceneRootFields[] = {
    {nodeRow(K::String, "Name").table(G::VT_NAME), [](Node& node, const Value& v) { node.setName(v.name); }},
    {nodeRow(K::Int, "skyBoxMask").table(G::VT_SKYBOXMASK).xmlDefault(1).flags(WrittenOnly), nullptr},
    {nodeRow(K::Bool, nullptr).xmlRead(&skyBoxEnabled).table(G::VT_SKYBOXENABLED).flags(WrittenOnly), nullptr},
    {nodeRow(K::String, "FrameEvent").table(G::VT_FRAMEEVENT).flags(WrittenOnly), nullptr},
    {nodeRow(K::String, "UserData").table(G::VT_CUSTOMPROPERTY),
     [](Node& node, const Value& v) {
         if (ComExtensionData* extension = ComExtensionData::create()) {
             extension->setCustomProperty(v.name);
             if (node.getComponent(ComExtensionData::ComponentName))
                 node.removeComponent(ComExtensionData::ComponentName);
             node.addComponent(extension);
         }
     }},
    {nodeRow(K::Bool, "UseDefaultLight").table(G::VT_USEDEFAULTLIGHT).flags(WrittenOnly), nullptr},
};

void shareSkyBox(Node&, const G& options)
{
    setSharedBrush(nullptr);
    if (options.skyBoxEnabled())
        setSharedBrush(brushOf(options));
}

// The flag mode counts only while no flag is set; a flag that is not 0 wins.
double cameraFlagOf(const tinyxml2::XMLElement* objectData)
{
    int flag = 0;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        if (xml::named(a, "UserCameraFlagMode") && flag == 0) {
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
    return flag;
}

// The projection is made from the first three when the camera is.
const Field<Camera> CameraFields[] = {
    {nodeRow(K::Float, "Fov").table(C::VT_FOV).xmlDefault(60).tableDefault(60).flags(WrittenOnly), nullptr},
    {nodeRow(K::Float, "ClipPlane").xmlPart("X").table(C::VT_NEARCLIP).xmlDefault(1).tableDefault(1).flags(WrittenOnly),
     nullptr},
    {nodeRow(K::Float, "ClipPlane")
         .xmlPart("Y")
         .table(C::VT_FARCLIP)
         .xmlDefault(1000)
         .tableDefault(1000)
         .flags(WrittenOnly),
     nullptr},
    {nodeRow(K::Int, nullptr).xmlRead(&cameraFlagOf).table(C::VT_CAMERAFLAG),
     [](Camera& camera, const Value& v) { camera.setCameraFlag(static_cast<unsigned short>(v.number)); }},
    {nodeRow(K::Bool, nullptr).xmlRead(&skyBoxEnabled).table(C::VT_SKYBOXENABLED).flags(WrittenOnly), nullptr},
};

// A camera's own sky box, or else the scene root's.
void takeSkyBox(Camera& camera, const C& options)
{
    CameraBackgroundSkyBoxBrush* own = options.skyBoxEnabled() ? brushOf(options) : nullptr;
    if (own)
        camera.setBackgroundBrush(own);
    else if (sharedBrush)
        camera.setBackgroundBrush(sharedBrush);
}

} // namespace

CameraBackgroundSkyBoxBrush* GameNode3DReader::getSharedSkyBoxBrush()
{
    return sharedBrush;
}

GameNode3DReader::GameNode3DReader() : FieldNodeReader(withFaces(SceneRootFields, G::VT_LEFTFILEDATA), {}, &shareSkyBox)
{}

UserCameraReader::UserCameraReader()
    : FieldNodeReader(withFaces(CameraFields, C::VT_LEFTFILEDATA), node3DOptionsAt(C::VT_NODE3DOPTIONS), &takeSkyBox)
{}

Node* UserCameraReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<C>(table);
    if (!options)
        return nullptr;
    const Size window = Director::getInstance()->getWinSize();
    const float aspect = window.height > 0 ? window.width / window.height : 1.0f;
    Camera* camera = Camera::createPerspective(options->fov(), aspect, options->nearClip(), options->farClip());
    setPropsWithFlatBuffers(camera, table);
    return camera;
}

} // namespace ge::studio
