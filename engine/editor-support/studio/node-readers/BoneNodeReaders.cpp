#include "engine/editor-support/studio/node-readers/BoneNodeReaders.h"

#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/ObjectFactory.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace {

namespace fb = flatbuffers;
namespace csb = ge::studio::csb;
namespace xml = ge::studio::xml;
using ge::studio::timeline::BoneNode;

const ge::ObjectFactory::TypeEntry registrations[] = {
    {"BoneNodeReader", &BoneNodeReader::createInstance},
    {"SkeletonNodeReader", &SkeletonNodeReader::createInstance},
};

// The bone keeps its length as a whole number: a file's NaN or out-of-range
// length must not reach that conversion.
float drawableLength(float length)
{
    constexpr float kLimit = 1.0e6f;
    return std::isfinite(length) ? std::clamp(length, -kLimit, kLimit) : 0.0f;
}

} // namespace

fb::Offset<fb::Table> BoneNodeReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                   fb::FlatBufferBuilder* builder)
{
    auto nodeOptions = ge::studio::NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    int src = 1, dst = 771;
    for (const tinyxml2::XMLElement* e = objectData->FirstChildElement("BlendFunc"); e;
         e = e->NextSiblingElement("BlendFunc")) {
        if (e->Attribute("Src"))
            src = xml::toInt(e->Attribute("Src"));
        if (e->Attribute("Dst"))
            dst = xml::toInt(e->Attribute("Dst"));
    }
    const csb::BlendFunc blend(src, dst);
    return fb::Offset<fb::Table>(csb::CreateBoneNodeOptions(*builder, fb::Offset<csb::WidgetOptions>(nodeOptions.o),
                                                            xml::floatOr(objectData, "Length", 0), &blend)
                                     .o);
}

void BoneNodeReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    auto* bone = dynamic_cast<BoneNode*>(node);
    const auto* options = reinterpret_cast<const csb::BoneNodeOptions*>(table);
    if (!bone || !options)
        return;
    bone->setDebugDrawLength(drawableLength(options->length()));
    if (const csb::BlendFunc* blend = options->blendFunc())
        bone->setBlendFunc(
            ge::BlendFunc{static_cast<std::uint32_t>(blend->src()), static_cast<std::uint32_t>(blend->dst())});
}

ge::Node* BoneNodeReader::finishNode(Node* node, const fb::Table* table)
{
    setPropsWithFlatBuffers(node, table);
    ge::studio::applyNodeOptions(node, reinterpret_cast<const csb::BoneNodeOptions*>(table)->nodeOptions());
    return node;
}

ge::Node* BoneNodeReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    if (!ge::studio::verifiedOptions<csb::BoneNodeOptions>(table))
        return nullptr;
    return finishNode(BoneNode::create(), table);
}

SkeletonNodeReader* SkeletonNodeReader::getInstance()
{
    static SkeletonNodeReader* instance = new (std::nothrow) SkeletonNodeReader();
    return instance;
}

ge::Node* SkeletonNodeReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    if (!ge::studio::verifiedOptions<csb::BoneNodeOptions>(table))
        return nullptr;
    return finishNode(ge::studio::timeline::SkeletonNode::create(), table);
}
