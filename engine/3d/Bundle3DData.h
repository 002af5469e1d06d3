#pragma once
// The plain records that the model readers fill and the 3D sprite, its
// skeleton and its animations are built from. No GPU objects, no reference
// counts: lists held by pointer own what they point to.
#include "engine/3d/AABB.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

// One component of a vertex; components follow one another in list order.
struct MeshVertexAttrib {
    // Slots 0 to 10: position, colour, texture coordinates 0 to 3, normal,
    // blend weight, blend index, tangent, binormal.
    static constexpr std::int32_t kSlotCount = 11;
    static bool isKnownSlot(std::int32_t slot) { return slot >= 0 && slot < kSlotCount; }

    std::int32_t size = 0; // components
    std::uint32_t type = 0; // GL component type
    std::int32_t attribute = -1; // slot; -1 when the model file named none we know
    std::int32_t sizeInBytes = 0;
};

// The keywords of the model files; unknown texts give -1 (slots) or 0.
std::int32_t parseVertexAttribKeyword(const std::string& keyword);
std::uint32_t parseGLKeyword(const std::string& keyword);

struct MeshData {
    std::vector<float> vertices;
    std::vector<std::vector<std::uint16_t>> partIndices;
    std::vector<std::string> partIds;
    std::vector<AABB> partAABBs;
    std::vector<MeshVertexAttrib> attributes;

    std::int32_t getVertexStride() const;
    // Whole vertices the float array holds (0 when there are no attributes).
    std::size_t getVertexCount() const;
    void reset();
};

struct MeshDatas {
    std::vector<MeshData*> meshes;

    MeshDatas() = default;
    MeshDatas(const MeshDatas&) = delete;
    MeshDatas& operator=(const MeshDatas&) = delete;
    ~MeshDatas() { reset(); }
    void reset();
    // The bytes of every mesh's vertices and indices.
    std::uint64_t bytes() const;
};

class ModelData {
public:
    virtual ~ModelData() { reset(); }
    virtual void reset();

    std::string meshPartId;
    std::string materialId;
    std::vector<std::string> bones;
    std::vector<Mat4> inverseBindPoses;
};

class NodeData {
public:
    NodeData() = default;
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    virtual ~NodeData() { reset(); }
    virtual void reset();

    std::string id;
    Mat4 transform;
    std::vector<ModelData*> parts;
    std::vector<NodeData*> children;
};

class NodeDatas {
public:
    NodeDatas() = default;
    NodeDatas(const NodeDatas&) = delete;
    NodeDatas& operator=(const NodeDatas&) = delete;
    virtual ~NodeDatas() { reset(); }
    void reset();

    // Entries may be null where a node failed to read; consumers skip them.
    std::vector<NodeData*> skeleton;
    std::vector<NodeData*> nodes;
};

struct TextureData {
    enum Usage : std::int32_t {
        UNRECOGNISED = 0,
        NONE,
        DIFFUSE,
        EMISSIVE,
        AMBIENT,
        SPECULAR,
        SHININESS,
        NORMAL,
        BUMP,
        TRANSPARENCY,
        REFLECTION,
    };
    static Usage parseUsage(const std::string& keyword);

    std::string id;
    std::string filename;
    std::int32_t type = UNRECOGNISED;
    std::uint32_t wrapS = 0x812F; // GL_CLAMP_TO_EDGE
    std::uint32_t wrapT = 0x812F;
};

struct MaterialData {
    std::vector<TextureData> textures;
    std::string id;

    // The first texture of that usage, or null.
    const TextureData* getTextureData(std::int32_t usage) const;
};

struct MaterialDatas {
    std::vector<MaterialData> materials;

    void reset() { materials.clear(); }
    const MaterialData* getMaterialData(const std::string& id) const;
};

// The position of each name's first entry in a list of names that grows at
// its end (readers append to the list directly too): the index catches up on
// each lookup, so reading a skin stays linear in its links.
class NameIndex {
public:
    // -1 when the name is not in the list.
    std::int32_t find(const std::vector<std::string>& list, const std::string& name) const;
    void clear();

private:
    mutable std::unordered_map<std::string, std::int32_t> _positions;
    mutable std::size_t _indexed = 0;
};

struct SkinData {
    std::vector<std::string> skinBoneNames;
    std::vector<std::string> nodeBoneNames;
    std::vector<Mat4> inverseBindPoses;
    std::vector<Mat4> skinBoneTransforms;
    std::vector<Mat4> nodeBoneTransforms;
    std::map<std::int32_t, std::vector<std::int32_t>> boneChildren;
    std::int32_t rootBoneIndex = -1;

    void addSkinBoneName(const std::string& name);
    void addNodeBoneName(const std::string& name);
    std::int32_t getSkinBoneNameIndex(const std::string& name) const;
    std::int32_t getBoneNameIndex(const std::string& name) const;
    void reset();

private:
    NameIndex _skinNames;
    NameIndex _nodeNames;
};

struct Animation3DData {
    struct Vec3Key {
        float time = 0.0f;
        Vec3 key;
    };
    struct QuatKey {
        float time = 0.0f;
        Quaternion key;
    };

    std::map<std::string, std::vector<Vec3Key>> translationKeys;
    std::map<std::string, std::vector<QuatKey>> rotationKeys;
    std::map<std::string, std::vector<Vec3Key>> scaleKeys;
    float totalTime = 0.0f;

    void reset();
};

} // namespace ge
