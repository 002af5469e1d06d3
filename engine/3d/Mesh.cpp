/*
 * Builds the draw command for one part of a model and feeds its material the textures, skin
 * matrices and lights. Changes to the index data, the diffuse texture, the material or the blend
 * function end in bindMeshCommand, which recomputes the batching id and pushes cull and depth
 * settings into the material's state block. Each draw then refills the command, sets the uniforms
 * of every pass in the current technique and queues it. Textures, blend and cull settings live in
 * the mesh, so setMaterial can apply them again to whatever material arrives.
 */
#include "engine/3d/Mesh.h"

#include "engine/3d/Bundle3DData.h"
#include "engine/3d/MeshSkin.h"
#include "engine/3d/MeshVertexData.h"
#include "engine/3d/ModelTexture.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/VertexAttribBinding.h"
#include "engine/renderer/VertexIndexBuffer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <new>

namespace ge {

namespace {

// One cache entry under this key serves all meshes that lack a texture, so the pixel is uploaded
// once and found again afterwards.
constexpr const char* kDummyTextureKey = "/dummyTexture";
constexpr std::uint32_t kRenderAs3DFlag = 8;
// Tested against the attribute flags of a pass's vertex binding to learn whether the vertices
// carry normals.
constexpr std::uint32_t kNormalAttribBit = 1u << 6;

// Returns null when there is no texture cache or the image cannot be built. The caller gets no
// reference of its own and must retain the result to keep it.
Texture2D* dummyTexture()
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache)
        return nullptr;
    if (Texture2D* texture = cache->getTextureForKey(kDummyTextureKey))
        return texture;
    const unsigned char pixel[4] = {0, 0, 0, 0};
    auto* image = new (std::nothrow) Image();
    Texture2D* texture = nullptr;
    if (image && image->initWithRawData(pixel, sizeof pixel, 1, 1, 8, false))
        texture = cache->addImage(image, kDummyTextureKey);
    // Drops the local reference from new, whether or not the texture was made.
    if (image)
        image->release();
    return texture;
}

// Visits the passes of the current technique only, and does nothing without a material or a
// technique. setMaterial, in contrast, walks the passes of all techniques.
template <class Each>
void forEachPass(Material* material, Each each)
{
    if (!material || !material->getTechnique())
        return;
    for (Pass* pass : material->getTechnique()->getPasses())
        each(pass);
}

Vec3 lightColor(const BaseLight* light)
{
    const Color3B& color = light->getDisplayedColor();
    const float intensity = light->getIntensity();
    return Vec3(color.r / 255.0f * intensity, color.g / 255.0f * intensity, color.b / 255.0f * intensity);
}

} // namespace

// The mesh is returned autoreleased, so a caller that keeps it must retain it. It has no material
// yet, and draw does nothing until one is set.
Mesh* Mesh::create(const std::string& name, MeshIndexData* indexData, MeshSkin* skin)
{
    auto* mesh = new (std::nothrow) Mesh();
    if (!mesh)
        return nullptr;
    mesh->setName(name);
    mesh->setMeshIndexData(indexData);
    mesh->setSkin(skin);
    mesh->autorelease();
    return mesh;
}

Mesh::Mesh() = default;

Mesh::~Mesh()
{
    // The map holds plain pointers, each carrying one reference taken in setTexture, so they have
    // to be released by hand.
    for (auto& [usage, texture] : _textures)
        texture->release();
    if (_skin)
        _skin->release();
    if (_meshIndexData)
        _meshIndexData->release();
    if (_material)
        _material->release();
}

void Mesh::setMeshIndexData(MeshIndexData* indexData)
{
    if (_meshIndexData == indexData)
        return;
    // Retaining first protects the new data in case the old data holds the last other reference to
    // it.
    if (indexData)
        indexData->retain();
    if (_meshIndexData)
        _meshIndexData->release();
    _meshIndexData = indexData;
    // The bounding box comes from the index data and the batching id contains its buffer names, so
    // both have to be renewed.
    calculateAABB();
    bindMeshCommand();
}

void Mesh::setSkin(MeshSkin* skin)
{
    if (_skin == skin)
        return;
    if (skin)
        skin->retain();
    if (_skin)
        _skin->release();
    _skin = skin;
    // A skin moves the box with its root bone, and removing the skin must bring back the plain
    // box. The batching id does not depend on the skin.
    calculateAABB();
}

// Gives 0 when the index data or its vertex data is absent, so a loop over the attributes simply
// does not run.
std::size_t Mesh::getMeshVertexAttribCount() const
{
    MeshVertexData* data = _meshIndexData ? _meshIndexData->getMeshVertexData() : nullptr;
    return data ? data->getMeshVertexAttribCount() : 0;
}

const MeshVertexAttrib* Mesh::getMeshVertexAttribute(std::size_t index) const
{
    MeshVertexData* data = _meshIndexData ? _meshIndexData->getMeshVertexData() : nullptr;
    return data && index < data->getMeshVertexAttribCount() ? &data->getMeshVertexAttrib(index) : nullptr;
}

int Mesh::getVertexSizeInBytes() const
{
    VertexBuffer* buffer = _meshIndexData ? _meshIndexData->getVertexBuffer() : nullptr;
    return buffer ? buffer->getSizePerVertex() : 0;
}

void Mesh::setVisible(bool visible)
{
    if (_visible == visible)
        return;
    _visible = visible;
    // Runs after the flag has changed, so the callback already sees the new value; setting the
    // same value again does not call it.
    if (_visibilityChanged)
        _visibilityChanged();
}

void Mesh::setTexture(Texture2D* texture, std::int32_t usage)
{
    if (!texture)
        texture = dummyTexture();
    if (!texture)
        return;
    // setMaterial passes in the very textures the map already holds. Retaining before the release
    // below keeps such a texture from reaching zero references in between.
    texture->retain();
    auto found = _textures.find(usage);
    if (found != _textures.end()) {
        found->second->release();
        found->second = texture;
    } else {
        _textures.emplace(usage, texture);
    }
    // The diffuse texture is set on the passes and is part of the batching id, hence the rebind. A
    // normal map travels as a uniform and does not affect the id. Other usages are only stored for
    // getTexture.
    if (usage == TextureData::DIFFUSE) {
        forEachPass(_material, [texture](Pass* pass) { pass->setTexture(texture); });
        bindMeshCommand();
    } else if (usage == TextureData::NORMAL) {
        forEachPass(_material, [texture](Pass* pass) {
            if (GLProgramState* state = pass->getGLProgramState())
                state->setUniformTexture("u_normalTex", texture);
        });
    }
}

void Mesh::setTexture(Texture2D* texture)
{
    setTexture(texture, TextureData::DIFFUSE);
}

void Mesh::setTexture(const std::string& path)
{
    setTexture(loadModelTexture(path), TextureData::DIFFUSE);
}

Texture2D* Mesh::getTexture() const
{
    return getTexture(TextureData::DIFFUSE);
}

Texture2D* Mesh::getTexture(std::int32_t usage) const
{
    const auto found = _textures.find(usage);
    return found == _textures.end() ? nullptr : found->second;
}

// Null is accepted and leaves the mesh without a material. Passing the current material again
// skips the reference counting but still repeats the bindings, textures and blend below.
void Mesh::setMaterial(Material* material)
{
    if (_material != material) {
        if (material)
            material->retain();
        if (_material)
            _material->release();
        _material = material;
    }
    if (_material) {
        // Attribute bindings pair this mesh's vertex layout with the program of each pass, so all
        // techniques are covered and a later switch of technique finds its passes bound.
        for (Technique* technique : _material->getTechniques())
            for (Pass* pass : technique->getPasses())
                pass->setVertexAttribBinding(VertexAttribBinding::create(_meshIndexData, pass->getGLProgramState()));
    }
    // Walk a copy: setTexture replaces entries of the map.
    const std::map<std::int32_t, Texture2D*> textures = _textures;
    for (const auto& [usage, texture] : textures)
        setTexture(texture, usage);
    // Writes the mesh's own blend function over the one in the material's state block. The
    // explicit rebind after it covers a material that has no state block, where setBlendFunc
    // returns without rebinding.
    setBlendFunc(_blend);
    bindMeshCommand();
}

void Mesh::setGLProgramState(GLProgramState* state)
{
    Material* material = Material::createWithGLStateProgram(state);
    if (!material)
        return;
    // Hands the old state block to the new material before setMaterial releases the old one, so
    // its render settings survive the change of program.
    if (_material)
        material->setStateBlock(_material->getStateBlock());
    setMaterial(material);
}

// Speaks for the first pass only; null when there is no material, technique or pass.
GLProgramState* Mesh::getGLProgramState() const
{
    if (!_material || !_material->getTechnique() || _material->getTechnique()->getPasses().empty())
        return nullptr;
    return _material->getTechnique()->getPasses().front()->getGLProgramState();
}

void Mesh::setBlendFunc(const BlendFunc& blendFunc)
{
    // Remembered even without a material, so it can be set early and takes effect in setMaterial.
    _blend = blendFunc;
    if (_material && _material->getStateBlock()) {
        _material->getStateBlock()->setBlendFunc(blendFunc.src, blendFunc.dst);
        bindMeshCommand();
    }
}

// Has no effect until material, index data and at least one pass exist, so the setters may be
// called in either order. The id is taken from the first pass.
void Mesh::bindMeshCommand()
{
    if (!_material || !_meshIndexData || !_material->getTechnique() || _material->getTechnique()->getPasses().empty())
        return;
    Pass* pass = _material->getTechnique()->getPasses().front();
    Texture2D* texture = pass->getTexture();
    VertexBuffer* vertices = _meshIndexData->getVertexBuffer();
    IndexBuffer* indices = _meshIndexData->getIndexBuffer();
    // The id hashes a fixed blend: meshes batch by content, not by their blend.
    _meshCommand.genMaterialID(texture ? texture->getName() : 0, pass->getGLProgramState(),
                               vertices ? vertices->getVBO() : 0, indices ? indices->getVBO() : 0,
                               BlendFunc{1, 0x0303});
    // A new material brings its own state block, so the cull settings kept by the mesh are written
    // into it here.
    if (RenderState::StateBlock* block = _material->getStateBlock()) {
        block->setCullFace(_cullFaceEnabled);
        block->setCullFaceSide(_cullFaceSide);
        block->setDepthTest(true);
    }
}

void Mesh::setCullFaceEnabled(bool enabled)
{
    _cullFaceEnabled = enabled;
    if (_material && _material->getStateBlock())
        _material->getStateBlock()->setCullFace(enabled);
}

void Mesh::setCullFace(std::uint32_t side)
{
    _cullFaceSide = side;
    if (_material && _material->getStateBlock())
        _material->getStateBlock()->setCullFaceSide(side);
}

// Starts from the box of the index data and, for a skinned mesh, moves it with the root bone's
// current pose. The movement of the other bones is not included, and the result is a snapshot that
// draw does not refresh. Without index data the previous box stays.
void Mesh::calculateAABB()
{
    if (!_meshIndexData)
        return;
    _aabb = _meshIndexData->getAABB();
    if (_skin && _skin->getBoneCount() > 0) {
        // Bone 0 need not be the root. If it is a hand whose parents are an arm and a body, both
        // in the skin, the loop goes hand, arm, body and stops there because the body's parent is
        // not in the skin.
        Bone3D* root = _skin->getBoneByIndex(0);
        // Climb while the parent is itself a skin bone.
        for (bool climbed = true; climbed;) {
            climbed = false;
            Bone3D* parent = root->getParent();
            for (std::size_t i = 0; parent && i < _skin->getBoneCount(); ++i) {
                if (_skin->getBoneByIndex(i) == parent) {
                    root = parent;
                    climbed = true;
                    break;
                }
            }
        }
        Mat4 m;
        // The inverse bind pose takes the box into the bone's space and the world transform brings
        // it back out at the current pose. The climb stays within skin bones, so the lookup is for
        // a bone of this skin.
        Mat4::multiply(root->getWorldTransform(), _skin->getInverseBindPose(root), &m);
        _aabb.transform(m);
    }
}

void Mesh::draw(Renderer* renderer, float globalZ, const Mat4& transform, std::uint32_t flags, unsigned int lightMask,
                const Vec4& color, bool /*forceDepthWrite*/)
{
    if (!_visible || !_material || !_meshIndexData || !renderer)
        return;
    VertexBuffer* vertices = _meshIndexData->getVertexBuffer();
    IndexBuffer* indices = _meshIndexData->getIndexBuffer();
    if (!vertices || !indices)
        return;
    // Either the mesh's flag or a draw colour with alpha below 1 makes it transparent. With alpha
    // 0.5 it is queued at z 0 instead of globalZ, flagged for 3D rendering, kept out of batching
    // and blended.
    const bool transparent = _isTransparent || color.w < 1.0f;
    const float z = transparent ? 0.0f : globalZ;
    if (transparent)
        flags |= kRenderAs3DFlag;
    _meshCommand.init(z, _material, vertices->getVBO(), indices->getVBO(), _meshIndexData->getPrimitiveType(), 0x1403,
                      indices->getIndexNumber(), transform, flags);
    RenderState::StateBlock* block = _material->getStateBlock();
    if (block)
        block->setDepthWrite(true);
    _meshCommand.setSkipBatching(transparent);
    _meshCommand.setTransparent(transparent);
    _meshCommand.set3D(!_force2DQueue);
    // Meshes in the 2D queue blend even when opaque. This is set on every draw because the alpha
    // may differ from one draw to the next.
    if (block)
        block->setBlend(transparent || _force2DQueue);

    Scene* scene = Director::getInstance()->getRunningScene();
    forEachPass(_material, [&](Pass* pass) {
        GLProgramState* state = pass->getGLProgramState();
        if (!state)
            return;
        // Must precede setLightUniforms, which may replace u_color with a tinted value for a mesh
        // without normals.
        state->setUniformVec4("u_color", color);
        if (_skin) {
            // The shaders hold at most this many bones; more would not be read.
            const int size = std::min(_skin->getMatrixPaletteSize(), static_cast<int>(MeshSkin::kMaxBones * 3));
            state->setUniformVec4v("u_matrixPalette", size, _skin->getMatrixPalette());
        }
        // Also with no light: the light arrays a program state holds point into
        // this mesh, and a state cloned from another mesh must not keep its pointers.
        if (scene)
            setLightUniforms(pass, scene, color, lightMask);
    });
    // The renderer is given a pointer to a member, not a copy, so the command's storage lasts only
    // as long as the mesh passed beside it.
    renderer->addCommand(&_meshCommand, this);
}

// Takes one of two routes for a pass: without normals it only tints u_color by the ambient light,
// otherwise it fills the light arrays and uploads them. A light takes part when it is enabled and
// its flag shares a bit with lightMask.
void Mesh::setLightUniforms(Pass* pass, Scene* scene, const Vec4& color, unsigned int lightMask)
{
    GLProgramState* state = pass->getGLProgramState();
    const VertexAttribBinding* binding = pass->getVertexAttributeBinding();
    const auto takesPart = [lightMask](const BaseLight* light) {
        return light->isEnabled() && (static_cast<unsigned int>(light->getLightFlag()) & lightMask) != 0;
    };
    if (!binding || !(binding->getVertexAttribsFlags() & kNormalAttribBit)) {
        // Without normals only ambient light counts, as a tint of the colour.
        Vec3 ambient(0.0f, 0.0f, 0.0f);
        bool any = false;
        for (const BaseLight* light : scene->getLights()) {
            if (!takesPart(light) || light->getLightType() != LightType::AMBIENT)
                continue;
            const Color3B& c = light->getDisplayedColor();
            ambient += Vec3(c.r, c.g, c.b) * light->getIntensity();
            any = true;
        }
        // With no ambient light taking part, u_color keeps the plain colour from draw instead of
        // turning black. One light of grey 128 at intensity 1 scales red, green and blue by about
        // 0.5; alpha is untouched.
        if (any) {
            ambient = ambient * (1.0f / 255.0f);
            state->setUniformVec4("u_color",
                                  Vec4(color.x * ambient.x, color.y * ambient.y, color.z * ambient.z, color.w));
        }
        return;
    }

    Configuration* config = Configuration::getInstance();
    // A negative limit is raised to 0 first, since the cast to an unsigned type would turn it into
    // an enormous array size.
    const auto maxDir = static_cast<std::size_t>(std::max(config->getMaxDirLightsInShader(), 0));
    const auto maxPoint = static_cast<std::size_t>(std::max(config->getMaxPointLightsInShader(), 0));
    const auto maxSpot = static_cast<std::size_t>(std::max(config->getMaxSpotLightsInShader(), 0));
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    // Every array is reset to its full limit, which wipes the lights of the previous draw and
    // leaves unused slots black.
    _dirLightUniformColorValues.assign(maxDir, zero);
    _dirLightUniformDirValues.assign(maxDir, zero);
    _pointLightUniformColorValues.assign(maxPoint, zero);
    _pointLightUniformPositionValues.assign(maxPoint, zero);
    _pointLightUniformRangeInverseValues.assign(maxPoint, 0.0f);
    _spotLightUniformColorValues.assign(maxSpot, zero);
    _spotLightUniformPositionValues.assign(maxSpot, zero);
    _spotLightUniformDirValues.assign(maxSpot, zero);
    _spotLightUniformInnerAngleCosValues.assign(maxSpot, 1.0f);
    _spotLightUniformOuterAngleCosValues.assign(maxSpot, 0.0f);
    _spotLightUniformRangeInverseValues.assign(maxSpot, 0.0f);
    Vec3 ambient = zero;
    std::size_t dirs = 0;
    std::size_t points = 0;
    std::size_t spots = 0;
    // Slots fill in the scene's light order, and lights beyond a limit are skipped: with a limit
    // of 2, the third point light has no effect. Ambient lights are summed without a limit.
    for (const BaseLight* light : scene->getLights()) {
        if (!takesPart(light))
            continue;
        const Vec3 colour = lightColor(light);
        switch (light->getLightType()) {
        case LightType::DIRECTIONAL:
            if (dirs < maxDir) {
                _dirLightUniformColorValues[dirs] = colour;
                Vec3 direction = static_cast<const DirectionLight*>(light)->getDirectionInWorld();
                direction.normalize();
                _dirLightUniformDirValues[dirs++] = direction;
            }
            break;
        case LightType::POINT:
            if (points < maxPoint) {
                const auto* point = static_cast<const PointLight*>(light);
                const Mat4 world = point->getNodeToWorldTransform();
                _pointLightUniformColorValues[points] = colour;
                // Elements 12 to 14 of the column-major matrix are its translation, here the
                // light's position in the world.
                _pointLightUniformPositionValues[points] = Vec3(world.m[12], world.m[13], world.m[14]);
                // The inverse of the range is stored, so a range of 200 becomes 0.005. The index
                // moves on only here, after all three arrays have used it.
                _pointLightUniformRangeInverseValues[points++] = 1.0f / point->getRange();
            }
            break;
        case LightType::SPOT:
            if (spots < maxSpot) {
                const auto* spot = static_cast<const SpotLight*>(light);
                const Mat4 world = spot->getNodeToWorldTransform();
                Vec3 direction = spot->getDirectionInWorld();
                direction.normalize();
                _spotLightUniformColorValues[spots] = colour;
                _spotLightUniformPositionValues[spots] = Vec3(world.m[12], world.m[13], world.m[14]);
                _spotLightUniformDirValues[spots] = direction;
                _spotLightUniformInnerAngleCosValues[spots] = spot->getCosInnerAngle();
                _spotLightUniformOuterAngleCosValues[spots] = spot->getCosOuterAngle();
                _spotLightUniformRangeInverseValues[spots++] = 1.0f / spot->getRange();
            }
            break;
        case LightType::AMBIENT: ambient += colour; break;
        }
    }
    const auto count = [](std::size_t n) { return static_cast<std::int32_t>(n); };
    // The whole array is uploaded, not just the filled slots, so lights that have gone are
    // overwritten. A limit of 0 skips the upload, as the vector is then empty.
    if (maxDir > 0) {
        state->setUniformVec3v("u_DirLightSourceColor", count(maxDir), _dirLightUniformColorValues.data());
        state->setUniformVec3v("u_DirLightSourceDirection", count(maxDir), _dirLightUniformDirValues.data());
    }
    if (maxPoint > 0) {
        state->setUniformVec3v("u_PointLightSourceColor", count(maxPoint), _pointLightUniformColorValues.data());
        state->setUniformVec3v("u_PointLightSourcePosition", count(maxPoint), _pointLightUniformPositionValues.data());
        state->setUniformFloatv("u_PointLightSourceRangeInverse", count(maxPoint),
                                _pointLightUniformRangeInverseValues.data());
    }
    if (maxSpot > 0) {
        state->setUniformVec3v("u_SpotLightSourceColor", count(maxSpot), _spotLightUniformColorValues.data());
        state->setUniformVec3v("u_SpotLightSourcePosition", count(maxSpot), _spotLightUniformPositionValues.data());
        state->setUniformVec3v("u_SpotLightSourceDirection", count(maxSpot), _spotLightUniformDirValues.data());
        state->setUniformFloatv("u_SpotLightSourceInnerAngleCos", count(maxSpot),
                                _spotLightUniformInnerAngleCosValues.data());
        state->setUniformFloatv("u_SpotLightSourceOuterAngleCos", count(maxSpot),
                                _spotLightUniformOuterAngleCosValues.data());
        state->setUniformFloatv("u_SpotLightSourceRangeInverse", count(maxSpot),
                                _spotLightUniformRangeInverseValues.data());
    }
    // Sent even when it is zero, so the sum of an earlier draw does not linger in the state.
    state->setUniformVec3("u_AmbientLightSourceColor", ambient);
}

} // namespace ge
