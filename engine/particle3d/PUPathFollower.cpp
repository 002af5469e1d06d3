#include "engine/particle3d/PUPathFollower.h"

#include <algorithm>

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

PUPathFollower* PUPathFollower::create()
{
    return puAutoreleased(new PUPathFollower());
}

PUAffector* PUPathFollower::clone()
{
    return puCopied(this, create());
}

void PUPathFollower::addPoint(const Vec3& point)
{
    _path.addPoint(point);
}

void PUPathFollower::affectParticle(PUParticle3D* particle, float deltaTime)
{
    const float total = particle->totalTimeToLive;
    // A particle without a lifetime has no place on the path; an empty path
    // gives no step.
    if (!(total > 0.0f))
        return;
    const float lived = total - particle->timeToLive;
    const float from = std::clamp(lived / total, 0.0f, 1.0f);
    const float to = std::clamp((lived + deltaTime) / total, 0.0f, 1.0f);
    const Vec3 step = _path.interpolate(to) - _path.interpolate(from);
    particle->position += Vec3(_affectorScale.x * step.x, _affectorScale.y * step.y, _affectorScale.z * step.z);
}

void PUPathFollower::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    static_cast<PUPathFollower*>(affector)->_path = _path;
}

const PUPropertyTable& PUPathFollower::propertyTable() const
{
    using A = PUPathFollower;
    // Every occurrence adds one more point, in script order.
    static const PUPropertyTable table(baseProperties(), {puRow<A, &A::addPoint>("path_follower_point")});
    return table;
}

} // namespace ge
