#include "engine/editor-support/studio/node-readers/NodeKindReaders.h"

#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/particle2d/ParticleSystemQuad.h"

#include <tinyxml2.h>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;

const ObjectFactory::TypeEntry registrations[] = {
    {"SingleNodeReader", &SingleNodeReader::createInstance},
    {"SpriteReader", &SpriteReader::createInstance},
    {"ParticleReader", &ParticleReader::createInstance},
};

template <class T>
const T* as(const fb::Table* table)
{
    return reinterpret_cast<const T*>(table);
}

fb::Offset<csb::WidgetOptions> nodeOptionsOf(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* builder)
{
    return fb::Offset<csb::WidgetOptions>(
        NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder).o);
}

template <class T>
fb::Offset<fb::Table> untyped(fb::Offset<T> offset)
{
    return fb::Offset<fb::Table>(offset.o);
}

// "BlendFunc" child: source and destination, (1, 771) when absent.
csb::BlendFunc readBlendFunc(const tinyxml2::XMLElement* objectData)
{
    int src = 1, dst = 771;
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement("BlendFunc"); e;
         e = e->NextSiblingElement("BlendFunc")) {
        if (e->Attribute("Src"))
            src = xml::toInt(e->Attribute("Src"));
        if (e->Attribute("Dst"))
            dst = xml::toInt(e->Attribute("Dst"));
    }
    return csb::BlendFunc(src, dst);
}

// The table of a node drawn from one file with a blend: its node options,
// its "FileData" resource (typed by the rule) and its blend function.
template <class Options>
fb::Offset<fb::Table>
fileAndBlendOptions(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* builder, ResourceTypeRule rule,
                    fb::Offset<Options> (*create)(fb::FlatBufferBuilder&, fb::Offset<csb::WidgetOptions>,
                                                  fb::Offset<csb::ResourceData>, const csb::BlendFunc*))
{
    auto nodeOptions = nodeOptionsOf(objectData, builder);
    const ResourceRef file = readResourceChild(objectData, "FileData", rule);
    const csb::BlendFunc blend = readBlendFunc(objectData);
    auto fileData = writeResource(*builder, file);
    return untyped(create(*builder, nodeOptions, fileData, &blend));
}

BlendFunc blendOf(const csb::BlendFunc& blend)
{
    return BlendFunc{static_cast<std::uint32_t>(blend.src()), static_cast<std::uint32_t>(blend.dst())};
}

} // namespace

// --- SingleNodeReader

fb::Offset<fb::Table> SingleNodeReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                     fb::FlatBufferBuilder* builder)
{
    return untyped(csb::CreateSingleNodeOptions(*builder, nodeOptionsOf(objectData, builder)));
}

void SingleNodeReader::setPropsWithFlatBuffers(Node* node, const fb::Table* options)
{
    if (options)
        applyNodeOptions(node, as<csb::SingleNodeOptions>(options)->nodeOptions());
}

Node* SingleNodeReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::SingleNodeOptions>(table);
    if (!options)
        return nullptr;
    Node* node = Node::create();
    setPropsWithFlatBuffers(node, table);
    return node;
}

// --- SpriteReader

fb::Offset<fb::Table> SpriteReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                 fb::FlatBufferBuilder* builder)
{
    return fileAndBlendOptions(objectData, builder, ResourceTypeRule::Serializer, &csb::CreateSpriteOptions);
}

void SpriteReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    auto* sprite = dynamic_cast<Sprite*>(node);
    const auto* options = as<csb::SpriteOptions>(table);
    if (!sprite || !options)
        return;
    applyNodeOptions(sprite, options->nodeOptions());
    if (const csb::ResourceData* file = options->fileNameData()) {
        const std::string path = pathOf(file);
        if (file->resourceType() == 0) {
            if (isUsableFile(path))
                sprite->setTexture(path);
        } else if (file->resourceType() == 1) {
            // The loader has loaded the layout's sheets before any node.
            if (SpriteFrame* frame = findSpriteFrame(path))
                sprite->setSpriteFrame(frame);
        }
    }
    if (const csb::BlendFunc* blend = options->blendFunc())
        sprite->setBlendFunc(blendOf(*blend));
    const csb::WidgetOptions* common = options->nodeOptions();
    if (const csb::Color* color = common ? common->color() : nullptr) {
        if (color->a() != 255)
            sprite->setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite->setColor(Color3B(color->r(), color->g(), color->b()));
    }
    if (common && common->flipX())
        sprite->setFlippedX(true);
    if (common && common->flipY())
        sprite->setFlippedY(true);
}

Node* SpriteReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    if (!verifiedOptions<csb::SpriteOptions>(table))
        return nullptr;
    Sprite* sprite = Sprite::create();
    setPropsWithFlatBuffers(sprite, table);
    return sprite;
}

// --- ParticleReader

fb::Offset<fb::Table> ParticleReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                   fb::FlatBufferBuilder* builder)
{
    // Particle files are always plain files: the element's type is ignored.
    return fileAndBlendOptions(objectData, builder, ResourceTypeRule::Ignored, &csb::CreateParticleOptions);
}

void ParticleReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    const auto* options = as<csb::ParticleOptions>(table);
    if (!options)
        return;
    auto* particles = dynamic_cast<ParticleSystemQuad*>(node);
    if (particles && options->blendFunc())
        particles->setBlendFunc(blendOf(*options->blendFunc()));
    applyNodeOptions(node, options->nodeOptions());
}

Node* ParticleReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::ParticleOptions>(table);
    if (!options)
        return nullptr;
    const csb::ResourceData* file = options->fileNameData();
    const std::string path = pathOf(file);
    if (file && file->resourceType() == 0 && isUsableFile(path)) {
        ParticleSystemQuad* particles = ParticleSystemQuad::create(path);
        if (particles) {
            setPropsWithFlatBuffers(particles, table);
            particles->setPositionType(ParticleSystem::PositionType::GROUPED);
        }
        return particles;
    }
    Node* node = Node::create();
    applyNodeOptions(node, options->nodeOptions());
    return node;
}

// --- ProjectNodeReader

fb::Offset<fb::Table> ProjectNodeReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                      fb::FlatBufferBuilder* builder)
{
    auto nodeOptions = nodeOptionsOf(objectData, builder);
    const float speed = xml::floatOr(objectData, "InnerActionSpeed", 1.0f);
    std::string fileName;
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement("FileData"); e;
         e = e->NextSiblingElement("FileData")) {
        if (const char* path = e->Attribute("Path")) {
            const std::string text = path;
            fileName = text.substr(0, text.rfind('.')) + ".csb";
        }
    }
    auto name = builder->CreateString(fileName);
    return untyped(csb::CreateProjectNodeOptions(*builder, nodeOptions, name, speed));
}

void ProjectNodeReader::setPropsWithFlatBuffers(Node* node, const fb::Table* options)
{
    if (options)
        applyNodeOptions(node, as<csb::ProjectNodeOptions>(options)->nodeOptions());
}

Node* ProjectNodeReader::createNodeWithFlatBuffers(const fb::Table*)
{
    return nullptr;
}

} // namespace ge::studio
