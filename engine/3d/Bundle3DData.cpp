/*
 * Turns model-file keywords into numbers and gives the model records their size arithmetic, name
 * lookups and teardown. Keyword parsing goes through one table search with a fallback value.
 * Teardown follows ownership: a container's reset deletes what its pointers hold, and the
 * destructors call it again, so each list is cleared after its deletes. Skin bones live in two
 * name lists that share one numbering, with a lazily updated index beside each list.
 */
#include "engine/3d/Bundle3DData.h"

#include <algorithm>

namespace ge {

namespace {

struct Keyword {
    const char* text;
    std::int64_t value;
};

constexpr Keyword kAttribKeywords[] = {
    {"VERTEX_ATTRIB_POSITION", 0},   {"VERTEX_ATTRIB_COLOR", 1},        {"VERTEX_ATTRIB_TEX_COORD", 2},
    {"VERTEX_ATTRIB_TEX_COORD1", 3}, {"VERTEX_ATTRIB_TEX_COORD2", 4},   {"VERTEX_ATTRIB_TEX_COORD3", 5},
    {"VERTEX_ATTRIB_NORMAL", 6},     {"VERTEX_ATTRIB_BLEND_WEIGHT", 7}, {"VERTEX_ATTRIB_BLEND_INDEX", 8},
    {"VERTEX_ATTRIB_TANGENT", 9},    {"VERTEX_ATTRIB_BINORMAL", 10},
};

constexpr Keyword kGLKeywords[] = {
    {"GL_BYTE", 0x1400},           {"GL_UNSIGNED_BYTE", 0x1401}, {"GL_SHORT", 0x1402},
    {"GL_UNSIGNED_SHORT", 0x1403}, {"GL_INT", 0x1404},           {"GL_UNSIGNED_INT", 0x1405},
    {"GL_FLOAT", 0x1406},          {"REPEAT", 0x2901},           {"CLAMP", 0x812F},
};

constexpr Keyword kUsageKeywords[] = {
    {"NONE", TextureData::NONE},
    {"DIFFUSE", TextureData::DIFFUSE},
    {"EMISSIVE", TextureData::EMISSIVE},
    {"AMBIENT", TextureData::AMBIENT},
    {"SPECULAR", TextureData::SPECULAR},
    {"SHININESS", TextureData::SHININESS},
    {"NORMAL", TextureData::NORMAL},
    {"BUMP", TextureData::BUMP},
    {"TRANSPARENCY", TextureData::TRANSPARENCY},
    {"REFLECTION", TextureData::REFLECTION},
};

// Exact, case-sensitive linear search. The array is taken by reference so that N, and with it the
// loop's end, comes from the table itself.
template <std::size_t N>
std::int64_t lookUp(const Keyword (&table)[N], const std::string& text, std::int64_t otherwise)
{
    for (const Keyword& entry : table)
        if (text == entry.text)
            return entry.value;
    return otherwise;
}

} // namespace

// The fallback is -1 because 0 is a real slot, the position.
std::int32_t parseVertexAttribKeyword(const std::string& keyword)
{
    return static_cast<std::int32_t>(lookUp(kAttribKeywords, keyword, -1));
}

std::uint32_t parseGLKeyword(const std::string& keyword)
{
    return static_cast<std::uint32_t>(lookUp(kGLKeywords, keyword, 0));
}

// Text missing from the table, the empty string included, gives UNRECOGNISED, which differs from
// the keyword NONE.
TextureData::Usage TextureData::parseUsage(const std::string& keyword)
{
    return static_cast<Usage>(lookUp(kUsageKeywords, keyword, UNRECOGNISED));
}

std::int32_t MeshData::getVertexStride() const
{
    std::int32_t stride = 0;
    for (const MeshVertexAttrib& attrib : attributes)
        stride += attrib.sizeInBytes;
    return stride;
}

std::size_t MeshData::getVertexCount() const
{
    // The stride is in bytes, the array in floats. Attributes of 12, 12 and 8 bytes make 32 bytes
    // or 8 floats, so 83 stored floats are 10 vertices and the 3 left over are ignored. The test
    // on the next line also keeps a zero stride out of the division.
    const std::int32_t floats = getVertexStride() / 4;
    return floats > 0 ? vertices.size() / static_cast<std::size_t>(floats) : 0;
}

void MeshData::reset()
{
    vertices.clear();
    partIndices.clear();
    partIds.clear();
    partAABBs.clear();
    attributes.clear();
}

// Counts elements in use, not reserved capacity; ids, boxes and attributes are left out.
std::uint64_t MeshDatas::bytes() const
{
    std::uint64_t total = 0;
    for (const MeshData* mesh : meshes) {
        if (!mesh)
            continue;
        total += mesh->vertices.size() * sizeof(float);
        for (const auto& indices : mesh->partIndices)
            total += indices.size() * sizeof(std::uint16_t);
    }
    return total;
}

void MeshDatas::reset()
{
    for (MeshData* mesh : meshes)
        delete mesh;
    meshes.clear();
}

void ModelData::reset()
{
    bones.clear();
    inverseBindPoses.clear();
}

void NodeData::reset()
{
    id.clear();
    transform.setIdentity();
    // Deleting a child runs its destructor, which resets it in turn, so the whole subtree goes,
    // with a call depth equal to the tree's depth.
    for (NodeData* child : children)
        delete child;
    children.clear();
    for (ModelData* part : parts)
        delete part;
    parts.clear();
}

void NodeDatas::reset()
{
    for (NodeData* node : skeleton)
        delete node;
    skeleton.clear();
    for (NodeData* node : nodes)
        delete node;
    nodes.clear();
}

// The result points into textures and is valid only until that vector changes.
const TextureData* MaterialData::getTextureData(std::int32_t usage) const
{
    for (const TextureData& texture : textures)
        if (texture.type == usage)
            return &texture;
    return nullptr;
}

const MaterialData* MaterialDatas::getMaterialData(const std::string& id) const
{
    for (const MaterialData& material : materials)
        if (material.id == id)
            return &material;
    return nullptr;
}

std::int32_t NameIndex::find(const std::vector<std::string>& list, const std::string& name) const
{
    // A list emptied (or cut) since: index it afresh.
    if (list.size() < _indexed) {
        _positions.clear();
        _indexed = 0;
    }
    // Hashes just the entries added since the last lookup. emplace keeps an existing key, so for
    // the list a, b, a the name a stays at position 0.
    for (; _indexed < list.size(); ++_indexed)
        _positions.emplace(list[_indexed], static_cast<std::int32_t>(_indexed));
    const auto found = _positions.find(name);
    return found == _positions.end() ? -1 : found->second;
}

// Needed when the list is emptied and refilled: find notices only a list shorter than _indexed, so
// one regrown to the old length would be answered from old positions.
void NameIndex::clear()
{
    _positions.clear();
    _indexed = 0;
}

void SkinData::addSkinBoneName(const std::string& name)
{
    if (_skinNames.find(skinBoneNames, name) < 0)
        skinBoneNames.push_back(name);
}

void SkinData::addNodeBoneName(const std::string& name)
{
    if (_nodeNames.find(nodeBoneNames, name) < 0)
        nodeBoneNames.push_back(name);
}

std::int32_t SkinData::getSkinBoneNameIndex(const std::string& name) const
{
    return _skinNames.find(skinBoneNames, name);
}

// Skin bones come first and node bones follow: with 3 skin bones, the second node bone is 3 + 1 =
// 4. Adding a skin bone later shifts every node bone's number, so skin names must be complete
// before these numbers are stored.
std::int32_t SkinData::getBoneNameIndex(const std::string& name) const
{
    const std::int32_t skin = _skinNames.find(skinBoneNames, name);
    if (skin >= 0)
        return skin;
    const std::int32_t node = _nodeNames.find(nodeBoneNames, name);
    return node < 0 ? -1 : static_cast<std::int32_t>(skinBoneNames.size()) + node;
}

void SkinData::reset()
{
    skinBoneNames.clear();
    nodeBoneNames.clear();
    inverseBindPoses.clear();
    skinBoneTransforms.clear();
    nodeBoneTransforms.clear();
    boneChildren.clear();
    // -1 means no root yet; the hierarchy walk sets the root only while it finds this value.
    rootBoneIndex = -1;
    _skinNames.clear();
    _nodeNames.clear();
}

void Animation3DData::reset()
{
    translationKeys.clear();
    rotationKeys.clear();
    scaleKeys.clear();
    totalTime = 0.0f;
}

} // namespace ge
