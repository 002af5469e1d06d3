#pragma once
// Moves particles along a spline over their lifetime: each frame adds the
// path's increment over that frame to wherever the particle is.
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

class PUPathFollower : public PUAffector {
public:
    static PUPathFollower* create();
    PUAffector* clone() override;

    void addPoint(const Vec3& point);
    void clearPoints() { _path.clear(); }
    const PUSimpleSpline& getPath() const { return _path; }

    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUPathFollower() = default;

    PUSimpleSpline _path;
};

} // namespace ge
