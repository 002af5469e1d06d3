#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUBoxCollider.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUFlockingAffectors.h"
#include "engine/particle3d/PUForceFieldAffector.h"
#include "engine/particle3d/PUGeometryRotator.h"
#include "engine/particle3d/PUInterParticleCollider.h"
#include "engine/particle3d/PULineAffector.h"
#include "engine/particle3d/PUPathFollower.h"
#include "engine/particle3d/PUPlaneCollider.h"
#include "engine/particle3d/PURandomiser.h"
#include "engine/particle3d/PUSphereCollider.h"

namespace ge {

namespace {

struct AffectorKind {
    const char* type;
    PUAffector* (*create)();
};

template <class T>
PUAffector* make()
{
    return T::create();
}

constexpr AffectorKind kAffectorKinds[] = {
    {"Align", &make<PUAlignAffector>},
    {"BoxCollider", &make<PUBoxCollider>},
    {"CollisionAvoidance", &make<PUCollisionAvoidanceAffector>},
    {"FlockCentering", &make<PUFlockCenteringAffector>},
    {"ForceField", &make<PUForceFieldAffector>},
    {"GeometryRotator", &make<PUGeometryRotator>},
    {"Gravity", &make<PUGravityAffector>},
    {"InterParticleCollider", &make<PUParticle3DInterParticleCollider>},
    {"Jet", &make<PUJetAffector>},
    {"Line", &make<PULineAffector>},
    {"LinearForce", &make<PULinearForceAffector>},
    {"ParticleFollower", &make<PUParticleFollower>},
    {"PathFollower", &make<PUPathFollower>},
    {"PlaneCollider", &make<PUPlaneCollider>},
    {"Randomiser", &make<PURandomiser>},
    {"SineForce", &make<PUSineForceAffector>},
    {"SphereCollider", &make<PUSphereCollider>},
    {"VelocityMatching", &make<PUVelocityMatchingAffector>},
    {"Vortex", &make<PUVortexAffector>},
};

} // namespace

PUAffector* PUAffectorManager::createAffector(const std::string& type)
{
    for (const AffectorKind& kind : kAffectorKinds)
        if (type == kind.type)
            return kind.create();
    return nullptr;
}

} // namespace ge
