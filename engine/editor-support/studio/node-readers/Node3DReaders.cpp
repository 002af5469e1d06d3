/*
 * Reads plain 3D nodes, models, particle systems and lights from studio entries. Each reader
 * writes its XML through a field table, nesting a 3D node part, which in turn nests a reduced
 * common part. On creation the model, script or light is made first from the checked table, and
 * setPropsWithFlatBuffers then applies the kind's rows, its last step if it has one, and the
 * nested parts. Rows with a null setter are only written; the create methods or the last step read
 * those values from the table.
 */
#include "engine/editor-support/studio/node-readers/Node3DReaders.h"

#include "engine/3d/Animate3D.h"
#include "engine/3d/Animation3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/actions/ActionInterval.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/scene/Light.h"

#include <cstring>
#include <string>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;
using K = FieldKind;
using Value = FieldValue;
using W = csb::WidgetOptions;
using N3 = csb::Node3DOptions;
using S3 = csb::Sprite3DOptions;
using L3 = csb::Light3DOptions;

// Built during static initialisation, so the class names can be looked up without any call into
// this code.
const ObjectFactory::TypeEntry registrations[] = {
    {"Node3DReader", &Node3DReader::createInstance},
    {"Sprite3DReader", &Sprite3DReader::createInstance},
    {"Light3DReader", &Light3DReader::createInstance},
    {"Particle3DReader", &Particle3DReader::createInstance},
};

Vec3 vectorOf(const Value& v)
{
    return Vec3(v.part(0), v.part(1), v.part(2));
}

// The XML is ignored: a 3D entry gets the same layout component whatever its attributes say. Both
// strings are arguments, so they are finished before the table is begun, as FlatBuffers requires.
fb::uoffset_t writeFixedLayout(const tinyxml2::XMLElement*, fb::FlatBufferBuilder* builder)
{
    fb::FlatBufferBuilder& b = *builder;
    return csb::CreateLayoutComponentTable(b, false, false, 0, 0, false, false, 0, 0, false, false, b.CreateString(""),
                                           b.CreateString(""))
        .o;
}

// The common part of a 3D entry: only what a 3D node uses, the rest fixed.
const FieldSpec CommonSpecs[] = {
    Row::nested(&writeFixedLayout).table(W::VT_LAYOUTCOMPONENT),
    nodeRow(K::String, "Name").table(W::VT_NAME),
    nodeRow(K::Int, "ActionTag").table(W::VT_ACTIONTAG),
    nodeRow(FieldKind::Parts, nullptr).table(W::VT_ROTATIONSKEW).parts({"X", "Y"}),
    nodeRow(K::Bool, "VisibleForFrame").table(W::VT_VISIBLE).xmlDefault(1).tableDefault(1),
    nodeRow(K::Byte, "Alpha").table(W::VT_ALPHA).xmlDefault(255).tableDefault(255),
    nodeRow(K::Int, "Tag").table(W::VT_TAG),
    nodeRow(FieldKind::Parts, "Position3D").table(W::VT_POSITION).parts({"X", "Y"}),
    nodeRow(FieldKind::Parts, "Scale3D").table(W::VT_SCALE).parts({"X", "Y"}, {1, 1}),
    nodeRow(FieldKind::Parts, nullptr).table(W::VT_ANCHORPOINT).parts({"ScaleX", "ScaleY"}),
    nodeRow(K::Colour, "CColor").table(W::VT_COLOR).xmlDefault(0xffffff),
    nodeRow(FieldKind::Parts, nullptr).table(W::VT_SIZE).parts({"X", "Y"}),
    nodeRow(K::String, "FrameEvent").table(W::VT_FRAMEEVENT),
    nodeRow(K::String, "UserData").table(W::VT_CUSTOMPROPERTY),
};

// Stands in for the writer that nodeOptionsAt sets up, so that the common table is filled from
// CommonSpecs.
fb::uoffset_t writeCommon3D(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* builder)
{
    return FieldTableRoad::write(specsOf(CommonSpecs), objectData, builder).o;
}

// The common node part, written as a 3D node uses it.
CommonOptions common3D()
{
    // Slot, flags and applying reader stay as nodeOptionsAt gives them and only the writer
    // changes. The table written here is therefore still applied by NodeReader, and must keep the
    // WidgetOptions layout.
    CommonOptions common = nodeOptionsAt(N3::VT_NODEOPTIONS);
    common.row.writeNested = &writeCommon3D;
    return common;
}

// A vector absent from the XML is written (0, 0, 0).
const Field<Node> Node3DFields[] = {
    {nodeRow(FieldKind::Parts, "Position3D").table(N3::VT_POSITION3D).parts({"X", "Y", "Z"}),
     [](Node& node, const Value& v) { node.setPosition3D(vectorOf(v)); }},
    {nodeRow(FieldKind::Parts, "Rotation3D").table(N3::VT_ROTATION3D).parts({"X", "Y", "Z"}),
     [](Node& node, const Value& v) { node.setRotation3D(vectorOf(v)); }},
    {nodeRow(FieldKind::Parts, "Scale3D").table(N3::VT_SCALE3D).parts({"X", "Y", "Z"}),
     [](Node& node, const Value& v) {
         node.setScaleX(v.part(0));
         node.setScaleY(v.part(1));
         node.setScaleZ(v.part(2));
     }},
    {nodeRow(K::Int, "CameraFlagMode").table(N3::VT_CAMERAFLAGMODE),
     [](Node& node, const Value& v) { node.setCameraMask(static_cast<unsigned short>(v.number), true); }},
};

// "LIGHT0" to "LIGHT12" as one-bit masks; 0 for any other text.
int lightFlagOf(const char* text)
{
    // The whole text must match, so "LIGHT3" gives 1 << 3 = 8 and "LIGHT12" gives 4096, while
    // "LIGHT13" and "light3" match nothing.
    for (int bit = 0; bit <= 12; ++bit)
        if (std::strcmp(text, ("LIGHT" + std::to_string(bit)).c_str()) == 0)
            return 1 << bit;
    return 0;
}

// A model's file is read when the model is made.
const Field<Sprite3D> Sprite3DFields[] = {
    {nodeRow(FieldKind::Resource, "FileData")
         .table(S3::VT_FILEDATA)
         .resourceRule(ResourceTypeRule::Model)
         .flags(NoSheet | WrittenOnly),
     nullptr},
    {nodeRow(K::Bool, "RunAction3D").table(S3::VT_RUNACTION3D).flags(WrittenOnly), nullptr},
    {nodeRow(K::Bool, "IsFlipped").table(S3::VT_ISFLIPPED),
     [](Sprite3D& sprite, const Value& v) {
         // Only a set flag changes the culling; a false one leaves the sprite's current state
         // alone. With the front faces culled, the model shows its back faces.
         if (v.flag) {
             sprite.setCullFaceEnabled(true);
             sprite.setCullFace(0x0404); // the front face
         }
     }},
    {nodeRow(FieldKind::Int, "LightFlag").table(S3::VT_LIGHTFLAG).xmlChoice(&lightFlagOf),
     [](Sprite3D& sprite, const Value& v) {
         // An unknown light name is stored as 0 and becomes 1 here, the mask of "LIGHT0". "LIGHT2"
         // arrives as 4 and passes unchanged.
         sprite.setLightMask(v.number < 1 ? 1u : static_cast<unsigned int>(v.number));
     }},
};

// The model's animation, and its colour before the common part applies the
// node's alpha.
void finishSprite3D(Sprite3D& sprite, const S3& options)
{
    const std::string path = pathOf(options.fileData());
    // The animation comes from the same file as the model. If either create call gives null, the
    // sprite simply stays still.
    if (options.runAction3D() && isUsableFile(path)) {
        if (Animation3D* animation = Animation3D::create(path, ""))
            if (Animate3D* animate = Animate3D::create(animation))
                sprite.runAction(RepeatForever::create(animate));
    }
    // The colour sits two tables down, in the common part of the 3D node part. Each level may be
    // absent from the buffer, so each pointer is tested before the next is followed.
    const csb::Node3DOptions* node3D = options.node3DOptions();
    const csb::WidgetOptions* common = node3D ? node3D->nodeOptions() : nullptr;
    if (const csb::Color* color = common ? common->color() : nullptr) {
        // Full opacity and white are skipped, leaving the sprite's own values in place. A colour
        // of (255, 0, 0) with alpha 128 sets both: opacity 128, then the red tint.
        if (color->a() != 255)
            sprite.setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite.setColor(Color3B(color->r(), color->g(), color->b()));
    }
}

// The script is loaded in createNodeWithFlatBuffers, so this row only writes its path, and setting
// properties on an existing node does not load another script.
const Field<Node> Particle3DFields[] = {
    {nodeRow(FieldKind::Resource, "FileData")
         .table(csb::Particle3DOptions::VT_FILEDATA)
         .resourceRule(ResourceTypeRule::Model)
         .flags(NoSheet | WrittenOnly),
     nullptr},
};

// The index is the number that Light3DReader switches on, so the order of the names must match its
// cases: "SPOT" gives 2. Any unknown text gives 0, a directional light.
int lightTypeOf(const char* text)
{
    static const char* const kTypes[] = {"DIRECTIONAL", "POINT", "SPOT", "AMBIENT"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, kTypes[i]) == 0)
            return i;
    return 0;
}

// The light is made from these with its holder.
const Field<Node> Light3DFields[] = {
    {nodeRow(K::Bool, "Enable").table(L3::VT_ENABLE).xmlDefault(1).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Int, "Type").table(L3::VT_TYPE).xmlChoice(&lightTypeOf).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Int, "Flag").table(L3::VT_FLAG).xmlChoice(&lightFlagOf).flags(WrittenOnly), nullptr},
    {nodeRow(K::Float, "Intensity").table(L3::VT_INTENSITY).xmlDefault(1).flags(WrittenOnly), nullptr},
    {nodeRow(K::Float, "Range").table(L3::VT_RANGE).xmlDefault(5).flags(WrittenOnly), nullptr},
    {nodeRow(K::Float, "OuterAngle").table(L3::VT_OUTERANGLE).xmlDefault(30).flags(WrittenOnly), nullptr},
};

} // namespace

// --- Node3DReader

Node3DReader::Node3DReader() : FieldNodeReader(Node3DFields, common3D()) {}

// --- Sprite3DReader

Sprite3DReader::Sprite3DReader()
    : FieldNodeReader(Sprite3DFields, node3DOptionsAt(S3::VT_NODE3DOPTIONS), &finishSprite3D)
{}

// The model is loaded before the properties, so the culling, light mask, animation and colour are
// applied to a sprite that already has its meshes. An unusable path still yields a sprite with its
// properties, but without a model.
Node* Sprite3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<S3>(table);
    if (!options)
        return nullptr;
    Sprite3D* sprite = Sprite3D::create();
    const std::string path = pathOf(options->fileData());
    if (sprite && isUsableFile(path))
        sprite->initWithFile(path);
    // A null sprite is ignored by this call, so a failed create comes back as null.
    setPropsWithFlatBuffers(sprite, table);
    return sprite;
}

// --- Particle3DReader

Particle3DReader::Particle3DReader()
    : FieldNodeReader(Particle3DFields, node3DOptionsAt(csb::Particle3DOptions::VT_NODE3DOPTIONS))
{}

// The system is used directly after creation, hence the null test that the sprite reader can do
// without.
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
    // Started last, so the first particles already find the node's transform in place.
    system->startParticleSystem();
    return system;
}

// --- Light3DReader

Light3DReader::Light3DReader() : FieldNodeReader(Light3DFields, node3DOptionsAt(L3::VT_NODE3DOPTIONS)) {}

// Builds the light for the stored type and hangs it under a plain node. The properties go to that
// holder, and the light follows it as a child.
Node* Light3DReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<L3>(table);
    if (!options)
        return nullptr;
    Node* holder = Node::create();
    const Color3B white(255, 255, 255);
    // Direction and position are given relative to the holder, whose rotation and position then
    // aim and place the light.
    const Vec3 forward(0, 0, 1), origin(0, 0, 0);
    BaseLight* light = nullptr;
    switch (options->type()) {
    case 0: light = DirectionLight::create(forward, white); break;
    case 1: light = PointLight::create(origin, white, options->range()); break;
    case 2:
        // The table holds the full cone angle in degrees; the light takes half of it in radians.
        // The default of 30 becomes 15 degrees, about 0.262.
        light = SpotLight::create(forward, origin, white, 0.0f, options->outerAngle() * 0.5f * 0.017453292f,
                                  options->range());
        break;
    case 3: light = AmbientLight::create(white); break;
    default: // no light kind of that number; the holder stays empty
        break;
    }
    // These settings are common to the four kinds. A flag name that lightFlagOf did not know
    // arrives as 0 and is passed on as it is.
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
