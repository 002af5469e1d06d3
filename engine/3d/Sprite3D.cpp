/*
 * Builds a model sprite from a file or the cache and draws its meshes. From the data read, vertex
 * data is made first, then the skeleton; then nodes become meshes of this sprite, child sprites or
 * children of attach nodes, and materials are chosen last. Node and material data go to the cache
 * so that later sprites skip the file. The asynchronous route reads on a worker and builds in a
 * completion. A draw updates the bones and switches materials when the lighting changes before it
 * passes the meshes on.
 */
#include "engine/3d/Sprite3D.h"

#include "engine/3d/AttachNode.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Mesh.h"
#include "engine/3d/MeshSkin.h"
#include "engine/3d/MeshVertexData.h"
#include "engine/3d/ModelTexture.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/3d/Sprite3DCache.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/3d/Sprite3DMaterial.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Retained.h"
#include "engine/platform/LoaderFile.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ge {

namespace {

constexpr std::uint32_t kRenderAs3DFlag = 8;
constexpr std::uint32_t kLinear = 0x2601;

// Position, rotation and scale of a model transform, applied to a node.
void applyTransform(Node* node, const Mat4& transform)
{
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    transform.decompose(&scale, &rotation, &translation);
    node->setPosition3D(translation);
    node->setRotationQuat(rotation);
    node->setScaleX(scale.x);
    node->setScaleY(scale.y);
    node->setScaleZ(scale.z);
}

} // namespace

// ---------------------------------------------------------------- creation

Sprite3D* Sprite3D::create()
{
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite)
        return nullptr;
    sprite->init();
    sprite->autorelease();
    return sprite;
}

Sprite3D* Sprite3D::create(const std::string& modelPath)
{
    if (!checkLoaderFile("Sprite3D", modelPath))
        return nullptr;
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite)
        return nullptr;
    // The sprite is not in the autorelease pool yet, so a failure deletes it directly; autorelease
    // follows only on success.
    if (!sprite->initWithFile(modelPath)) {
        logUnparsedFile("Sprite3D", modelPath);
        delete sprite;
        return nullptr;
    }
    const Rect box = sprite->getBoundingBox();
    sprite->_contentSize = box.size;
    sprite->autorelease();
    return sprite;
}

Sprite3D* Sprite3D::create(const std::string& modelPath, const std::string& texturePath)
{
    const LoadBudget::Use load;
    Sprite3D* sprite = create(modelPath);
    if (sprite)
        sprite->setTexture(texturePath);
    return sprite;
}

Sprite3D::Sprite3D() = default;

Sprite3D::~Sprite3D()
{
    releaseMeshes();
    _meshVertexDatas.clear();
    if (_skeleton)
        _skeleton->release();
    removeAllAttachNode();
    // Still set only when an asynchronous load ended without afterAsyncLoad, which deletes or
    // hands over all three and nulls them. Deleting null does nothing.
    delete _asyncLoadParam.meshdatas;
    delete _asyncLoadParam.materialdatas;
    delete _asyncLoadParam.nodeDatas;
}

void Sprite3D::releaseMeshes()
{
    // A mesh kept by someone else must not call back into this sprite.
    for (Mesh* mesh : _meshes)
        mesh->setVisibilityChangedCallback(nullptr);
    _meshes.clear();
}

void Sprite3D::clearContent()
{
    _aabbDirty = true;
    releaseMeshes();
    _meshVertexDatas.clear();
    // Attach nodes go before the skeleton whose bones they follow.
    removeAllAttachNode();
    if (_skeleton)
        _skeleton->release();
    _skeleton = nullptr;
}

bool Sprite3D::initWithFile(const std::string& path)
{
    // The model file, and every sprite built from it (from the cache when an
    // entry names it again), count against the load this sprite is made in.
    LoadBudget::Use load;
    // The build steps append to the mesh and vertex lists, so a sprite that is loaded again must
    // start empty.
    clearContent();
    if (!initFromCache(path)) {
        auto meshdatas = std::make_unique<MeshDatas>();
        auto materialdatas = std::make_unique<MaterialDatas>();
        auto nodedatas = std::make_unique<NodeDatas>();
        if (!loadFromFile(path, nodedatas.get(), meshdatas.get(), materialdatas.get()))
            return false;
        buildFromData(nodedatas.get(), meshdatas.get(), materialdatas.get());
        // Ownership of the node and material data passes to cacheContent, whatever it does with
        // them. The mesh data stays with its pointer and is freed at the end of this block.
        cacheContent(path, nodedatas.release(), materialdatas.release());
        _contentSize = getBoundingBox().size;
    }
    // Counts this sprite, its meshes, its direct children and its bones: 2 meshes, 1 child and 20
    // bones make 24. The number is known only after building, so a refusal has to clear the
    // content again.
    const std::size_t made = 1 + _meshes.size() + getChildrenCount() + (_skeleton ? _skeleton->getBoneCount() : 0);
    if (!load->takeNodes(made, path)) {
        clearContent();
        return false;
    }
    return true;
}

bool Sprite3D::loadFromFile(const std::string& path, NodeDatas* nodedatas, MeshDatas* meshdatas,
                            MaterialDatas* materialdatas)
{
    LoadBudget::Use load;
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    // The extension picks the reader, and an unknown one leaves loaded false. In the bundle chain
    // the first step that fails stops the rest; the bundle is destroyed either way.
    const std::string ext = files->getFileExtension(path);
    bool loaded = false;
    if (ext == ".obj") {
        loaded = Bundle3D::loadObj(*meshdatas, *materialdatas, *nodedatas, fullPath);
    } else if (ext == ".c3b" || ext == ".c3t") {
        Bundle3D* bundle = Bundle3D::createBundle();
        loaded = bundle && bundle->load(fullPath) && bundle->loadMeshes(*meshdatas) &&
                 bundle->loadMaterials(*materialdatas) && bundle->loadNodes(*nodedatas);
        if (bundle)
            Bundle3D::destroyBundle(bundle);
    }
    // The meshes read are held until the sprite is built, and again by their GL buffers.
    return loaded && load->take(LoadBudget::Kind::Bytes, 2 * meshdatas->bytes(), path);
}

// Takes ownership of both records on every path: they go into an entry for the cache, or are
// deleted when there is no entry or no cache. The entry shares this sprite's vertex data and lists
// the program states in mesh order, the order in which initFromCache hands them out.
void Sprite3D::cacheContent(const std::string& path, NodeDatas* nodedatas, MaterialDatas* materialdatas)
{
    auto* data = new (std::nothrow) Sprite3DCache::Entry();
    if (!data) {
        delete nodedatas;
        delete materialdatas;
        return;
    }
    data->nodedatas.reset(nodedatas);
    data->materialdatas.reset(materialdatas);
    data->meshVertexDatas = _meshVertexDatas;
    for (Mesh* mesh : _meshes)
        if (GLProgramState* state = mesh->getGLProgramState())
            data->glProgramStates.pushBack(state);
    if (Sprite3DCache* cache = Sprite3DCache::getInstance())
        cache->addSprite3DData(path, data);
    else
        delete data;
}

// The order matters: nodes find their mesh parts in _meshVertexDatas, and genMaterial walks the
// meshes that the nodes created.
void Sprite3D::buildFromData(NodeDatas* nodedatas, MeshDatas* meshdatas, MaterialDatas* materialdatas)
{
    for (const MeshData* meshdata : meshdatas->meshes)
        if (meshdata)
            if (MeshVertexData* data = MeshVertexData::create(*meshdata))
                _meshVertexDatas.pushBack(data);
    buildFromNodes(*nodedatas, *materialdatas);
    genMaterial(false);
}

void Sprite3D::buildFromNodes(const NodeDatas& nodedatas, const MaterialDatas& materialdatas)
{
    // The skeleton comes first because skins and attach nodes look up its bones. The reference
    // taken here is the one that clearContent and the destructor release.
    _skeleton = Skeleton3D::create(nodedatas.skeleton);
    if (_skeleton)
        _skeleton->retain();
    const bool single = nodedatas.nodes.size() == 1;
    for (const NodeData* node : nodedatas.nodes)
        if (node)
            createNode(node, this, materialdatas, single);
    for (const NodeData* node : nodedatas.skeleton)
        if (node)
            createAttachSprite3DNode(node, materialdatas);
}

bool Sprite3D::initFromCache(const std::string& path)
{
    Sprite3DCache* cache = Sprite3DCache::getInstance();
    Sprite3DCache::Entry* data = cache ? cache->getSprite3DData(path) : nullptr;
    if (!data)
        return false;
    // The vertex data is shared with the cache entry, while the skeleton, nodes and meshes are
    // built anew for this sprite.
    _meshVertexDatas.pushBack(data->meshVertexDatas);
    buildFromNodes(*data->nodedatas, *data->materialdatas);
    // Each mesh gets a clone of the cached program state, so that sprites of the same model do not
    // share one state object.
    for (std::size_t i = 0; i < _meshes.size() && i < data->glProgramStates.size(); ++i)
        _meshes.at(i)->setGLProgramState(data->glProgramStates.at(i)->clone());
    return true;
}

void Sprite3D::addMesh(Mesh* mesh)
{
    _meshes.pushBack(mesh);
}

MeshIndexData* Sprite3D::getMeshIndexData(const std::string& indexId) const
{
    for (MeshVertexData* data : _meshVertexDatas)
        if (MeshIndexData* index = data->getMeshIndexDataById(indexId))
            return index;
    return nullptr;
}

void Sprite3D::applyPartTextures(Mesh* mesh, const ModelData& modeldata, const MaterialDatas& materialdatas)
{
    // A part without a material id takes only the first material's diffuse texture; wrap modes,
    // transparency and a normal map are left alone.
    if (modeldata.materialId.empty() && !materialdatas.materials.empty()) {
        if (const TextureData* diffuse = materialdatas.materials.front().getTextureData(TextureData::DIFFUSE))
            mesh->setTexture(diffuse->filename);
        return;
    }
    const MaterialData* material = materialdatas.getMaterialData(modeldata.materialId);
    if (!material)
        return;
    if (const TextureData* diffuse = material->getTextureData(TextureData::DIFFUSE)) {
        mesh->setTexture(diffuse->filename);
        // Wrap modes and transparency are applied only when the mesh really has a texture. The
        // presence of a transparency entry is enough to mark the mesh; its file is not loaded.
        if (Texture2D* texture = mesh->getTexture()) {
            texture->setTexParameters({kLinear, kLinear, diffuse->wrapS, diffuse->wrapT});
            mesh->setTransparent(material->getTextureData(TextureData::TRANSPARENCY) != nullptr);
        }
    }
    if (const TextureData* normal = material->getTextureData(TextureData::NORMAL)) {
        if (Texture2D* texture = loadModelTexture(normal->filename)) {
            texture->setTexParameters({kLinear, kLinear, normal->wrapS, normal->wrapT});
            mesh->setTexture(texture, TextureData::NORMAL);
        }
    }
}

// Decides for each part where it is drawn. A part with bones, or any part when singleSprite is
// set, becomes a mesh of this sprite; otherwise it becomes a child sprite under root. Two boneless
// top-level nodes thus give two child sprites, while one alone gives a mesh here. The node made
// for the last part is returned and serves as root for the nested nodes.
Node* Sprite3D::createNode(const NodeData* nodedata, Node* root, const MaterialDatas& materialdatas, bool singleSprite)
{
    Node* node = nullptr;
    for (const ModelData* part : nodedata->parts) {
        if (!part)
            continue;
        if (part->bones.empty() && !singleSprite) {
            Sprite3D* child = createSprite3DNode(nodedata, part, materialdatas);
            if (root && child)
                root->addChild(child);
            node = child;
            continue;
        }
        if (singleSprite && root)
            root->setName(nodedata->id);
        MeshIndexData* indexData = getMeshIndexData(part->meshPartId);
        if (!indexData)
            continue; // a part naming no mesh part has nothing to draw
        Mesh* mesh = Mesh::create(nodedata->id, indexData);
        if (!mesh)
            continue;
        addMesh(mesh);
        if (_skeleton && !part->bones.empty())
            mesh->setSkin(MeshSkin::create(_skeleton, part->bones, part->inverseBindPoses));
        // The box covers visible meshes only, so a change of visibility makes the cached one
        // stale. The callback holds a raw this, which is why releaseMeshes clears it before
        // letting the meshes go.
        mesh->setVisibilityChangedCallback([this]() { _aabbDirty = true; });
        applyPartTextures(mesh, *part, materialdatas);
        applyTransform(this, nodedata->transform);
        node = this;
    }
    // A node without parts still becomes a plain node, so that its name and transform stay in the
    // chain above its children.
    if (nodedata->parts.empty()) {
        node = Node::create();
        if (node) {
            node->setName(nodedata->id);
            applyTransform(node, nodedata->transform);
            if (root)
                root->addChild(node);
        }
    }
    // The single-node rule is applied afresh at each level: an only child is drawn by this sprite,
    // while two or more boneless ones become child sprites.
    for (const NodeData* child : nodedata->children)
        if (child)
            createNode(child, node, materialdatas, nodedata->children.size() == 1);
    return node;
}

Sprite3D* Sprite3D::createSprite3DNode(const NodeData* nodedata, const ModelData* modeldata,
                                       const MaterialDatas& materialdatas)
{
    MeshIndexData* indexData = getMeshIndexData(modeldata->meshPartId);
    if (!indexData)
        return nullptr;
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite)
        return nullptr;
    // In the autorelease pool at once, so the early return below needs no delete.
    sprite->autorelease();
    sprite->setName(nodedata->id);
    Mesh* mesh = Mesh::create(nodedata->id, indexData);
    if (!mesh)
        return nullptr;
    if (_skeleton && !modeldata->bones.empty())
        mesh->setSkin(MeshSkin::create(_skeleton, modeldata->bones, modeldata->inverseBindPoses));
    applyPartTextures(mesh, *modeldata, materialdatas);
    applyTransform(sprite, nodedata->transform);
    // genMaterial makes materials for the vertex data in the sprite's own list and assigns them to
    // its meshes, so both must be added before it runs.
    sprite->_meshVertexDatas.pushBack(indexData->getMeshVertexData());
    sprite->addMesh(mesh);
    sprite->genMaterial(false);
    return sprite;
}

// Hangs the parts found in the skeleton's node tree on the bones of the same name. getAttachNode
// makes the attach node when first asked and returns the same one afterwards. Parts whose bone is
// unknown are skipped, yet their child nodes are still visited.
void Sprite3D::createAttachSprite3DNode(const NodeData* nodedata, const MaterialDatas& materialdatas)
{
    for (const ModelData* part : nodedata->parts) {
        if (!part || !getAttachNode(nodedata->id))
            continue;
        if (Sprite3D* child = createSprite3DNode(nodedata, part, materialdatas))
            getAttachNode(nodedata->id)->addChild(child);
    }
    for (const NodeData* child : nodedata->children)
        if (child)
            createAttachSprite3DNode(child, materialdatas);
}

// Makes one material for each vertex data, chosen by the attributes in its layout; a lit one also
// needs useLight. _shaderUsingLight remembers the choice, so that draw comes back here only when
// it changes.
void Sprite3D::genMaterial(bool useLight)
{
    _shaderUsingLight = useLight;
    std::map<const MeshVertexData*, Sprite3DMaterial*> materials;
    for (MeshVertexData* data : _meshVertexDatas) {
        const bool textured = data->hasVertexAttrib(2);
        const bool skinned = data->hasVertexAttrib(8) && data->hasVertexAttrib(7);
        const bool lit = useLight && data->hasVertexAttrib(6);
        const bool tangentSpace = data->hasVertexAttrib(9) && data->hasVertexAttrib(10);
        materials[data] = Sprite3DMaterial::createBuiltInMaterial(
            Sprite3DMaterial::typeForLayout(textured, lit, tangentSpace), skinned);
    }
    for (Mesh* mesh : _meshes) {
        MeshIndexData* index = mesh->getMeshIndexData();
        const auto found = index ? materials.find(index->getMeshVertexData()) : materials.end();
        Material* material = found == materials.end() ? nullptr : found->second;
        if (!material)
            continue;
        if (Material* old = mesh->getMaterial())
            material->setStateBlock(old->getStateBlock());
        // The first mesh of a vertex data takes the material, later ones clones.
        mesh->setMaterial(material->getReferenceCount() == 1 ? material : material->clone());
    }
}

// ---------------------------------------------------------------- content

void Sprite3D::setTexture(const std::string& texFile)
{
    setTexture(loadModelTexture(texFile));
}

void Sprite3D::setTexture(Texture2D* texture)
{
    for (Mesh* mesh : _meshes)
        mesh->setTexture(texture);
}

Mesh* Sprite3D::getMeshByIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < _meshes.size() ? _meshes.at(index) : nullptr;
}

Mesh* Sprite3D::getMeshByName(const std::string& name) const
{
    for (Mesh* mesh : _meshes)
        if (mesh->getName() == name)
            return mesh;
    return nullptr;
}

Mesh* Sprite3D::getMesh() const
{
    return getMeshByIndex(0);
}

// Returns the attach node of a bone, making it on first use. The table holds a reference of its
// own besides the child list's, so a node removed from the sprite elsewhere can still be examined
// here before its entry is released. Null without a skeleton or for an unknown bone.
AttachNode* Sprite3D::getAttachNode(const std::string& boneName)
{
    const auto found = _attachments.find(boneName);
    // A node taken away by other means than removeAttachNode is made again.
    if (found != _attachments.end() && found->second->getParent() == this)
        return found->second;
    if (found != _attachments.end()) {
        found->second->release();
        _attachments.erase(found);
    }
    Bone3D* bone = _skeleton ? _skeleton->getBoneByName(boneName) : nullptr;
    if (!bone)
        return nullptr;
    AttachNode* node = AttachNode::create(bone);
    if (!node)
        return nullptr;
    node->retain();
    addChild(node);
    _attachments[boneName] = node;
    return node;
}

void Sprite3D::removeAttachNode(const std::string& boneName)
{
    const auto found = _attachments.find(boneName);
    if (found == _attachments.end())
        return;
    AttachNode* node = found->second;
    // The entry goes before removeChild, so a call back into the sprite no longer finds it. The
    // table's reference keeps the node alive until the release at the end.
    _attachments.erase(found);
    if (node->getParent() == this)
        removeChild(node, true);
    node->release();
}

void Sprite3D::removeAllAttachNode()
{
    // Take the table first: removing a child may call back into the sprite.
    std::unordered_map<std::string, AttachNode*> attachments;
    attachments.swap(_attachments);
    for (auto& [name, node] : attachments) {
        if (node->getParent() == this)
            removeChild(node, true);
        node->release();
    }
}

// ---------------------------------------------------------------- render settings

void Sprite3D::setBlendFunc(const BlendFunc& blendFunc)
{
    if (_blend == blendFunc)
        return;
    _blend = blendFunc;
    for (Mesh* mesh : _meshes)
        mesh->setBlendFunc(blendFunc);
}

void Sprite3D::setCullFace(std::uint32_t cullFace)
{
    for (Mesh* mesh : _meshes)
        mesh->setCullFace(cullFace);
}

void Sprite3D::setCullFaceEnabled(bool enable)
{
    for (Mesh* mesh : _meshes)
        mesh->setCullFaceEnabled(enable);
}

void Sprite3D::setForce2DQueue(bool force2D)
{
    for (Mesh* mesh : _meshes)
        mesh->setForce2DQueue(force2D);
}

void Sprite3D::setMaterial(Material* material)
{
    setMaterial(material, -1);
}

// An index of -1 means all meshes: the first takes the material itself and the others take clones.
// Any other index picks one mesh, or none when out of range. Clearing the flag stops draw from
// replacing the material when the lighting changes.
void Sprite3D::setMaterial(Material* material, int meshIndex)
{
    if (!material)
        return;
    if (meshIndex == -1) {
        for (std::size_t i = 0; i < _meshes.size(); ++i)
            _meshes.at(i)->setMaterial(i == 0 ? material : material->clone());
    } else if (Mesh* mesh = getMeshByIndex(meshIndex)) {
        mesh->setMaterial(material);
    }
    _usingAutogeneratedGLProgram = false;
}

Material* Sprite3D::getMaterial(int meshIndex) const
{
    Mesh* mesh = getMeshByIndex(meshIndex);
    return mesh ? mesh->getMaterial() : nullptr;
}

// Unlike setMaterial, this gives every mesh the same object, so a value set on the state applies
// to all of them.
void Sprite3D::setGLProgramState(GLProgramState* glProgramState)
{
    Node::setGLProgramState(glProgramState);
    for (Mesh* mesh : _meshes)
        mesh->setGLProgramState(glProgramState);
}

void Sprite3D::setGLProgram(GLProgram* glProgram)
{
    setGLProgramState(GLProgramState::create(glProgram));
}

Action* Sprite3D::runAction(Action* action)
{
    setForceDepthWrite(true);
    return Node::runAction(action);
}

// ---------------------------------------------------------------- drawing

void Sprite3D::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    Node::visit(renderer, parentTransform, parentFlags | kRenderAs3DFlag);
}

void Sprite3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    const Camera* camera = Camera::getVisitingCamera();
    // Culling is limited to sprites without children, because the box covers only this sprite's
    // own meshes and a child could still be in view. It comes before the bone update, so a culled
    // sprite's bones keep their last matrices and their pending blend states.
    if (_children.empty() && camera && !camera->isVisibleInFrustum(&getAABB()))
        return;
    if (_skeleton)
        _skeleton->updateBoneMatrix();
    const Color3B& displayed = getDisplayedColor();
    const Vec4 color(displayed.r / 255.0f, displayed.g / 255.0f, displayed.b / 255.0f, getDisplayedOpacity() / 255.0f);
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene && _usingAutogeneratedGLProgram) {
        // Lit means that at least one enabled light shares a bit with _lightMask: flag 2 meets
        // mask 3 but not mask 4. Materials are made again only when the answer differs from the
        // last one, so steady lighting costs just this scan.
        bool lit = false;
        for (const BaseLight* light : scene->getLights())
            lit = lit || (light->isEnabled() && (static_cast<unsigned int>(light->getLightFlag()) & _lightMask));
        if (lit != _shaderUsingLight)
            genMaterial(lit);
    }
    for (Mesh* mesh : _meshes)
        mesh->draw(renderer, _globalZOrder, transform, flags, _lightMask, color, _forceDepthWrite);
}

// Gives the cached world-space box of the visible meshes. It is rebuilt when _aabbDirty is set or
// the world matrix differs in any byte from the one it was built with, so a moved parent is
// noticed too. Without meshes the box is reset and nothing is recorded as current.
const AABB& Sprite3D::getAABB() const
{
    const Mat4 transform = getNodeToWorldTransform();
    if (!_aabbDirty && std::memcmp(transform.m, _nodeToWorldTransform.m, sizeof transform.m) == 0)
        return _aabb;
    _aabb.reset();
    if (!_meshes.empty()) {
        for (Mesh* mesh : _meshes)
            if (mesh->isVisible())
                _aabb.merge(mesh->getAABB());
        // Hidden meshes only: keep the box empty rather than transforming the sentinel.
        if (!_aabb.isEmpty())
            _aabb.transform(transform);
        _nodeToWorldTransform = transform;
        _aabbDirty = false;
    }
    return _aabb;
}

AABB& Sprite3D::getAABB()
{
    // The reference is to the cached box itself, so changes made through it last until the next
    // rebuild.
    return const_cast<AABB&>(static_cast<const Sprite3D*>(this)->getAABB());
}

Rect Sprite3D::getBoundingBox() const
{
    const AABB& box = getAABB();
    return Rect(box._min.x, box._min.y, box._max.x - box._min.x, box._max.y - box._min.y);
}

// ---------------------------------------------------------------- asynchronous creation

class Sprite3D::AsyncCompletion {
public:
    explicit AsyncCompletion(Sprite3D* sprite) : _sprite(sprite) {}
    AsyncCompletion(const AsyncCompletion&) = delete;
    AsyncCompletion& operator=(const AsyncCompletion&) = delete;

    // Dropped unrun: by a reset, the callback is owed an answer, given once
    // the reset is over; by a stopped queue, it is let go of silently.
    ~AsyncCompletion()
    {
        if (!_sprite || !DroppedLoads::holding())
            return;
        // The callback is taken out of the request, so it cannot be called a second time. It will
        // receive null in place of the sprite, because this object is about to let go of it.
        // Without a callback the answer stays empty.
        AsyncLoadRequest& request = _sprite->_asyncLoadParam;
        std::vector<DroppedLoads::Answer> answer(1);
        if (request.afterLoadCallback)
            answer[0] = [callback = std::exchange(request.afterLoadCallback, nullptr), param = request.callbackParam] {
                callback(nullptr, param);
            };
        DroppedLoads::add("its task queue stopped", std::move(answer));
    }

    void run()
    {
        // Moving the handle out leaves the member empty, so the destructor finds nothing to answer
        // for. The local handle keeps the sprite alive through afterAsyncLoad.
        const Retained<Sprite3D> sprite = std::move(_sprite);
        sprite->afterAsyncLoad();
    }

private:
    Retained<Sprite3D> _sprite;
};

void Sprite3D::createAsync(const std::string& modelPath, const std::function<void(Sprite3D*, void*)>& callback,
                           void* callbackparam)
{
    createAsync(modelPath, "", callback, callbackparam);
}

// For a cached model the callback runs before this call returns; otherwise it runs later, from the
// completion. Callers must cope with both orders.
void Sprite3D::createAsync(const std::string& modelPath, const std::string& texturePath,
                           const std::function<void(Sprite3D*, void*)>& callback, void* callbackparam)
{
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite)
        return;
    bool cached = false;
    {
        // A model read before is built here, with its texture, as one load.
        const LoadBudget::Use load;
        cached = sprite->initFromCache(modelPath);
        if (cached && !texturePath.empty())
            sprite->setTexture(texturePath);
    }
    // The load opened above has ended by now, so what the callback loads is not counted with this
    // model.
    if (cached) {
        sprite->autorelease();
        if (callback)
            callback(sprite, callbackparam);
        return;
    }
    // This refers into the sprite, and the worker writes through it. It stays valid because the
    // completion held by the same task keeps the sprite alive.
    AsyncLoadRequest& request = sprite->_asyncLoadParam;
    request.afterLoadCallback = callback;
    request.texPath = texturePath;
    request.modelPath = modelPath;
    request.callbackParam = callbackparam;
    request.materialdatas = new MaterialDatas();
    request.meshdatas = new MeshDatas();
    request.nodeDatas = new NodeDatas();
    // The worker touches only the request's own records and result flag. The
    // completion owns the sprite (its creation reference passes to the
    // handle): one dropped unrun, by a stopped queue or the director's end,
    // lets go of it. The path is resolved here: the file utilities' lookup
    // cache is the main thread's.
    auto completion = std::make_shared<AsyncCompletion>(sprite);
    sprite->release();
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(modelPath);
    // A load of its own, made here: the worker reads the model in it, and the
    // completion builds the meshes and reads the textures in it.
    request.load = std::make_shared<LoadBudget>();
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO, [completion](void*) { completion->run(); }, nullptr,
        [&request, fullPath, budget = request.load]() {
            const LoadBudget::Use load(budget);
            request.result = !fullPath.empty() &&
                             loadFromFile(fullPath, request.nodeDatas, request.meshdatas, request.materialdatas);
        });
}

// Builds the content from what the worker read and then reports. A failed load skips the build and
// the texture, but the callback is still called, with a sprite that has no meshes.
void Sprite3D::afterAsyncLoad()
{
    // The frame keeps it from here on: the completion lets go of its reference.
    retain();
    autorelease();
    AsyncLoadRequest& request = _asyncLoadParam;
    const LoadBudget::Use load(std::move(request.load));
    if (request.result) {
        clearContent();
        buildFromData(request.nodeDatas, request.meshdatas, request.materialdatas);
        Sprite3DCache* cache = Sprite3DCache::getInstance();
        // Another load of the same path may have filled the cache in the meantime; then these
        // records are not handed over and are deleted below. Otherwise cacheContent owns them, and
        // nulling the pointers prevents a second delete.
        if (cache && !cache->getSprite3DData(request.modelPath)) {
            cacheContent(request.modelPath, request.nodeDatas, request.materialdatas);
            request.nodeDatas = nullptr;
            request.materialdatas = nullptr;
        }
    }
    delete request.meshdatas;
    delete request.materialdatas;
    delete request.nodeDatas;
    request.meshdatas = nullptr;
    request.materialdatas = nullptr;
    request.nodeDatas = nullptr;
    if (request.result && !request.texPath.empty())
        setTexture(request.texPath);
    // Called once and let go: what the callback holds (a script's function)
    // must not live as long as the sprite.
    const std::function<void(Sprite3D*, void*)> callback = std::exchange(request.afterLoadCallback, nullptr);
    if (callback)
        callback(this, request.callbackParam);
}

} // namespace ge
