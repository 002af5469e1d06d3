#pragma once
// Draws several quad particle systems that share a texture from one atlas:
// each child owns a contiguous range of quads, in child order.
#include "engine/renderer/BatchCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class ParticleSystem;
class Texture2D;
class TextureAtlas;

class ParticleBatchNode : public Node, public TextureProtocol {
public:
    static constexpr int DEFAULT_CAPACITY = 500;

    static ParticleBatchNode* create(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);
    static ParticleBatchNode* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);

    ~ParticleBatchNode() override;

    bool initWithTexture(Texture2D* texture, int capacity);
    bool initWithFile(const std::string& fileImage, int capacity);

    using Node::addChild;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    void insertChild(ParticleSystem* system, int index);
    void removeChildAtIndex(int index, bool cleanup);
    void reorderChild(Node* child, int zOrder) override;
    void disableParticle(int particleIndex);

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Retains the new atlas and releases the old one.
    void setTextureAtlas(TextureAtlas* atlas);

protected:
    void doRemoveAllChildren(bool cleanup) override;
    void doRemoveChild(Node* child, bool cleanup) override;
    ParticleBatchNode() = default;
    ParticleSystem* addSystem(Node* child, int zOrder);
    // Gives a system just added as a child its place in the shared atlas.
    void placeAddedSystem(ParticleSystem* system);
    void renumberChildren();
    int positionOf(Node* child) const;

    TextureAtlas* _textureAtlas = nullptr; // retained
    BlendFunc _blendFunc{1, 0x303};
    BatchCommand _batchCommand;
};

} // namespace ge
