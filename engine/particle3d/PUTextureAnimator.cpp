/*
 * Moves each particle's cell index through the configured range. Emission chooses the first cell
 * and, if no shared step is set, derives a step for that particle. With a shared step,
 * preUpdateAffector counts the time and raises a flag that affectParticle reads, so it must run
 * before the particles of that frame; otherwise each particle counts for itself. Both ways end in
 * determineNextTextureCoords, at most once per particle and update.
 */
#include "engine/particle3d/PUTextureAnimator.h"

#include <algorithm>

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUWordRow.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

// The mode depends on the flag and not on the value, so a step of 0 also switches to shared
// timing.
void PUTextureAnimator::setAnimationTimeStep(float step)
{
    _animationTimeStep = step;
    _animationTimeStepSet = true;
}

unsigned short PUTextureAnimator::randomCell() const
{
    // The last cell gets a 0.999 share of the others'; a draw of exactly 1
    // (or a reversed range) is kept inside the 16-bit range of cells.
    const float first = _textureCoordsStart;
    // For cells 0 to 3 the width is 3.999: a draw of 0.5 gives 1.9995, cut to cell 1, and a draw
    // of 0.8 gives 3.1992, cut to cell 3.
    const float cell = first + ((static_cast<float>(_textureCoordsEnd) + 0.999f) - first) * puEngineUniform();
    // With an end cell of 65535 the sum 65535.999 rounds to 65536 as a float, which does not fit
    // an unsigned short. Taking the larger bound also keeps a range of 5 to 2 from being clamped
    // to 2.
    const float top = std::max(_textureCoordsStart, _textureCoordsEnd);
    return static_cast<unsigned short>(std::min(cell, top));
}

void PUTextureAnimator::initParticleForEmission(PUParticle3D* particle)
{
    particle->textureCoordsCurrent = _startRandom ? randomCell() : _textureCoordsStart;
    // Pooled particles come back with the timing of their last life.
    particle->textureAnimationTimeStepCount = 0.0f;
    particle->textureAnimationDirectionUp = true;
    if (_animationTimeStepSet)
        return;
    // A reversed range counts as one cell rather than a zero or negative count.
    const float span = std::max(static_cast<int>(_textureCoordsEnd) - static_cast<int>(_textureCoordsStart), 0);
    // With cells 0 to 3 the span is 3. A life of 8 gives a loop step of 8 / 4 = 2, and an
    // up-and-down step of 8 / 7, one share for each of 0, 1, 2, 3, 2, 1, 0. Random uses the whole
    // life, so the first cell is held throughout. The divisors are at least 1.
    switch (_textureAnimationType) {
    case TAT_RANDOM: particle->textureAnimationTimeStep = particle->timeToLive; break;
    case TAT_UP_DOWN: particle->textureAnimationTimeStep = particle->timeToLive / (2.0f * span + 1.0f); break;
    case TAT_LOOP: particle->textureAnimationTimeStep = particle->timeToLive / (span + 1.0f); break;
    }
}

void PUTextureAnimator::preUpdateAffector(float deltaTime)
{
    if (!_animationTimeStepSet)
        return;
    // Cleared each frame so that one elapsed step moves the particles in one frame only.
    _nextIndex = false;
    _animationTimeStepCount += deltaTime;
    if (_animationTimeStepCount > _animationTimeStep) {
        // The remainder is kept so that the rate does not drift with the frame time. With a step
        // of 0.1, a frame of 0.35 advances one cell and leaves 0.25 for the following frames.
        _animationTimeStepCount -= _animationTimeStep;
        _nextIndex = true;
    }
}

void PUTextureAnimator::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (_animationTimeStepSet) {
        if (_nextIndex)
            determineNextTextureCoords(particle);
        return;
    }
    particle->textureAnimationTimeStepCount += deltaTime;
    if (particle->textureAnimationTimeStepCount > particle->textureAnimationTimeStep) {
        particle->textureAnimationTimeStepCount -= particle->textureAnimationTimeStep;
        determineNextTextureCoords(particle);
    }
}

void PUTextureAnimator::determineNextTextureCoords(PUParticle3D* particle) const
{
    unsigned short& current = particle->textureCoordsCurrent;
    const unsigned short first = _textureCoordsStart;
    const unsigned short last = _textureCoordsEnd;
    switch (_textureAnimationType) {
    case TAT_RANDOM: current = randomCell(); break;
    case TAT_UP_DOWN:
        // One cell (or a reversed range) has nowhere to turn: stepping past
        // it would leave the range, from cell 0 down to cell 65535.
        if (last <= first) {
            current = first;
        } else if (particle->textureAnimationDirectionUp) {
            if (current < last) {
                ++current;
            } else {
                // The turn steps back at once, so an end cell is not shown twice. Cells 0 to 2 run
                // 0, 1, 2, 1, 0, 1.
                --current;
                particle->textureAnimationDirectionUp = false;
            }
        } else if (first < current) {
            --current;
        } else {
            ++current;
            particle->textureAnimationDirectionUp = true;
        }
        break;
    // Anything at or past the last cell returns to the first, which also covers a single cell and
    // a reversed range.
    case TAT_LOOP: current = current < last ? current + 1 : first; break;
    }
}

void PUTextureAnimator::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* animator = static_cast<PUTextureAnimator*>(affector);
    // Written directly because the setter would mark the step as set, even when this animator uses
    // per-particle steps. The running count and the frame flag are not copied.
    animator->_animationTimeStep = _animationTimeStep;
    animator->_animationTimeStepSet = _animationTimeStepSet;
    animator->_textureAnimationType = _textureAnimationType;
    animator->_textureCoordsStart = _textureCoordsStart;
    animator->_textureCoordsEnd = _textureCoordsEnd;
    animator->_startRandom = _startRandom;
}

namespace {

// Kept at namespace scope because the table row takes the array as a template argument, which
// needs static storage.
constexpr PUWord<PUTextureAnimator::TextureAnimationType> kAnimationTypes[] = {
    {"loop", PUTextureAnimator::TAT_LOOP},
    {"up_down", PUTextureAnimator::TAT_UP_DOWN},
    {"random", PUTextureAnimator::TAT_RANDOM},
};

} // namespace

const PUPropertyTable& PUTextureAnimator::propertyTable() const
{
    using A = PUTextureAnimator;
    // Several settings answer to two keywords that share one setter. Both time step keywords go
    // through setAnimationTimeStep and so also turn on shared timing.
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<A, &A::setAnimationTimeStep, &A::getAnimationTimeStep>("time_step"),
            puRow<A, &A::setAnimationTimeStep, &A::getAnimationTimeStep>("time_step_animation"),
            puRow<A, &A::setTextureCoordsStart, &A::getTextureCoordsStart>("start_texture_coords_range"),
            puRow<A, &A::setTextureCoordsStart, &A::getTextureCoordsStart>("texture_coords_start"),
            puRow<A, &A::setTextureCoordsEnd, &A::getTextureCoordsEnd>("end_texture_coords_range"),
            puRow<A, &A::setTextureCoordsEnd, &A::getTextureCoordsEnd>("texture_coords_end"),
            puWordRow<A, kAnimationTypes, &A::setTextureAnimationType, &A::getTextureAnimationType>(
                "texture_animation_type"),
            puRow<A, &A::setStartRandom, &A::isStartRandom>("texture_start_random"),
        });
    return table;
}

PUTextureAnimator* PUTextureAnimator::create()
{
    return puAutoreleased(new PUTextureAnimator());
}

PUAffector* PUTextureAnimator::clone()
{
    return puCopied(this, create());
}

} // namespace ge
