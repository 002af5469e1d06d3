#pragma once
// Eleven ready-made effects: quad systems that only set emitter properties,
// all drawing the built-in soft spot texture.
#include "engine/particle2d/ParticleSystemQuad.h"

namespace ge {

class Texture2D;

// The shared soft round spot (32 x 32, white, alpha falling from the centre),
// made once and kept in the texture cache under "/__firePngData".
Texture2D* particleSpotTexture();

enum class ParticlePreset : int {
    FIRE,
    FIREWORKS,
    SUN,
    GALAXY,
    FLOWER,
    METEOR,
    SPIRAL,
    EXPLOSION,
    SMOKE,
    SNOW,
    RAIN,
};

int defaultParticleCount(ParticlePreset preset);
// Sets a system's emitter from the preset's row of the table; false when the
// system has no particles to set.
bool applyParticlePreset(ParticleSystemQuad& system, ParticlePreset preset);

// One class per preset; each is a quad system initialised from its row of the
// preset table.
template <ParticlePreset P>
class ParticlePresetSystem : public ParticleSystemQuad {
public:
    static ParticlePresetSystem* create()
    {
        auto* system = new (std::nothrow) ParticlePresetSystem();
        if (system && system->init()) {
            system->autorelease();
            return system;
        }
        delete system;
        return nullptr;
    }
    static ParticlePresetSystem* createWithTotalParticles(int numberOfParticles)
    {
        auto* system = new (std::nothrow) ParticlePresetSystem();
        if (system && system->initWithTotalParticles(numberOfParticles)) {
            system->autorelease();
            return system;
        }
        delete system;
        return nullptr;
    }
    bool init() override { return initWithTotalParticles(defaultParticleCount(P)); }
    bool initWithTotalParticles(int numberOfParticles) override
    {
        return ParticleSystemQuad::initWithTotalParticles(numberOfParticles) && applyParticlePreset(*this, P);
    }

protected:
    ParticlePresetSystem() = default;
};

using ParticleFire = ParticlePresetSystem<ParticlePreset::FIRE>;
using ParticleFireworks = ParticlePresetSystem<ParticlePreset::FIREWORKS>;
using ParticleSun = ParticlePresetSystem<ParticlePreset::SUN>;
using ParticleGalaxy = ParticlePresetSystem<ParticlePreset::GALAXY>;
using ParticleFlower = ParticlePresetSystem<ParticlePreset::FLOWER>;
using ParticleMeteor = ParticlePresetSystem<ParticlePreset::METEOR>;
using ParticleSpiral = ParticlePresetSystem<ParticlePreset::SPIRAL>;
using ParticleExplosion = ParticlePresetSystem<ParticlePreset::EXPLOSION>;
using ParticleSmoke = ParticlePresetSystem<ParticlePreset::SMOKE>;
using ParticleSnow = ParticlePresetSystem<ParticlePreset::SNOW>;
using ParticleRain = ParticlePresetSystem<ParticlePreset::RAIN>;

} // namespace ge
