// The ".c3t" half of the model loader: the same records as the binary
// format, read from a JSON document. Members of the wrong kind read as their
// defaults (empty, 0, identity) instead of failing the whole file.
#include "engine/3d/Bundle3DJson.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <memory>

namespace ge {

namespace {

using JsonValue = rapidjson::Value;

// Node trees nested deeper than this are taken as damage.
constexpr int kMaxNodeDepth = 128;

// FindMember may be called only on an object, so other kinds are turned away first. The pointer
// refers into the parsed document and lasts no longer than it.
const JsonValue* member(const JsonValue& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// Missing and wrong-kind members both give null, so callers handle the two cases with one test.
const JsonValue* arrayMember(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    return value && value->IsArray() ? value : nullptr;
}

std::string stringOf(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    // Passing the length keeps text after an embedded zero character, which a JSON string may
    // hold.
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

float floatOf(const JsonValue& value)
{
    return value.IsNumber() ? static_cast<float>(value.GetDouble()) : 0.0f;
}

float floatOf(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    return value ? floatOf(*value) : 0.0f;
}

// Only numbers written as integers count: 3.0 is held as a double and gives 0. Unsigned values
// above the signed range turn negative, so callers that need a size reject or clamp negatives.
std::int64_t intOf(const JsonValue& value)
{
    return value.IsInt64() ? value.GetInt64() : (value.IsUint64() ? static_cast<std::int64_t>(value.GetUint64()) : 0);
}

// Up to n numbers of an array member into out; the rest keep their value.
void readFloats(const JsonValue& object, const char* key, float* out, rapidjson::SizeType n)
{
    if (const JsonValue* list = arrayMember(object, key))
        for (rapidjson::SizeType i = 0; i < list->Size() && i < n; ++i)
            out[i] = floatOf((*list)[i]);
}

// A short array replaces only the leading elements: 12 numbers fill m[0] to m[11] and the last
// four keep their defaults.
Mat4 matrixOf(const JsonValue& object, const char* key)
{
    Mat4 matrix;
    readFloats(object, key, matrix.m, 16);
    return matrix;
}

MeshVertexAttrib attribOf(const JsonValue& object)
{
    MeshVertexAttrib attrib;
    const JsonValue* size = member(object, "size");
    const std::int64_t components = size ? intOf(*size) : 0;
    // The range is tested on the 64-bit value, before narrowing. A size of 4294967299 would
    // otherwise be cut to 3 and look valid; here it becomes -1. A missing size gives 0.
    attrib.size =
        components < 0 || components > Bundle3D::kMaxAttribComponents ? -1 : static_cast<std::int32_t>(components);
    attrib.type = parseGLKeyword(stringOf(object, "type"));
    attrib.attribute = parseVertexAttribKeyword(stringOf(object, "attribute"));
    attrib.sizeInBytes = Bundle3D::attribBytes(attrib.size);
    return attrib;
}

void readAttributes(const JsonValue& object, MeshData& mesh)
{
    if (const JsonValue* attributes = arrayMember(object, "attributes"))
        for (const JsonValue& attribute : attributes->GetArray())
            mesh.attributes.push_back(attribOf(attribute));
}

// The result has exactly the declared length, with zeros where the list is shorter. Both callers
// cap that length at the list's size, so a file cannot ask for a huge allocation with a number
// alone. Each value keeps its low 16 bits.
std::vector<std::uint16_t> indicesOf(const JsonValue& list, std::size_t declared)
{
    std::vector<std::uint16_t> indices(declared, 0);
    for (rapidjson::SizeType i = 0; i < list.Size() && i < declared; ++i)
        indices[i] = static_cast<std::uint16_t>(intOf(list[i]) & 0xFFFF);
    return indices;
}

const JsonValue* firstElement(const JsonValue& object, const char* key)
{
    const JsonValue* list = arrayMember(object, key);
    return list && !list->Empty() ? &(*list)[0] : nullptr;
}

} // namespace

bool Bundle3D::loadJson(const std::string& path)
{
    clear();
    // The text is kept in a member because in-place parsing decodes strings inside it and the
    // document's values point there. It must stay unchanged for as long as _json is used.
    _jsonBuffer = FileUtils::getInstance()->getStringFromFile(path);
    _json = std::make_unique<Json>();
    // Iterative parsing: a deeply nested text cannot exhaust the stack.
    _json->document.ParseInsitu<rapidjson::kParseIterativeFlag>(&_jsonBuffer[0]);
    if (_jsonBuffer.empty() || _json->document.HasParseError() || !_json->document.IsObject()) {
        log("Bundle3D: %s is no JSON model", path.c_str());
        clear();
        return false;
    }
    // An array here is taken as version 1.2. Any other kind that is not a string, or no member at
    // all, leaves _version empty.
    const JsonValue* version = member(_json->document, "version");
    if (version && version->IsArray())
        _version = "1.2";
    else
        _version = stringOf(_json->document, "version");
    return true;
}

// A document without meshes is a success that adds nothing. Attributes and vertices are read
// before the parts, since computing a part's box needs both the stride and the vertex data.
bool Bundle3D::loadMeshesJson(MeshDatas& meshdatas)
{
    const JsonValue* meshes = _json ? arrayMember(_json->document, "meshes") : nullptr;
    if (!meshes)
        return true;
    for (const JsonValue& object : meshes->GetArray()) {
        auto mesh = std::make_unique<MeshData>();
        readAttributes(object, *mesh);
        if (const JsonValue* vertices = arrayMember(object, "vertices")) {
            mesh->vertices.reserve(vertices->Size());
            for (const JsonValue& value : vertices->GetArray())
                mesh->vertices.push_back(floatOf(value));
        }
        // Stored boxes are used only if the mesh itself has an "aabb" member and the part has one
        // of exactly six numbers; otherwise the box is computed from the vertices the part's
        // indices select.
        const bool storedBoxes = member(object, "aabb") != nullptr;
        if (const JsonValue* parts = arrayMember(object, "parts")) {
            // Each part adds one entry to partIds, partAABBs and partIndices, even when its
            // indices are missing, so the three lists stay aligned by position.
            for (const JsonValue& part : parts->GetArray()) {
                mesh->partIds.push_back(stringOf(part, "id"));
                const JsonValue* list = arrayMember(part, "indices");
                std::vector<std::uint16_t> indices =
                    list ? indicesOf(*list, list->Size()) : std::vector<std::uint16_t>();
                const JsonValue* box = arrayMember(part, "aabb");
                if (storedBoxes && box && box->Size() == 6) {
                    float corners[6] = {};
                    readFloats(part, "aabb", corners, 6);
                    mesh->partAABBs.emplace_back(Vec3(corners[0], corners[1], corners[2]),
                                                 Vec3(corners[3], corners[4], corners[5]));
                } else {
                    mesh->partAABBs.push_back(computeAABB(mesh->vertices, mesh->getVertexStride(), indices));
                }
                mesh->partIndices.push_back(std::move(indices));
            }
        }
        // One rejected mesh fails the whole load: the meshes already handed over are deleted here,
        // and the current one is freed by its unique_ptr.
        if (!checkMesh(*mesh, _path)) {
            meshdatas.reset();
            return false;
        }
        meshdatas.meshes.push_back(mesh.release());
    }
    return true;
}

// This layout has a single mesh, in the first "mesh" element and its first "body". If either is
// missing the load succeeds with nothing added. The one part gets indices and a box but no id, so
// partIds stays empty.
bool Bundle3D::loadMeshesJson_0_1(MeshDatas& meshdatas)
{
    const JsonValue* object = _json ? firstElement(_json->document, "mesh") : nullptr;
    const JsonValue* body = object ? firstElement(*object, "body") : nullptr;
    if (!object || !body)
        return true;
    auto mesh = std::make_unique<MeshData>();
    readAttributes(*object, *mesh);
    // The declared sizes rule; they cannot claim more than the arrays could hold.
    const JsonValue* vertexSize = member(*body, "vertexsize");
    const JsonValue* vertices = arrayMember(*body, "vertices");
    // A missing or negative size becomes 0 before the unsigned cast, which would otherwise make it
    // enormous. The smaller of declared and available then wins: 24 declared with 20 present gives
    // 20 floats, 24 declared with 30 present gives 24.
    const std::size_t floats = vertexSize ? static_cast<std::size_t>(std::max<std::int64_t>(intOf(*vertexSize), 0)) : 0;
    const std::size_t available = vertices ? vertices->Size() : 0;
    mesh->vertices.assign(std::min(floats, available), 0.0f);
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i)
        mesh->vertices[i] = floatOf((*vertices)[static_cast<rapidjson::SizeType>(i)]);
    const JsonValue* indexNum = member(*body, "indexnum");
    const JsonValue* indexList = arrayMember(*body, "indices");
    const std::size_t declared = indexNum ? static_cast<std::size_t>(std::max<std::int64_t>(intOf(*indexNum), 0)) : 0;
    std::vector<std::uint16_t> indices = indexList
                                             ? indicesOf(*indexList, std::min<std::size_t>(declared, indexList->Size()))
                                             : std::vector<std::uint16_t>();
    mesh->partAABBs.push_back(computeAABB(mesh->vertices, mesh->getVertexStride(), indices));
    mesh->partIndices.push_back(std::move(indices));
    // Unlike loadMeshesJson, a rejection here leaves meshdatas as it was.
    if (!checkMesh(*mesh, _path))
        return false;
    meshdatas.meshes.push_back(mesh.release());
    return true;
}

// A missing "materials" array is a failure here, whereas missing meshes are not.
bool Bundle3D::loadMaterialsJson(MaterialDatas& materialdatas)
{
    const JsonValue* materials = _json ? arrayMember(_json->document, "materials") : nullptr;
    if (!materials)
        return false;
    for (const JsonValue& object : materials->GetArray()) {
        MaterialData material;
        material.id = stringOf(object, "id");
        if (const JsonValue* textures = arrayMember(object, "textures")) {
            for (const JsonValue& entry : textures->GetArray()) {
                TextureData texture;
                const std::string filename = stringOf(entry, "filename");
                // An empty name stays empty instead of being resolved against the model's path, so
                // it can still be recognised as no texture.
                texture.filename = filename.empty() ? filename : fileBeside(_modelPath, filename);
                texture.type = TextureData::parseUsage(stringOf(entry, "type"));
                texture.wrapS = parseGLKeyword(stringOf(entry, "wrapModeU"));
                texture.wrapT = parseGLKeyword(stringOf(entry, "wrapModeV"));
                material.textures.push_back(texture);
            }
        }
        materialdatas.materials.push_back(material);
    }
    return true;
}

bool Bundle3D::loadMaterialsJson_0_1(MaterialDatas& materialdatas)
{
    const JsonValue* list = _json ? arrayMember(_json->document, "material") : nullptr;
    if (!list)
        return false;
    // An empty list or a first entry without "base" succeeds without adding a material; only a
    // missing "material" array fails. The material built below has one diffuse texture and no id.
    const JsonValue* base = list->Empty() ? nullptr : firstElement((*list)[0], "base");
    if (!base)
        return true;
    MaterialData material;
    TextureData texture;
    const std::string filename = stringOf(*base, "filename");
    texture.filename = filename.empty() ? filename : fileBeside(_modelPath, filename);
    texture.type = TextureData::DIFFUSE;
    material.textures.push_back(texture);
    materialdatas.materials.push_back(material);
    return true;
}

bool Bundle3D::loadMaterialsJson_0_2(MaterialDatas& materialdatas)
{
    const JsonValue* list = _json ? arrayMember(_json->document, "material") : nullptr;
    if (!list)
        return false;
    // All entries fold into one material without an id, each as a diffuse texture, so a lookup by
    // usage returns the first. An empty list still adds a material, one with no textures.
    MaterialData material;
    for (const JsonValue& entry : list->GetArray()) {
        TextureData texture;
        const std::string filename = stringOf(entry, "textures");
        texture.filename = filename.empty() ? filename : fileBeside(_modelPath, filename);
        texture.type = TextureData::DIFFUSE;
        material.textures.push_back(texture);
    }
    materialdatas.materials.push_back(material);
    return true;
}

namespace {

// Builds a node and its subtree; the caller owns the result. Null means the node was too deep or
// had a bad part, and then its subtree is lost too. The depth limit matters because the parser
// accepts any nesting while this function recurses: the top node has depth 0, so depth 128 is the
// last one read.
NodeData* readNode(const JsonValue& object, bool singleSprite, bool olderTransforms, int depth)
{
    if (depth > kMaxNodeDepth)
        return nullptr;
    auto node = std::make_unique<NodeData>();
    node->id = stringOf(object, "id");
    node->transform = matrixOf(object, "transform");
    bool skinned = false;
    if (const JsonValue* parts = arrayMember(object, "parts")) {
        for (const JsonValue& entry : parts->GetArray()) {
            auto part = std::make_unique<ModelData>();
            part->meshPartId = stringOf(entry, "meshpartid");
            part->materialId = stringOf(entry, "materialid");
            // Returning early frees the node together with the parts already attached, because
            // NodeData deletes its parts.
            if (part->meshPartId.empty() || part->materialId.empty())
                return nullptr;
            if (const JsonValue* bones = arrayMember(entry, "bones")) {
                for (const JsonValue& bone : bones->GetArray()) {
                    if (!member(bone, "node"))
                        return nullptr;
                    // Name and matrix are pushed together so that bones[i] and inverseBindPoses[i]
                    // describe the same bone.
                    part->bones.push_back(stringOf(bone, "node"));
                    part->inverseBindPoses.push_back(matrixOf(bone, "transform"));
                }
                skinned = skinned || !bones->Empty();
            }
            node->parts.push_back(part.release());
        }
    }
    // Has to follow the parts loop, which finds out whether the node is skinned. That flag covers
    // this node's own parts only, while singleSprite is handed down, so with one top-level node
    // every transform in an older file becomes identity.
    if (olderTransforms && (singleSprite || skinned))
        node->transform = Mat4::IDENTITY;
    if (const JsonValue* children = arrayMember(object, "children"))
        for (const JsonValue& child : children->GetArray())
            if (NodeData* built = readNode(child, singleSprite, olderTransforms, depth + 1))
                node->children.push_back(built);
    return node.release();
}

// One object of the bone hierarchy, then its children depth first, numbering
// bones as they are met.
void walkSkinHierarchy(const JsonValue& object, SkinData& skin, int depth)
{
    const Mat4 transform = matrixOf(object, "tansform");
    const std::string name = stringOf(object, "id");
    std::int32_t index = skin.getSkinBoneNameIndex(name);
    // A skin bone already has its place, so its transform is written by index; the caller must
    // have sized skinBoneTransforms first. Other names become node bones, numbered after the skin
    // bones. With skin bones hip and knee, a parent named root gets 2 + 0 = 2, and its link to hip
    // is stored as boneChildren[2] = {0}.
    if (index >= 0) {
        skin.skinBoneTransforms[static_cast<std::size_t>(index)] = transform;
    } else {
        skin.addNodeBoneName(name);
        skin.nodeBoneTransforms.push_back(transform);
        index = skin.getBoneNameIndex(name);
    }
    // The first object visited becomes the root; deeper calls find the index already set.
    if (skin.rootBoneIndex == -1)
        skin.rootBoneIndex = index;
    const JsonValue* children = arrayMember(object, "children");
    // Beyond the limit the walk stops descending but keeps what it has, where readNode would give
    // up the node.
    if (!children || depth >= kMaxNodeDepth)
        return;
    for (const JsonValue& child : children->GetArray()) {
        const std::string childName = stringOf(child, "id");
        std::int32_t childIndex = skin.getSkinBoneNameIndex(childName);
        // The child needs a number before the link can be stored. The call below then finds the
        // name present and only appends its transform, before any other name is added, so with
        // distinct names nodeBoneTransforms follows the order of nodeBoneNames.
        if (childIndex < 0) {
            skin.addNodeBoneName(childName);
            childIndex = skin.getBoneNameIndex(childName);
        }
        skin.boneChildren[index].push_back(childIndex);
        walkSkinHierarchy(child, skin, depth + 1);
    }
}

} // namespace

bool Bundle3D::loadNodesJson(NodeDatas& nodedatas)
{
    const JsonValue* nodes = _json ? arrayMember(_json->document, "nodes") : nullptr;
    if (!nodes)
        return false;
    // In files of these versions, readNode replaces the transforms of single or skinned nodes.
    const bool older = isVersion({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6"});
    const bool single = nodes->Size() == 1;
    for (const JsonValue& object : nodes->GetArray()) {
        NodeData* node = readNode(object, single, older, 0);
        // Only a literal true selects the skeleton list; 1 or "true" does not. A null node is
        // still pushed, so a failed node does not fail the load.
        const JsonValue* skeleton = member(object, "skeleton");
        (skeleton && skeleton->IsTrue() ? nodedatas.skeleton : nodedatas.nodes).push_back(node);
    }
    return true;
}

// The "skin" array is read by position: element 0 holds the bones, element 1 the root of the
// hierarchy. Without the bones nothing is changed and the result is false.
bool Bundle3D::loadSkinDataJson(SkinData* skindata)
{
    const JsonValue* skin = _json ? arrayMember(_json->document, "skin") : nullptr;
    const JsonValue* bones = skin && !skin->Empty() ? arrayMember((*skin)[0], "bones") : nullptr;
    if (!bones)
        return false;
    for (const JsonValue& bone : bones->GetArray()) {
        skindata->addSkinBoneName(stringOf(bone, "node"));
        skindata->inverseBindPoses.push_back(matrixOf(bone, "bindshape"));
    }
    // Sized once all skin names are known, because the walk writes into it by index. Bones the
    // hierarchy never mentions keep the identity.
    skindata->skinBoneTransforms.assign(skindata->skinBoneNames.size(), Mat4::IDENTITY);
    // Bones without a hierarchy still count as success; no root or child links are set.
    if (skin->Size() < 2)
        return true;

    walkSkinHierarchy((*skin)[1], *skindata, 0);
    return true;
}

bool Bundle3D::loadAnimationDataJson(const std::string& id, Animation3DData* animationdata)
{
    // The member holding the animations is named differently in these two versions.
    const char* key = isVersion({"1.2", "0.2"}) ? "animation" : "animations";
    const JsonValue* animations = _json ? arrayMember(_json->document, key) : nullptr;
    if (!animations || animations->Empty())
        return false;
    const JsonValue* chosen = nullptr;
    if (id.empty()) {
        chosen = &(*animations)[0];
    } else {
        // The search runs on after a match, so among animations sharing an id the last one wins.
        // An empty id takes the first animation.
        for (const JsonValue& animation : animations->GetArray())
            if (stringOf(animation, "id") == id)
                chosen = &animation;
    }
    // Until this point animationdata is untouched, so an unknown id leaves the caller's record as
    // it was.
    if (!chosen)
        return false;
    animationdata->totalTime = floatOf(*chosen, "length");
    if (const JsonValue* bones = arrayMember(*chosen, "bones")) {
        for (const JsonValue& bone : bones->GetArray()) {
            // Tracks are keyed by this name: two entries with the same boneId append to the same
            // tracks. Keys stay in file order and are not sorted by time.
            const std::string name = stringOf(bone, "boneId");
            const JsonValue* keyframes = arrayMember(bone, "keyframes");
            if (!keyframes)
                continue;
            for (const JsonValue& frame : keyframes->GetArray()) {
                const float time = floatOf(frame, "keytime");
                // Presence is tested for each channel so that an absent one adds no key. A frame
                // at 0.5 with only a rotation adds one entry to rotationKeys and leaves the other
                // tracks alone.
                if (member(frame, "translation")) {
                    Vec3 v;
                    // Writes three floats starting at x, which relies on x, y and z lying next to
                    // each other in Vec3.
                    readFloats(frame, "translation", &v.x, 3);
                    animationdata->translationKeys[name].push_back({time, v});
                }
                if (member(frame, "rotation")) {
                    float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    readFloats(frame, "rotation", q, 4);
                    animationdata->rotationKeys[name].push_back({time, Quaternion(q[0], q[1], q[2], q[3])});
                }
                if (member(frame, "scale")) {
                    Vec3 v;
                    readFloats(frame, "scale", &v.x, 3);
                    animationdata->scaleKeys[name].push_back({time, v});
                }
            }
        }
    }
    return true;
}

} // namespace ge
