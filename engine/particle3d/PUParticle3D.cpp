/*
 * Gives a particle its own retained clones of the behaviour templates, refreshes the fraction of
 * life spent before running them in order each step, and derives speed and bounding radius from
 * its fields.
 */
#include "engine/particle3d/PUParticle3D.h"

#include <algorithm>

#include "engine/particle3d/PUBehaviour.h"

namespace ge {

PUParticle3D::~PUParticle3D()
{
    for (PUBehaviour* behaviour : behaviours)
        behaviour->release();
}

void PUParticle3D::copyBehaviours(const std::vector<PUBehaviour*>& templates)
{
    for (PUBehaviour* behaviour : templates) {
        PUBehaviour* copy = behaviour->clone();
        copy->retain();
        behaviours.push_back(copy);
    }
}

void PUParticle3D::process(float timeElapsed)
{
    timeFraction = (totalTimeToLive - timeToLive) / totalTimeToLive;
    for (PUBehaviour* behaviour : behaviours)
        behaviour->updateBehaviour(this, timeElapsed);
}

// Scales the emission velocity by the ratio of the current direction length to the stored emission
// length: velocity 10, stored 2, current 3 gives 15. A stored zero cannot be a divisor, so the
// plain length serves.
float PUParticle3D::calculateVelocity() const
{
    if (emissionScaledDirectionLength != 0.0f)
        return emissionVelocity * (direction.length() / emissionScaledDirectionLength);
    return emissionVelocity * direction.length();
}

void PUParticle3D::setOwnDimensions(float newWidth, float newHeight, float newDepth)
{
    ownDimensions = true;
    if (newWidth != 0.0f)
        width = newWidth;
    if (newHeight != 0.0f)
        height = newHeight;
    if (newDepth != 0.0f)
        depth = newDepth;
    calculateBoundingSphereRadius();
}

void PUParticle3D::calculateBoundingSphereRadius()
{
    radius = 0.5f * std::max({width, height, depth});
}

} // namespace ge
