/*
 * Holds what a mesh needs to survive a change of material: its textures, blend function and cull
 * settings, next to the geometry and skin it draws. The setters retain what they are given and
 * refresh the box or the render command that depends on it, and draw then queues that one command.
 * The light arrays are members because program states keep pointers to them after draw returns.
 */
#pragma once
// One drawable part of a 3D sprite: an index range of a vertex buffer drawn
// with one material, optionally skinned. It keeps its textures per usage and
// re-applies them (and its blend function) whenever its material changes.
#include "engine/3d/AABB.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ge {

class GLProgramState;
class Material;
class MeshIndexData;
class MeshSkin;
class Pass;
class Renderer;
class Scene;
class Texture2D;
struct MeshVertexAttrib;

class Mesh : public Ref {
public:
    static Mesh* create(const std::string& name, MeshIndexData* indexData, MeshSkin* skin = nullptr);
    Mesh();
    ~Mesh() override;

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    MeshIndexData* getMeshIndexData() const { return _meshIndexData; }
    // Takes a reference, then renews the bounding box and the batching id.
    void setMeshIndexData(MeshIndexData* indexData);
    MeshSkin* getSkin() const { return _skin; }
    void setSkin(MeshSkin* skin);
    std::size_t getMeshVertexAttribCount() const;
    // Null outside the attribute list.
    const MeshVertexAttrib* getMeshVertexAttribute(std::size_t index) const;
    int getVertexSizeInBytes() const;
    const AABB& getAABB() const { return _aabb; }

    void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    // Holds a single callback; a later call replaces it and an empty function turns it off.
    void setVisibilityChangedCallback(const std::function<void()>& callback) { _visibilityChanged = callback; }

    // usage: a TextureData usage; a null texture stands in as one transparent pixel.
    void setTexture(Texture2D* texture, std::int32_t usage);
    void setTexture(Texture2D* texture);
    void setTexture(const std::string& path);
    Texture2D* getTexture() const;
    Texture2D* getTexture(std::int32_t usage) const;

    void setMaterial(Material* material);
    Material* getMaterial() const { return _material; }
    // Wraps the state in a new material that takes over the current state block, so any other
    // material set before is replaced.
    void setGLProgramState(GLProgramState* state);
    GLProgramState* getGLProgramState() const;
    void setBlendFunc(const BlendFunc& blendFunc);
    const BlendFunc& getBlendFunc() const { return _blend; }
    // Kept by the mesh, so a new material (lights coming or going) culls alike.
    void setCullFaceEnabled(bool enabled);
    void setCullFace(std::uint32_t side);
    // Takes effect at the next draw, which then marks the command as not 3D and turns blending on.
    void setForce2DQueue(bool force2D) { _force2DQueue = force2D; }
    bool isForce2DQueue() const { return _force2DQueue; }
    // When false, a draw colour with alpha below 1 still makes that draw transparent.
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isTransparent() const { return _isTransparent; }

    // Call again after the bones have moved if the box should follow the skin's pose.
    void calculateAABB();
    void draw(Renderer* renderer, float globalZ, const Mat4& transform, std::uint32_t flags, unsigned int lightMask,
              const Vec4& color, bool forceDepthWrite);
    const MeshCommand& getMeshCommand() const { return _meshCommand; }

private:
    void bindMeshCommand();
    void setLightUniforms(Pass* pass, Scene* scene, const Vec4& color, unsigned int lightMask);

    // Keyed by usage; each entry owns one reference and is never null.
    std::map<std::int32_t, Texture2D*> _textures;
    // Retained, as are the index data and the material below.
    MeshSkin* _skin = nullptr;
    bool _visible = true;
    bool _isTransparent = false;
    bool _force2DQueue = false;
    bool _cullFaceEnabled = true;
    std::uint32_t _cullFaceSide = 0x0405; // GL_BACK
    std::string _name;
    // Refilled by each draw and handed to the renderer by address.
    MeshCommand _meshCommand;
    MeshIndexData* _meshIndexData = nullptr;
    BlendFunc _blend{0x0302, 0x0303}; // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    Material* _material = nullptr;
    AABB _aabb;
    std::function<void()> _visibilityChanged;

    // Refilled for each lit pass and sized by the configured shader limits. While a limit stays
    // the same the storage is reused, so the pointers already given to program states remain
    // valid. They end with the mesh.
    std::vector<Vec3> _dirLightUniformColorValues;
    std::vector<Vec3> _dirLightUniformDirValues;
    std::vector<Vec3> _pointLightUniformColorValues;
    std::vector<Vec3> _pointLightUniformPositionValues;
    std::vector<float> _pointLightUniformRangeInverseValues;
    std::vector<Vec3> _spotLightUniformColorValues;
    std::vector<Vec3> _spotLightUniformPositionValues;
    std::vector<Vec3> _spotLightUniformDirValues;
    std::vector<float> _spotLightUniformInnerAngleCosValues;
    std::vector<float> _spotLightUniformOuterAngleCosValues;
    std::vector<float> _spotLightUniformRangeInverseValues;
};

} // namespace ge
