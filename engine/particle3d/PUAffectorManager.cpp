#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUForceFieldAffector.h"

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
    {"ForceField", &make<PUForceFieldAffector>},
    {"Gravity", &make<PUGravityAffector>},
    {"Jet", &make<PUJetAffector>},
    {"LinearForce", &make<PULinearForceAffector>},
    {"SineForce", &make<PUSineForceAffector>},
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
