#pragma once
// Seeds both random sources of the particle module and drains the autorelease
// pool after each test; helpers build a technique with one emitter in code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Random.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUShapeEmitters.h"

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override { seed(7); }
    void TearDown() override
    {
        for (ge::Ref* ref : held)
            ref->release();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static void seed(unsigned int value)
    {
        std::srand(value);
        ge::getRandomEngine().seed(value);
    }

    template <class T>
    T* hold(T* ref)
    {
        ref->retain();
        held.push_back(ref);
        return ref;
    }

    // A technique with a point emitter: straight up at the given speed, no
    // spread, a fixed rate and time to live.
    ge::PUParticleSystem3D* technique(float rate, float ttl = 10.0f, float speed = 1.0f,
                                      ge::PUEmitter** emitterOut = nullptr)
    {
        ge::PUParticleSystem3D* system = hold(ge::PUParticleSystem3D::create());
        ge::PUPointEmitter* emitter = ge::PUPointEmitter::create();
        emitter->setDynAngle(new ge::PUDynamicAttributeFixed(0.0f));
        emitter->setDynEmissionRate(new ge::PUDynamicAttributeFixed(rate));
        emitter->setDynTotalTimeToLive(new ge::PUDynamicAttributeFixed(ttl));
        emitter->setDynVelocity(new ge::PUDynamicAttributeFixed(speed));
        emitter->setName("point");
        system->addEmitter(emitter);
        if (emitterOut)
            *emitterOut = emitter;
        return system;
    }

    static ge::PUParticle3D* particleAt(ge::ParticlePool& pool, std::size_t index)
    {
        auto it = pool.getActiveDataList().begin();
        std::advance(it, index);
        return static_cast<ge::PUParticle3D*>(*it);
    }

    std::vector<ge::Ref*> held;
};
