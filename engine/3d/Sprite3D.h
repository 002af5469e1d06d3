#pragma once
// The scene node that shows a 3D model read from a ".c3b", ".c3t" or ".obj"
// file: meshes on the sprite itself, a skeleton, child sprites for rigid parts
// of multi-node models and sprites hung on bone attachment nodes.
#include "engine/3d/AABB.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace ge {

class AttachNode;
class LoadBudget;
class Material;
struct MeshDatas;
class Mesh;
class MeshIndexData;
class MeshVertexData;
class ModelData;
class NodeData;
class NodeDatas;
class Skeleton3D;
class Texture2D;
struct MaterialDatas;

class Sprite3D : public Node, public BlendProtocol {
public:
    static Sprite3D* create();
    static Sprite3D* create(const std::string& modelPath);
    static Sprite3D* create(const std::string& modelPath, const std::string& texturePath);
    // Reads the file on the task pool and finishes on the main thread; a
    // cached model calls back at once. The callback always runs (with an
    // empty sprite when the read failed) unless the pool was stopped; a load
    // a director's restart drops is answered with null on the next frame.
    static void createAsync(const std::string& modelPath, const std::function<void(Sprite3D*, void*)>& callback,
                            void* callbackparam);
    static void createAsync(const std::string& modelPath, const std::string& texturePath,
                            const std::function<void(Sprite3D*, void*)>& callback, void* callbackparam);

    Sprite3D();
    ~Sprite3D() override;

    bool initWithFile(const std::string& path);

    void setTexture(const std::string& texFile);
    void setTexture(Texture2D* texture);
    Mesh* getMeshByIndex(int index) const;
    Mesh* getMeshByName(const std::string& name) const;
    Mesh* getMesh() const;
    std::size_t getMeshCount() const { return _meshes.size(); }
    const Vector<Mesh*>& getMeshes() const { return _meshes; }
    Skeleton3D* getSkeleton() const { return _skeleton; }

    AttachNode* getAttachNode(const std::string& boneName);
    void removeAttachNode(const std::string& boneName);
    void removeAllAttachNode();

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blend; }
    void setCullFace(std::uint32_t cullFace);
    void setCullFaceEnabled(bool enable);
    void setForce2DQueue(bool force2D);
    void setForceDepthWrite(bool value) { _forceDepthWrite = value; }
    bool isForceDepthWrite() const { return _forceDepthWrite; }
    void setLightMask(unsigned int mask) { _lightMask = mask; }
    unsigned int getLightMask() const { return _lightMask; }
    void setMaterial(Material* material);
    void setMaterial(Material* material, int meshIndex);
    Material* getMaterial(int meshIndex) const;
    void genMaterial(bool useLight = false);

    // World-space box of the sprite's own visible meshes.
    const AABB& getAABB() const;
    AABB& getAABB();
    Rect getBoundingBox() const override;

    void setGLProgramState(GLProgramState* glProgramState) override;
    void setGLProgram(GLProgram* glProgram) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    Action* runAction(Action* action) override;

private:
    struct AsyncLoadRequest {
        std::function<void(Sprite3D*, void*)> afterLoadCallback;
        void* callbackParam = nullptr;
        bool result = false;
        std::string modelPath;
        std::string texPath;
        MeshDatas* meshdatas = nullptr;
        MaterialDatas* materialdatas = nullptr;
        NodeDatas* nodeDatas = nullptr;
        // The load the model's file, meshes and textures are counted in.
        std::shared_ptr<LoadBudget> load;
    };

    static bool loadFromFile(const std::string& path, NodeDatas* nodedatas, MeshDatas* meshdatas,
                             MaterialDatas* materialdatas);
    void clearContent();
    void releaseMeshes();
    bool initFromCache(const std::string& path);
    void buildFromData(NodeDatas* nodedatas, MeshDatas* meshdatas, MaterialDatas* materialdatas);
    void buildFromNodes(const NodeDatas& nodedatas, const MaterialDatas& materialdatas);
    void cacheContent(const std::string& path, NodeDatas* nodedatas, MaterialDatas* materialdatas);
    Node* createNode(const NodeData* nodedata, Node* root, const MaterialDatas& materialdatas, bool singleSprite);
    Sprite3D* createSprite3DNode(const NodeData* nodedata, const ModelData* modeldata,
                                 const MaterialDatas& materialdatas);
    void createAttachSprite3DNode(const NodeData* nodedata, const MaterialDatas& materialdatas);
    void applyPartTextures(Mesh* mesh, const ModelData& modeldata, const MaterialDatas& materialdatas);
    MeshIndexData* getMeshIndexData(const std::string& indexId) const;
    void addMesh(Mesh* mesh);
    void afterAsyncLoad();
    // Owns the sprite from createAsync until its completion runs or is dropped.
    class AsyncCompletion;

    Skeleton3D* _skeleton = nullptr;
    Vector<MeshVertexData*> _meshVertexDatas;
    std::unordered_map<std::string, AttachNode*> _attachments;
    BlendFunc _blend{0x0302, 0x0303};
    Vector<Mesh*> _meshes;
    mutable AABB _aabb;
    mutable Mat4 _nodeToWorldTransform;
    mutable bool _aabbDirty = true;
    unsigned int _lightMask = 0xFFFFFFFFu;
    bool _shaderUsingLight = false;
    bool _forceDepthWrite = false;
    bool _usingAutogeneratedGLProgram = true;
    AsyncLoadRequest _asyncLoadParam;
};

} // namespace ge
