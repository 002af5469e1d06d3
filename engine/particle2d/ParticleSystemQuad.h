#pragma once
// The drawable particle system: one textured quad per particle, one quad
// command per frame, or quads written straight into a batch node's atlas.
#include "engine/renderer/TrianglesCommand.h"
#include "engine/particle2d/ParticleSystem.h"

namespace ge {

class SpriteFrame;

class ParticleSystemQuad : public ParticleSystem {
public:
    static ParticleSystemQuad* create();
    static ParticleSystemQuad* create(const std::string& plistFile);
    static ParticleSystemQuad* create(ValueMap& dictionary);
    static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

    ~ParticleSystemQuad() override;

    bool initWithTotalParticles(int numberOfParticles) override;
    std::string getDescription() const override;

    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    void setTexture(Texture2D* texture) override;
    // The frame's whole texture (its rectangle is not used); nothing when it
    // is the texture already shown.
    void setDisplayFrame(SpriteFrame* spriteFrame);
    void setBatchNode(ParticleBatchNode* batchNode) override;
    using ParticleSystem::setTotalParticles;
    void setTotalParticles(int total, const std::string& file) override;
    void updateParticleQuads() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // The system's own quads (null inside a batch).
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }

protected:
    ParticleSystemQuad() = default;
    template <typename Init>
    static ParticleSystemQuad* make(Init init);
    bool allocateQuads(int count);
    std::uint64_t bytesPerParticle() const override;
    // What a drawn frame holds for each particle beyond its quad: the
    // renderer's and the driver's copies of its four vertices and six
    // indices, and a software rasterizer's two binned triangles. Layouts of
    // emitting systems were measured holding 715 to 770 bytes a particle in
    // all; 800 are charged.
    static constexpr std::uint64_t kDrawnBytesPerParticle = 600;
    void applyTextureRect(const Rect& rect);
    // Where particle i's quad lives: the own array or the batch atlas range.
    V3F_C4B_T2F_Quad* destinationQuads(int* capacity) const;

    V3F_C4B_T2F_Quad* _quads = nullptr;
    QuadCommand _quadCommand;
    int _writtenQuads = 0; // quads written by the last update (batch road)
};

} // namespace ge
