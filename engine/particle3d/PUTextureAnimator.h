#pragma once
// Steps particles through a range of texture-atlas cells: looping, up and
// down, or at random; either all together on a shared time step or each on
// a step cut from its own lifetime.
#include <cstdint>

#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUTextureAnimator : public PUAffector {
public:
    enum TextureAnimationType : std::int32_t {
        TAT_LOOP = 0,
        TAT_UP_DOWN = 1,
        TAT_RANDOM = 2,
    };

    static PUTextureAnimator* create();
    PUAffector* clone() override;

    // A step shared by all particles; until one is set each particle gets its own.
    void setAnimationTimeStep(float step);
    float getAnimationTimeStep() const { return _animationTimeStep; }
    bool isAnimationTimeStepSet() const { return _animationTimeStepSet; }
    void setTextureAnimationType(TextureAnimationType type) { _textureAnimationType = type; }
    TextureAnimationType getTextureAnimationType() const { return _textureAnimationType; }
    void setTextureCoordsStart(unsigned short cell) { _textureCoordsStart = cell; }
    unsigned short getTextureCoordsStart() const { return _textureCoordsStart; }
    void setTextureCoordsEnd(unsigned short cell) { _textureCoordsEnd = cell; }
    unsigned short getTextureCoordsEnd() const { return _textureCoordsEnd; }
    void setStartRandom(bool startRandom) { _startRandom = startRandom; }
    bool isStartRandom() const { return _startRandom; }

    void initParticleForEmission(PUParticle3D* particle) override;
    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUTextureAnimator() = default;

    void determineNextTextureCoords(PUParticle3D* particle) const;
    unsigned short randomCell() const;

    float _animationTimeStep = 0.0f;
    float _animationTimeStepCount = 0.0f;
    bool _startRandom = true;
    bool _animationTimeStepSet = false;
    bool _nextIndex = false;
    TextureAnimationType _textureAnimationType = TAT_LOOP;
    unsigned short _textureCoordsStart = 0;
    unsigned short _textureCoordsEnd = 0;
};

} // namespace ge
