#include "engine/3d/Bundle3D.h"

#include "engine/3d/Bundle3DJson.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <tuple>

namespace ge {

namespace {

constexpr char kMagic[4] = {'C', '3', 'B', '\0'};
// Deeper node trees than this are taken as damage, not as models.
constexpr int kMaxNodeDepth = 128;
// Smallest bytes of one reference: id length, type, offset.
constexpr std::uint64_t kReferenceBytes = 12;

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The old formats' usage codes; other codes are slots already.
std::int32_t slotOfUsage(std::uint32_t usage)
{
    switch (usage) {
    case 3: return 6;
    case 4: return 7;
    case 5: return 8;
    default: return static_cast<std::int32_t>(usage);
    }
}

MeshVertexAttrib makeAttrib(std::uint32_t size, std::uint32_t type, std::int32_t slot)
{
    MeshVertexAttrib attrib;
    attrib.size = static_cast<std::int32_t>(size);
    attrib.type = type;
    attrib.attribute = slot;
    attrib.sizeInBytes = Bundle3D::attribBytes(attrib.size);
    return attrib;
}

NodeData* makeSkinNode(const SkinData* skin)
{
    auto* node = new NodeData();
    auto* part = new ModelData();
    if (skin) {
        part->bones = skin->skinBoneNames;
        part->inverseBindPoses = skin->inverseBindPoses;
    }
    node->parts.push_back(part);
    return node;
}

} // namespace

bool Bundle3D::isVersion(std::initializer_list<const char*> versions) const
{
    for (const char* version : versions)
        if (_version == version)
            return true;
    return false;
}

std::int32_t Bundle3D::attribBytes(std::int32_t size)
{
    // An absurd size is refused by checkMesh; its byte count must not overflow first.
    return size >= 0 && size <= kMaxAttribComponents ? size * 4 : 0;
}

bool Bundle3D::checkMesh(const MeshData& mesh, const std::string& path)
{
    for (const MeshVertexAttrib& attrib : mesh.attributes) {
        if (attrib.size < 1 || attrib.size > kMaxAttribComponents) {
            log("Bundle3D: %s: a vertex attribute of %d components", path.c_str(), attrib.size);
            return false;
        }
    }
    const std::size_t vertexCount = mesh.getVertexCount();
    for (const auto& part : mesh.partIndices) {
        for (std::uint16_t index : part) {
            if (index >= vertexCount) {
                log("Bundle3D: %s: index %u past the %zu vertices", path.c_str(), static_cast<unsigned>(index),
                    vertexCount);
                return false;
            }
        }
    }
    return true;
}

// ------------------------------------------------------------ creation

Bundle3D* Bundle3D::createBundle()
{
    return new (std::nothrow) Bundle3D();
}

void Bundle3D::destroyBundle(Bundle3D* bundle)
{
    delete bundle;
}

Bundle3D::Bundle3D() = default;

Bundle3D::~Bundle3D()
{
    clear();
}

void Bundle3D::clear()
{
    if (_isBinary) {
        _binaryBuffer.clear();
        _binaryReader.init(nullptr, 0);
        _references.clear();
    } else {
        _json.reset();
        _jsonBuffer.clear();
    }
}

AABB Bundle3D::computeAABB(const std::vector<float>& vertices, std::int32_t stride,
                           const std::vector<std::uint16_t>& indices)
{
    AABB box;
    const std::size_t floats = stride > 0 ? static_cast<std::size_t>(stride / 4) : 0;
    for (std::uint16_t index : indices) {
        const std::size_t at = index * floats;
        if (at + 2 < vertices.size()) {
            const Vec3 point(vertices[at], vertices[at + 1], vertices[at + 2]);
            box.updateMinMax(&point, 1);
        }
    }
    return box;
}

bool Bundle3D::load(const std::string& path)
{
    if (path.empty())
        return false;
    if (path == _path)
        return true;
    _modelPath = directoryOf(path);
    const std::string ext = FileUtils::getInstance()->getFileExtension(path);
    bool loaded = false;
    if (ext == ".c3t") {
        _isBinary = false;
        loaded = loadJson(path);
    } else if (ext == ".c3b") {
        _isBinary = true;
        loaded = loadBinary(path);
    } else {
        log("Bundle3D: %s is no model bundle", path.c_str());
    }
    _path = loaded ? path : std::string();
    return loaded;
}

bool Bundle3D::loadMeshes(MeshDatas& meshdatas)
{
    meshdatas.reset();
    if (_isBinary)
        return isVersion({"0.1", "0.2"}) ? loadMeshesBinary_0_1(meshdatas) : loadMeshesBinary(meshdatas);
    return isVersion({"1.2", "0.2"}) ? loadMeshesJson_0_1(meshdatas) : loadMeshesJson(meshdatas);
}

bool Bundle3D::loadMaterials(MaterialDatas& materialdatas)
{
    materialdatas.reset();
    if (_isBinary) {
        if (_version == "0.1" || _version == "0.2")
            return loadDiffuseMaterialsBinary(materialdatas, _version == "0.2");
        return loadMaterialsBinary(materialdatas);
    }
    if (_version == "1.2")
        return loadMaterialsJson_0_1(materialdatas);
    if (_version == "0.2")
        return loadMaterialsJson_0_2(materialdatas);
    return loadMaterialsJson(materialdatas);
}

bool Bundle3D::loadNodes(NodeDatas& nodedatas)
{
    if (isVersion({"0.1", "1.2", "0.2"}))
        return loadNodesFromSkin(nodedatas);
    if (_isBinary)
        loadNodesBinary(nodedatas);
    else
        loadNodesJson(nodedatas);
    return true;
}

bool Bundle3D::loadSkinData(const std::string&, SkinData* skindata)
{
    if (!skindata)
        return false;
    skindata->reset();
    return _isBinary ? loadSkinDataBinary(skindata) : loadSkinDataJson(skindata);
}

bool Bundle3D::loadAnimationData(const std::string& id, Animation3DData* animationdata)
{
    if (!animationdata)
        return false;
    animationdata->reset();
    return _isBinary ? loadAnimationDataBinary(id, animationdata) : loadAnimationDataJson(id, animationdata);
}

bool Bundle3D::loadNodesFromSkin(NodeDatas& nodedatas)
{
    SkinData skin;
    if (!loadSkinData("", &skin)) {
        nodedatas.nodes.push_back(makeSkinNode(nullptr));
        return true;
    }
    const std::size_t skinCount = skin.skinBoneNames.size();
    std::vector<NodeData*> bones;
    bones.reserve(skinCount + skin.nodeBoneNames.size());
    const auto addBone = [&](const std::string& name, const std::vector<Mat4>& transforms, std::size_t at) {
        auto* bone = new NodeData();
        bone->id = name;
        // A node bone that never got its own link has no transform: it rests at identity.
        if (at < transforms.size())
            bone->transform = transforms[at];
        bones.push_back(bone);
    };
    for (std::size_t i = 0; i < skinCount; ++i)
        addBone(skin.skinBoneNames[i], skin.skinBoneTransforms, i);
    for (std::size_t j = 0; j < skin.nodeBoneNames.size(); ++j)
        addBone(skin.nodeBoneNames[j], skin.nodeBoneTransforms, j);

    // Each bone is linked under at most one parent, and never under itself or
    // one of its own descendants, so every node has one owner and no cycle.
    std::vector<std::int32_t> parentOf(bones.size(), -1);
    std::vector<bool> linked(bones.size(), false);
    const auto inRange = [&](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < bones.size();
    };
    // Chains deeper than the node tree's bound are refused as they are walked,
    // so each walk is short and the whole read stays linear in the links.
    bool tooDeep = false;
    const auto isSelfOrAncestor = [&](std::int32_t candidate, std::int32_t of) {
        int steps = 0;
        for (std::int32_t at = of; at >= 0; at = parentOf[static_cast<std::size_t>(at)]) {
            if (at == candidate)
                return true;
            if (++steps > kMaxNodeDepth) {
                tooDeep = true;
                return true;
            }
        }
        return false;
    };
    for (const auto& [parent, children] : skin.boneChildren) {
        if (!inRange(parent))
            continue;
        for (std::int32_t child : children) {
            if (!inRange(child) || linked[static_cast<std::size_t>(child)] || isSelfOrAncestor(child, parent))
                continue;
            linked[static_cast<std::size_t>(child)] = true;
            parentOf[static_cast<std::size_t>(child)] = parent;
            bones[static_cast<std::size_t>(parent)]->children.push_back(bones[static_cast<std::size_t>(child)]);
        }
    }
    // Links made in any order may still join short chains into a long one:
    // measure each bone's depth once (a parent's depth is known by then or
    // found on the way up).
    std::vector<int> depthOf(bones.size(), -1);
    for (std::size_t i = 0; i < bones.size() && !tooDeep; ++i) {
        std::vector<std::size_t> path;
        std::size_t at = i;
        while (depthOf[at] < 0 && parentOf[at] >= 0 && path.size() <= static_cast<std::size_t>(kMaxNodeDepth)) {
            path.push_back(at);
            at = static_cast<std::size_t>(parentOf[at]);
        }
        int depth = depthOf[at] < 0 ? 0 : depthOf[at];
        depthOf[at] = depth;
        for (auto below = path.rbegin(); below != path.rend(); ++below)
            depthOf[*below] = ++depth;
        tooDeep = depth > kMaxNodeDepth;
    }
    if (tooDeep) {
        log("Bundle3D: %s: skin bones nested deeper than %d", _path.c_str(), kMaxNodeDepth);
        // One at a time: freeing a long chain through its owners would recurse its length.
        for (NodeData* bone : bones)
            bone->children.clear();
        for (NodeData* bone : bones)
            delete bone;
        return false;
    }
    if (inRange(skin.rootBoneIndex) && !linked[static_cast<std::size_t>(skin.rootBoneIndex)]) {
        linked[static_cast<std::size_t>(skin.rootBoneIndex)] = true;
        nodedatas.skeleton.push_back(bones[static_cast<std::size_t>(skin.rootBoneIndex)]);
    }
    // Bones hung nowhere belong to nobody: drop them.
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (!linked[i])
            delete bones[i];
    nodedatas.nodes.push_back(makeSkinNode(&skin));
    return true;
}

// ------------------------------------------------------------ binary: opening

bool Bundle3D::loadBinary(const std::string& path)
{
    clear();
    _binaryBuffer = FileUtils::getInstance()->getDataFromFile(path);
    if (_binaryBuffer.isNull()) {
        log("Bundle3D: cannot read %s", path.c_str());
        clear();
        return false;
    }
    _binaryReader.init(reinterpret_cast<const char*>(_binaryBuffer.getBytes()), _binaryBuffer.getSize());
    const auto fail = [&](const char* why) {
        log("Bundle3D: %s: %s", path.c_str(), why);
        clear();
        return false;
    };
    char magic[4] = {};
    if (_binaryReader.read(magic, 1, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        return fail("not a binary model");
    std::uint8_t version[2] = {};
    if (_binaryReader.read(version, 1, 2) != 2)
        return fail("no version");
    _version = std::to_string(version[0]) + "." + std::to_string(version[1]);
    std::uint32_t count = 0;
    if (!_binaryReader.read(&count))
        return fail("no reference table");
    if (count > _binaryReader.remaining() / kReferenceBytes)
        return fail("more references than bytes");
    _references.resize(count);
    for (BundleReference& reference : _references) {
        reference.id = _binaryReader.readString();
        if (reference.id.empty() || !_binaryReader.read(&reference.type) || !_binaryReader.read(&reference.offset))
            return fail("a damaged reference");
    }
    return true;
}

const BundleReference* Bundle3D::seekToSection(std::uint32_t type, const std::string& id)
{
    for (const BundleReference& reference : _references) {
        if (reference.type != type || (!id.empty() && reference.id != id))
            continue;
        return _binaryReader.seek(reference.offset, 0) ? &reference : nullptr;
    }
    return nullptr;
}

// ------------------------------------------------------------ binary: meshes

bool Bundle3D::loadMeshesBinary_0_1(MeshDatas& meshdatas)
{
    if (!seekToSection(MESHES, ""))
        return false;
    BundleReader& reader = _binaryReader;
    auto mesh = std::make_unique<MeshData>();
    std::uint32_t attribCount = 0;
    if (!reader.read(&attribCount) || attribCount == 0)
        return false;
    for (std::uint32_t i = 0; i < attribCount; ++i) {
        std::uint32_t usage = 0;
        std::uint32_t size = 0;
        if (!reader.read(&usage) || !reader.read(&size))
            return false;
        mesh->attributes.push_back(makeAttrib(size, 0x1406, slotOfUsage(usage)));
    }
    std::uint32_t vertexFloats = 0;
    if (!reader.read(&vertexFloats) || vertexFloats == 0 || !reader.readArray(vertexFloats, &mesh->vertices))
        return false;
    std::uint32_t indexCount = 0;
    std::vector<std::uint16_t> indices;
    if (!reader.read(&indexCount) || !reader.readArray(indexCount, &indices))
        return false;
    mesh->partAABBs.push_back(computeAABB(mesh->vertices, mesh->getVertexStride(), indices));
    mesh->partIndices.push_back(std::move(indices));
    if (!checkMesh(*mesh, _path.empty() ? _modelPath : _path))
        return false;
    meshdatas.meshes.push_back(mesh.release());
    return true;
}

bool Bundle3D::loadMeshesBinary(MeshDatas& meshdatas)
{
    if (!seekToSection(MESHES, ""))
        return false;
    BundleReader& reader = _binaryReader;
    const bool storedBoxes = !isVersion({"0.3", "0.4", "0.5"});
    const auto readMesh = [&](MeshData& mesh) {
        std::uint32_t attribCount = 0;
        if (!reader.read(&attribCount) || attribCount == 0)
            return false;
        for (std::uint32_t i = 0; i < attribCount; ++i) {
            std::uint32_t size = 0;
            if (!reader.read(&size))
                return false;
            const std::string type = reader.readString();
            const std::string slot = reader.readString();
            mesh.attributes.push_back(makeAttrib(size, parseGLKeyword(type), parseVertexAttribKeyword(slot)));
        }
        std::uint32_t vertexFloats = 0;
        if (!reader.read(&vertexFloats) || vertexFloats == 0 || !reader.readArray(vertexFloats, &mesh.vertices))
            return false;
        std::uint32_t partCount = 1;
        if (!reader.read(&partCount))
            partCount = 1;
        for (std::uint32_t p = 0; p < partCount; ++p) {
            mesh.partIds.push_back(reader.readString());
            std::uint32_t indexCount = 0;
            std::vector<std::uint16_t> indices;
            if (!reader.read(&indexCount) || !reader.readArray(indexCount, &indices))
                return false;
            if (storedBoxes) {
                float corners[6];
                if (reader.remaining() < sizeof corners || reader.read(corners, 4, 6) != 6)
                    return false;
                mesh.partAABBs.emplace_back(Vec3(corners[0], corners[1], corners[2]),
                                            Vec3(corners[3], corners[4], corners[5]));
            } else {
                mesh.partAABBs.push_back(computeAABB(mesh.vertices, mesh.getVertexStride(), indices));
            }
            mesh.partIndices.push_back(std::move(indices));
        }
        return checkMesh(mesh, _path.empty() ? _modelPath : _path);
    };
    std::uint32_t meshCount = 0;
    if (!reader.read(&meshCount))
        return false;
    for (std::uint32_t i = 0; i < meshCount; ++i) {
        auto mesh = std::make_unique<MeshData>();
        if (!readMesh(*mesh)) {
            meshdatas.reset();
            return false;
        }
        meshdatas.meshes.push_back(mesh.release());
    }
    return true;
}

// ------------------------------------------------------------ binary: materials

// Versions 0.1 and 0.2 keep only diffuse texture paths: one in 0.1 (which
// fails without it), a counted list ending early at an empty path in 0.2.
bool Bundle3D::loadDiffuseMaterialsBinary(MaterialDatas& materialdatas, bool counted)
{
    if (!seekToSection(MATERIALS, ""))
        return false;
    std::uint32_t count = 1;
    if (counted && !_binaryReader.read(&count))
        count = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string path = _binaryReader.readString();
        if (path.empty())
            break;
        MaterialData material;
        TextureData texture;
        texture.filename = fileBeside(_modelPath, path);
        texture.type = TextureData::DIFFUSE;
        material.textures.push_back(texture);
        materialdatas.materials.push_back(material);
    }
    return counted || !materialdatas.materials.empty();
}

bool Bundle3D::loadMaterialsBinary(MaterialDatas& materialdatas)
{
    if (!seekToSection(MATERIALS, ""))
        return false;
    BundleReader& reader = _binaryReader;
    std::uint32_t count = 1;
    if (!reader.read(&count))
        count = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        MaterialData material;
        material.id = reader.readString();
        // Colours and shininess: read past, not used. A material cut short here
        // ends the section, so a huge count over no bytes cannot loop on.
        float unused[14];
        if (reader.remaining() < sizeof unused || reader.read(unused, 4, 14) != 14)
            return false;
        std::uint32_t textureCount = 1;
        if (!reader.read(&textureCount))
            textureCount = 1;
        for (std::uint32_t t = 0; t < textureCount; ++t) {
            TextureData texture;
            texture.id = reader.readString();
            if (texture.id.empty())
                return false;
            const std::string path = reader.readString();
            if (path.empty())
                return false;
            texture.filename = fileBeside(_modelPath, path);
            float uvTransform[4];
            reader.read(uvTransform, 4, 4);
            texture.type = TextureData::parseUsage(reader.readString());
            texture.wrapS = parseGLKeyword(reader.readString());
            texture.wrapT = parseGLKeyword(reader.readString());
            material.textures.push_back(texture);
        }
        materialdatas.materials.push_back(material);
    }
    return true;
}

// ------------------------------------------------------------ binary: skin and nodes

bool Bundle3D::loadSkinDataBinary(SkinData* skindata)
{
    if (!seekToSection(MESH_SKIN, ""))
        return false;
    BundleReader& reader = _binaryReader;
    reader.readString();
    Mat4 bindShape;
    std::uint32_t boneCount = 0;
    if (!reader.readMatrix(bindShape.m) || !reader.read(&boneCount) || boneCount == 0)
        return false;
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        skindata->skinBoneNames.push_back(reader.readString());
        Mat4 inverseBindPose;
        if (!reader.readMatrix(inverseBindPose.m))
            return false;
        skindata->inverseBindPoses.push_back(inverseBindPose);
    }
    skindata->skinBoneTransforms.assign(boneCount, Mat4::IDENTITY);

    // Where a bone's transform goes, and its bone index.
    const auto placeBone = [skindata](const std::string& name, const Mat4& transform) {
        const std::int32_t skin = skindata->getSkinBoneNameIndex(name);
        if (skin >= 0) {
            skindata->skinBoneTransforms[static_cast<std::size_t>(skin)] = transform;
            return skin;
        }
        skindata->addNodeBoneName(name);
        skindata->nodeBoneTransforms.push_back(transform);
        return skindata->getBoneNameIndex(name);
    };
    const std::string rootName = reader.readString();
    Mat4 rootTransform;
    if (!reader.readMatrix(rootTransform.m))
        return false;
    skindata->rootBoneIndex = placeBone(rootName, rootTransform);

    // A skin that ends before its links has none.
    std::uint32_t linkCount = 0;
    if (!reader.read(&linkCount))
        return true;
    for (std::uint32_t i = 0; i < linkCount; ++i) {
        const std::string name = reader.readString();
        const std::string parentName = reader.readString();
        Mat4 transform;
        if (!reader.readMatrix(transform.m))
            return false;
        const std::int32_t index = placeBone(name, transform);
        std::int32_t parent = skindata->getSkinBoneNameIndex(parentName);
        if (parent < 0) {
            skindata->addNodeBoneName(parentName);
            parent = skindata->getBoneNameIndex(parentName);
        }
        skindata->boneChildren[parent].push_back(index);
    }
    return true;
}

NodeData* Bundle3D::parseNodesRecursivelyBinary(bool& skeleton, bool singleSprite, int depth)
{
    if (depth > kMaxNodeDepth) {
        log("Bundle3D: %s: nodes nested deeper than %d", _path.c_str(), kMaxNodeDepth);
        return nullptr;
    }
    BundleReader& reader = _binaryReader;
    auto node = std::make_unique<NodeData>();
    node->id = reader.readString();
    std::uint8_t isSkeleton = 0;
    if (!reader.read(&isSkeleton))
        return nullptr;
    if (isSkeleton)
        skeleton = true;
    Mat4 transform;
    std::uint32_t partCount = 0;
    if (!reader.readMatrix(transform.m) || !reader.read(&partCount))
        return nullptr;
    bool skinned = false;
    for (std::uint32_t i = 0; i < partCount; ++i) {
        auto part = std::make_unique<ModelData>();
        part->meshPartId = reader.readString();
        part->materialId = reader.readString();
        std::uint32_t boneCount = 0;
        if (part->meshPartId.empty() || part->materialId.empty() || !reader.read(&boneCount))
            return nullptr;
        for (std::uint32_t b = 0; b < boneCount; ++b) {
            part->bones.push_back(reader.readString());
            Mat4 inverseBindPose;
            if (!reader.readMatrix(inverseBindPose.m))
                return nullptr;
            part->inverseBindPoses.push_back(inverseBindPose);
        }
        skinned = skinned || boneCount > 0;
        std::uint32_t uvMappings = 0;
        if (!reader.read(&uvMappings))
            return nullptr;
        for (std::uint32_t u = 0; u < uvMappings; ++u) {
            std::uint32_t count = 0;
            if (!reader.read(&count) || count > reader.remaining() / 4)
                return nullptr;
            reader.seek(static_cast<std::int64_t>(count) * 4, 1);
        }
        node->parts.push_back(part.release());
    }
    const bool older = isVersion({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6"});
    node->transform = older && (singleSprite || skinned) ? Mat4::IDENTITY : transform;
    std::uint32_t childCount = 0;
    if (!reader.read(&childCount))
        return nullptr;
    for (std::uint32_t i = 0; i < childCount; ++i) {
        // A child that fails is left out; one that cannot even start ends the list.
        const std::int64_t before = reader.tell();
        if (NodeData* child = parseNodesRecursivelyBinary(skeleton, singleSprite, depth + 1))
            node->children.push_back(child);
        else if (reader.tell() == before || reader.eof())
            break;
    }
    return node.release();
}

bool Bundle3D::loadNodesBinary(NodeDatas& nodedatas)
{
    if (!seekToSection(NODES, ""))
        return false;
    std::uint32_t count = 0;
    if (!_binaryReader.read(&count))
        return false;
    // Every node takes bytes, failed ones too: more nodes than bytes is damage.
    if (count > _binaryReader.remaining()) {
        log("Bundle3D: %s: %u nodes in %llu bytes", _path.c_str(), count,
            static_cast<unsigned long long>(_binaryReader.remaining()));
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        bool skeleton = false;
        NodeData* node = parseNodesRecursivelyBinary(skeleton, count == 1, 0);
        (skeleton ? nodedatas.skeleton : nodedatas.nodes).push_back(node);
    }
    return true;
}

// ------------------------------------------------------------ binary: animations

bool Bundle3D::loadAnimationDataBinary(const std::string& id, Animation3DData* animationdata)
{
    const bool oldest = isVersion({"0.1", "0.2", "0.3", "0.4"});
    const std::string sectionId = oldest || id.empty() ? std::string() : id + "animation";
    if (!seekToSection(ANIMATIONS, sectionId))
        return false;
    BundleReader& reader = _binaryReader;
    const bool keysAlwaysFull = isVersion({"0.1", "0.2", "0.3"});
    std::uint32_t animationCount = 1;
    if (isVersion({"0.3", "0.4"}) && !reader.read(&animationCount))
        return false;
    for (std::uint32_t a = 0; a < animationCount; ++a) {
        animationdata->reset();
        const std::string animationId = reader.readString();
        std::uint32_t boneCount = 0;
        if (!reader.read(&animationdata->totalTime) || !reader.read(&boneCount))
            return false;
        for (std::uint32_t b = 0; b < boneCount; ++b) {
            const std::string bone = reader.readString();
            std::uint32_t keyCount = 0;
            if (!reader.read(&keyCount))
                return false;
            for (std::uint32_t k = 0; k < keyCount; ++k) {
                float time = 0.0f;
                std::uint8_t flags = 0x7;
                if (!reader.read(&time) || (!keysAlwaysFull && !reader.read(&flags)))
                    return false;
                if (flags & 0x1) {
                    float q[4];
                    if (reader.remaining() < sizeof q || reader.read(q, 4, 4) != 4)
                        return false;
                    animationdata->rotationKeys[bone].push_back({time, Quaternion(q[0], q[1], q[2], q[3])});
                }
                for (const auto& [bit, keys] : {std::make_pair(0x2, &animationdata->scaleKeys),
                                                std::make_pair(0x4, &animationdata->translationKeys)}) {
                    if (!(flags & bit))
                        continue;
                    float v[3];
                    if (reader.remaining() < sizeof v || reader.read(v, 4, 3) != 3)
                        return false;
                    (*keys)[bone].push_back({time, Vec3(v[0], v[1], v[2])});
                }
            }
        }
        if (id.empty() || id == animationId)
            return true;
    }
    animationdata->reset();
    return false;
}

// ------------------------------------------------------------ .obj

namespace {

// Material libraries come through the engine's file utilities too. What
// cannot be read is kept to be said with the model's name.
class FileUtilsMaterialReader : public tinyobj::MaterialReader {
public:
    explicit FileUtilsMaterialReader(std::string directory) : _directory(std::move(directory)) {}

    bool operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string* warn, std::string* err) override
    {
        if (!isNameInGameFolders(_directory, matId)) {
            problems.push_back("material library " + matId + " lies outside the game's folders");
            return false;
        }
        const std::string path = _directory + matId;
        FileUtils* files = FileUtils::getInstance();
        if (!files->isFileExist(path)) {
            problems.push_back("material library " + path + " not found");
            return false;
        }
        std::istringstream stream(files->getStringFromFile(path));
        tinyobj::LoadMtl(matMap, materials, &stream, warn, err);
        return true;
    }

    std::vector<std::string> problems;

private:
    std::string _directory;
};

// The most corners of any face line ("f" and its vertex words), read before
// the parser triangulates: linear in the text.
std::size_t mostFaceCorners(const std::string& text)
{
    std::size_t most = 0;
    std::size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        while (at < end && blank(text[at]))
            ++at;
        if (at + 1 < end && text[at] == 'f' && blank(text[at + 1])) {
            std::size_t words = 0;
            for (std::size_t i = at + 1; i < end; ++i)
                if (!blank(text[i]) && blank(text[i - 1]))
                    ++words;
            most = std::max(most, words);
        }
        at = end + 1;
    }
    return most;
}

// One vertex per distinct (position, normal, texture coordinate) triple of a
// shape, in order of first use, as the index lists need.
struct ShapeVertices {
    std::map<std::tuple<int, int, int>, std::uint32_t> ids;
    std::vector<std::tuple<int, int, int>> order;

    std::uint32_t idOf(const tinyobj::index_t& index)
    {
        const auto key = std::make_tuple(index.vertex_index, index.normal_index, index.texcoord_index);
        const auto [at, added] = ids.emplace(key, static_cast<std::uint32_t>(order.size()));
        if (added)
            order.push_back(key);
        return at->second;
    }
};

} // namespace

std::string Bundle3D::fileBeside(const std::string& folder, const std::string& name)
{
    if (isNameInGameFolders(folder, name))
        return folder + name;
    log("Bundle3D: the file name \"%s\" leaves the game's folders; left out", name.c_str());
    return std::string();
}

bool Bundle3D::loadObj(MeshDatas& meshdatas, MaterialDatas& materialdatas, NodeDatas& nodedatas,
                       const std::string& fullPath, const char* mtlBasePath)
{
    meshdatas.reset();
    materialdatas.reset();
    nodedatas.reset();
    const auto slash = fullPath.find_last_of("/\\");
    const std::string mtlDirectory =
        mtlBasePath ? std::string(mtlBasePath) : (slash == std::string::npos ? "" : fullPath.substr(0, slash + 1));

    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(fullPath)) {
        log("Bundle3D: cannot read %s", fullPath.c_str());
        return false;
    }
    const std::string text = files->getStringFromFile(fullPath);
    const std::size_t corners = mostFaceCorners(text);
    if (corners > kMaxObjFaceCorners) {
        log("Bundle3D: %s: a face of %zu corners (more than %zu)", fullPath.c_str(), corners, kMaxObjFaceCorners);
        return false;
    }
    std::istringstream stream(text);
    FileUtilsMaterialReader materialReader(mtlDirectory);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    std::string err;
    const bool parsed =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &materialReader, true, false);
    if (!parsed || !err.empty()) {
        log("Bundle3D: %s: %s", fullPath.c_str(), err.empty() ? "not an object file" : err.c_str());
        return false;
    }
    // The reader's warnings, one line each. Where a library is named missing
    // above, the reader's own words on it (a general one, one per material
    // the model uses) follow from that one and are left out.
    for (const std::string& problem : materialReader.problems)
        logOnce("Bundle3D: %s: %s; drawn with the default material", fullPath.c_str(), problem.c_str());
    const auto followsFromMissingLibrary = [&](const std::string& line) {
        return !materialReader.problems.empty() &&
               (line.rfind("Failed to load material file", 0) == 0 || line.rfind("material [", 0) == 0);
    };
    std::istringstream warnings(warn);
    for (std::string line; std::getline(warnings, line);)
        if (!line.empty() && !followsFromMissingLibrary(line))
            logOnce("Bundle3D: %s: %s", fullPath.c_str(), line.c_str());

    const std::string textureDirectory = directoryOf(fullPath);
    // Only a material's diffuse texture is read, and a mesh without one is
    // drawn black: a colour alone is said for each material the faces use.
    std::vector<bool> used(materials.size(), false);
    for (const tinyobj::shape_t& shape : shapes)
        for (const int id : shape.mesh.material_ids)
            if (id >= 0 && static_cast<std::size_t>(id) < used.size())
                used[static_cast<std::size_t>(id)] = true;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        MaterialData material;
        material.id = std::to_string(m);
        TextureData texture;
        if (!materials[m].diffuse_texname.empty()) {
            texture.filename = fileBeside(textureDirectory, materials[m].diffuse_texname);
            // Named here with its model; the material then draws untextured.
            if (!files->isFileExist(texture.filename)) {
                logOnce("Bundle3D: %s: texture %s of material '%s' not found; its faces are drawn black, as without "
                        "a texture",
                        fullPath.c_str(), texture.filename.c_str(), materials[m].name.c_str());
                texture.filename.clear();
            }
        } else if (used[m]) {
            const tinyobj::real_t* kd = materials[m].diffuse;
            if (kd[0] != 0 || kd[1] != 0 || kd[2] != 0)
                logOnce("Bundle3D: %s: material '%s' has a colour (Kd %g %g %g) and no texture; only textures are "
                        "read, so its faces are drawn black (give it a map_Kd texture of that colour)",
                        fullPath.c_str(), materials[m].name.c_str(), static_cast<double>(kd[0]),
                        static_cast<double>(kd[1]), static_cast<double>(kd[2]));
        }
        texture.type = TextureData::DIFFUSE;
        material.textures.push_back(texture);
        materialdatas.materials.push_back(material);
    }

    int partNumber = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        auto mesh = std::make_unique<MeshData>();
        ShapeVertices vertices;
        std::map<int, std::vector<std::uint16_t>> groups;
        bool hasNormals = false;
        bool hasTexCoords = false;
        const std::size_t triangles = shape.mesh.indices.size() / 3;
        for (std::size_t f = 0; f < triangles; ++f) {
            const int materialId = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
            auto& group =
                groups[materialId < 0 || static_cast<std::size_t>(materialId) >= materials.size() ? -1 : materialId];
            for (std::size_t c = 0; c < 3; ++c) {
                const tinyobj::index_t& index = shape.mesh.indices[f * 3 + c];
                const auto position = static_cast<std::size_t>(index.vertex_index);
                if (index.vertex_index < 0 || position * 3 + 2 >= attrib.vertices.size() ||
                    (index.normal_index >= 0 &&
                     static_cast<std::size_t>(index.normal_index) * 3 + 2 >= attrib.normals.size()) ||
                    (index.texcoord_index >= 0 &&
                     static_cast<std::size_t>(index.texcoord_index) * 2 + 1 >= attrib.texcoords.size())) {
                    log("Bundle3D: %s: a face refers past the vertex lists", fullPath.c_str());
                    meshdatas.reset();
                    nodedatas.reset();
                    return false;
                }
                hasNormals = hasNormals || index.normal_index >= 0;
                hasTexCoords = hasTexCoords || index.texcoord_index >= 0;
                const std::uint32_t id = vertices.idOf(index);
                if (id > 0xFFFF) {
                    log("Bundle3D: %s: shape %s has more vertices than 16-bit indices reach", fullPath.c_str(),
                        shape.name.c_str());
                    meshdatas.reset();
                    nodedatas.reset();
                    return false;
                }
                group.push_back(static_cast<std::uint16_t>(id));
            }
        }
        mesh->attributes.push_back(makeAttrib(3, 0x1406, 0));
        if (hasNormals)
            mesh->attributes.push_back(makeAttrib(3, 0x1406, 6));
        if (hasTexCoords)
            mesh->attributes.push_back(makeAttrib(2, 0x1406, 2));
        for (const auto& [v, n, t] : vertices.order) {
            const float* position = &attrib.vertices[static_cast<std::size_t>(v) * 3];
            mesh->vertices.insert(mesh->vertices.end(), position, position + 3);
            if (hasNormals) {
                const float* normal = n >= 0 ? &attrib.normals[static_cast<std::size_t>(n) * 3] : nullptr;
                for (int i = 0; i < 3; ++i)
                    mesh->vertices.push_back(normal ? normal[i] : 0.0f);
            }
            if (hasTexCoords) {
                const float* uv = t >= 0 ? &attrib.texcoords[static_cast<std::size_t>(t) * 2] : nullptr;
                mesh->vertices.push_back(uv ? uv[0] : 0.0f);
                mesh->vertices.push_back(uv ? uv[1] : 0.0f);
            }
        }
        auto* node = new NodeData();
        node->id = shape.name;
        for (auto& [materialId, indices] : groups) {
            const std::string partId = std::to_string(partNumber++);
            mesh->partAABBs.push_back(computeAABB(mesh->vertices, mesh->getVertexStride(), indices));
            mesh->partIds.push_back(partId);
            mesh->partIndices.push_back(std::move(indices));
            auto* part = new ModelData();
            part->meshPartId = partId;
            part->materialId = materialId < 0 ? std::string() : std::to_string(materialId);
            node->parts.push_back(part);
        }
        nodedatas.nodes.push_back(node);
        meshdatas.meshes.push_back(mesh.release());
    }
    return true;
}

std::vector<Vec3> Bundle3D::getTrianglesList(const std::string& path)
{
    std::vector<Vec3> corners;
    if (path.size() <= 4)
        return corners;
    Bundle3D* bundle = createBundle();
    if (!bundle)
        return corners;
    MeshDatas meshes;
    bool loaded = false;
    if (FileUtils::getInstance()->getFileExtension(path) == ".obj") {
        MaterialDatas materials;
        NodeDatas nodes;
        loaded = loadObj(meshes, materials, nodes, path);
    } else {
        loaded = bundle->load(path) && bundle->loadMeshes(meshes);
    }
    destroyBundle(bundle);
    if (!loaded)
        return corners;
    for (const MeshData* mesh : meshes.meshes) {
        const std::size_t floats = static_cast<std::size_t>(mesh->getVertexStride() / 4);
        for (const auto& part : mesh->partIndices)
            for (std::uint16_t index : part)
                if (index * floats + 2 < mesh->vertices.size())
                    corners.emplace_back(mesh->vertices[index * floats], mesh->vertices[index * floats + 1],
                                         mesh->vertices[index * floats + 2]);
    }
    return corners;
}

} // namespace ge
