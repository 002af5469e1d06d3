#include "engine/editor-support/studio/node-readers/BoneNodeReaders.h"

#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/foundation/ObjectFactory.h"

#include <algorithm>
#include <cmath>

namespace ge::studio {

namespace {

using BoneOptions = csb::BoneNodeOptions;
using timeline::BoneNode;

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

const Field<BoneNode> BoneFields[] = {
    {nodeRow(FieldKind::Float, "Length").table(BoneOptions::VT_LENGTH),
     [](BoneNode& bone, const FieldValue& v) { bone.setDebugDrawLength(drawableLength(v.real)); }},
    {blendField(BoneOptions::VT_BLENDFUNC), [](BoneNode& bone, const FieldValue& v) { bone.setBlendFunc(blendOf(v)); }},
};

} // namespace

} // namespace ge::studio

using ge::studio::BoneOptions;
using ge::studio::nodeOptionsAt;

// The bone's own options apply before the common node options.
BoneNodeReader::BoneNodeReader() : FieldNodeReader(ge::studio::BoneFields, nodeOptionsAt(BoneOptions::VT_NODEOPTIONS))
{}

SkeletonNodeReader::SkeletonNodeReader()
    : FieldNodeReader(ge::studio::BoneFields, nodeOptionsAt(BoneOptions::VT_NODEOPTIONS))
{}
