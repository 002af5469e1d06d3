#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUBoxCollider.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUForceFieldAffector.h"
#include "engine/particle3d/PUInterParticleCollider.h"
#include "engine/particle3d/PUPlaneCollider.h"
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
    {"BoxCollider", &make<PUBoxCollider>},
    {"ForceField", &make<PUForceFieldAffector>},
    {"Gravity", &make<PUGravityAffector>},
    {"InterParticleCollider", &make<PUParticle3DInterParticleCollider>},
    {"Jet", &make<PUJetAffector>},
    {"LinearForce", &make<PULinearForceAffector>},
    {"PlaneCollider", &make<PUPlaneCollider>},
    {"SineForce", &make<PUSineForceAffector>},
    {"SphereCollider", &make<PUSphereCollider>},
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
