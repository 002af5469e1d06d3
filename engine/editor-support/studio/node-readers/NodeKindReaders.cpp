/*
 * Binds four kinds of layout entry to engine nodes through tables of field rows. A row names the
 * XML source and the slot in the option table, and the function beside it puts the stored value on
 * a node; a row with a null function is written but not applied through the table. The
 * constructors hand these tables, with the slot of the nested common options, to the shared base,
 * and the sprite kind adds a finishing step. The particle kind makes its own node, because its
 * file has to be known at creation.
 */
#include "engine/editor-support/studio/node-readers/NodeKindReaders.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"

#include <tinyxml2.h>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;

// These strings are the keys under which the object factory finds a reader, so they must stay
// equal to the names that lookups ask for.
const ObjectFactory::TypeEntry registrations[] = {
    {"SingleNodeReader", &SingleNodeReader::createInstance},
    {"SpriteReader", &SpriteReader::createInstance},
    {"ParticleReader", &ParticleReader::createInstance},
};

using Value = FieldValue;

const Field<Sprite> SpriteFields[] = {
    {nodeRow(FieldKind::Resource, "FileData")
         .table(csb::SpriteOptions::VT_FILENAMEDATA)
         .resourceRule(ResourceTypeRule::Serializer),
     [](Sprite& sprite, const Value& v) {
         // Type 0 is a file of its own and type 1 a frame of a loaded sheet. With another type, or
         // a name that cannot be resolved, the sprite keeps what it had.
         if (v.type == 0) {
             if (isUsableFile(v.name))
                 sprite.setTexture(v.name);
         } else if (v.type == 1) {
             // The loader has loaded the layout's sheets before any node.
             if (SpriteFrame* frame = findSpriteFrame(v.name))
                 sprite.setSpriteFrame(frame);
         }
     }},
    {blendField(csb::SpriteOptions::VT_BLENDFUNC),
     [](Sprite& sprite, const Value& v) { sprite.setBlendFunc(blendOf(v)); }},
};

// A sprite takes the colour's alpha after the node's, and its flips.
void finishSprite(Sprite& sprite, const csb::SpriteOptions& options)
{
    const csb::WidgetOptions* common = options.nodeOptions();
    if (const csb::Color* color = common ? common->color() : nullptr) {
        // An alpha of 255 is skipped so that it does not undo the node's own: node alpha 128 with
        // colour alpha 255 stays 128, while colour alpha 64 replaces it.
        if (color->a() != 255)
            sprite.setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite.setColor(Color3B(color->r(), color->g(), color->b()));
    }
    // The common rows only store the flips, so this is where they reach the sprite.
    if (common && common->flipX())
        sprite.setFlippedX(true);
    if (common && common->flipY())
        sprite.setFlippedY(true);
}

// Particle files are always plain files: the element's type is ignored. The
// file is read when the system is made.
const Field<ParticleSystemQuad> ParticleFields[] = {
    {nodeRow(FieldKind::Resource, "FileData")
         .table(csb::ParticleOptions::VT_FILENAMEDATA)
         .resourceRule(ResourceTypeRule::Ignored)
         .flags(WrittenOnly),
     nullptr},
    {blendField(csb::ParticleOptions::VT_BLENDFUNC),
     [](ParticleSystemQuad& particles, const Value& v) { particles.setBlendFunc(blendOf(v)); }},
};

// The embedded layout is named by its project file with the suffix of the
// binary layout made from it.
fb::uoffset_t writeLayoutName(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* builder)
{
    std::string fileName;
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement("FileData"); e;
         e = e->NextSiblingElement("FileData")) {
        if (const char* path = e->Attribute("Path")) {
            const std::string text = path;
            // "ui/Main.csd" becomes "ui/Main.csb". Without a dot rfind gives npos, substr keeps
            // the whole text, and "Main" becomes "Main.csb". With several elements the last path
            // wins.
            fileName = text.substr(0, text.rfind('.')) + ".csb";
        }
    }
    return builder->CreateString(fileName).o;
}

const Field<Node> ProjectNodeFields[] = {
    {Row::nested(&writeLayoutName).table(csb::ProjectNodeOptions::VT_FILENAME).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Float, "InnerActionSpeed")
         .table(csb::ProjectNodeOptions::VT_INNERACTIONSPEED)
         .xmlDefault(1)
         .flags(WrittenOnly),
     nullptr},
};

} // namespace

SingleNodeReader::SingleNodeReader() : FieldNodeReader(nodeOptionsAt(csb::SingleNodeOptions::VT_NODEOPTIONS)) {}

SpriteReader::SpriteReader()
    : FieldNodeReader(SpriteFields, nodeOptionsAt(csb::SpriteOptions::VT_NODEOPTIONS, true), &finishSprite)
{}

ParticleReader::ParticleReader() : FieldNodeReader(ParticleFields, nodeOptionsAt(csb::ParticleOptions::VT_NODEOPTIONS))
{}

Node* ParticleReader::createNodeWithFlatBuffers(const flatbuffers::Table* table)
{
    const auto* options = verifiedOptions<csb::ParticleOptions>(table);
    if (!options)
        return nullptr;
    const csb::ResourceData* file = options->fileNameData();
    const std::string path = pathOf(file);
    // The Ignored rule leaves the type at its initial 0, so entries read that way pass this test.
    if (file && file->resourceType() == 0 && isUsableFile(path)) {
        ParticleSystemQuad* particles = ParticleSystemQuad::create(path);
        if (particles) {
            // Applied after creation, so the layout's blend and common options land on top of what
            // the particle file set.
            setPropsWithFlatBuffers(particles, table);
            particles->setPositionType(ParticleSystem::PositionType::GROUPED);
        }
        // A failed creation returns null here; the plain node below is only for an entry without a
        // usable file.
        return particles;
    }
    Node* node = Node::create();
    // The common options go on directly, because the rows of this reader expect a particle system
    // and this is a plain node.
    applyNodeOptions(node, options->nodeOptions());
    return node;
}

ProjectNodeReader::ProjectNodeReader()
    : FieldNodeReader(ProjectNodeFields, nodeOptionsAt(csb::ProjectNodeOptions::VT_NODEOPTIONS))
{}

} // namespace ge::studio
