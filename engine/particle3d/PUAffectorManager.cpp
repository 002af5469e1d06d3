/*
 * Turns an affector's script word into a new object through a table of type words and factory
 * functions. createAffector walks the table that kinds() builds once and calls the factory of the
 * matching row. A new affector kind becomes reachable from here by adding its header and a row.
 */
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUBoxCollider.h"
#include "engine/particle3d/PUColorAffector.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUFlockingAffectors.h"
#include "engine/particle3d/PUForceFieldAffector.h"
#include "engine/particle3d/PUGeometryRotator.h"
#include "engine/particle3d/PUInterParticleCollider.h"
#include "engine/particle3d/PULineAffector.h"
#include "engine/particle3d/PUPathFollower.h"
#include "engine/particle3d/PUPlaneCollider.h"
#include "engine/particle3d/PURandomiser.h"
#include "engine/particle3d/PUScaleAffector.h"
#include "engine/particle3d/PUScaleVelocityAffector.h"
#include "engine/particle3d/PUSphereCollider.h"
#include "engine/particle3d/PUTextureAnimator.h"
#include "engine/particle3d/PUTextureRotator.h"

namespace ge {

namespace {

// Gives the different create functions one signature, so that their addresses fit Kind::create.
// The return converts the concrete pointer to PUAffector*, which requires T to derive from it.
template <class T>
PUAffector* make()
{
    return T::create();
}

} // namespace

const std::vector<PUAffectorManager::Kind>& PUAffectorManager::kinds()
{
    // Built on the first call and shared afterwards, so callers may keep the reference.
    static const std::vector<Kind> kinds = {
        {"Align", &make<PUAlignAffector>},
        {"BoxCollider", &make<PUBoxCollider>},
        {"CollisionAvoidance", &make<PUCollisionAvoidanceAffector>},
        {"Colour", &make<PUColorAffector>},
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
        {"Scale", &make<PUScaleAffector>},
        {"ScaleVelocity", &make<PUScaleVelocityAffector>},
        {"SineForce", &make<PUSineForceAffector>},
        {"SphereCollider", &make<PUSphereCollider>},
        {"TextureAnimator", &make<PUTextureAnimator>},
        {"TextureRotator", &make<PUTextureRotator>},
        {"VelocityMatching", &make<PUVelocityMatchingAffector>},
        {"Vortex", &make<PUVortexAffector>},
    };
    return kinds;
}

PUAffector* PUAffectorManager::createAffector(const std::string& type)
{
    // The comparison is exact, including case and spelling: "Colour" finds its row, while "colour"
    // or "Color" falls through to null. A linear scan is enough for so short a table.
    for (const Kind& kind : kinds())
        if (type == kind.type)
            return kind.create();
    // Callers have to test for null before they set the type word.
    return nullptr;
}

} // namespace ge
