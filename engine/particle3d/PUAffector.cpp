/*
 * Base behaviour shared by the particle affectors. For a particle handed to processParticle, the
 * first-particle hook runs if asked for, then the emitter exclusion is tested, and what passes
 * reaches the subclass through affectParticle. Subclasses can draw on the life-time factor and on
 * a position that follows the system. The property table at the end maps script words to the
 * setters, and derived tables are built on top of it.
 */
#include "engine/particle3d/PUAffector.h"

#include <algorithm>
#include <sstream>

#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

PUParticleSystem3D* PUAffector::getParticleSystem() const
{
    return static_cast<PUParticleSystem3D*>(_particleSystem.get());
}

void PUAffector::copyAttributesTo(PUAffector* affector)
{
    // The copy keeps its own mass: a copied technique must behave like the
    // original, so the mass goes with the rest.
    affector->_name = _name;
    affector->_affectorType = _affectorType;
    affector->_position = _position;
    affector->_isEnabled = _isEnabled;
    affector->_particleSystem = _particleSystem;
    affector->_affectorScale = _affectorScale;
    affector->_affectSpecialisation = _affectSpecialisation;
    affector->_excludedEmitters = _excludedEmitters;
    affector->_excluded = _excluded;
    affector->_mass = _mass;
}

// onFirstParticle runs before the exclusion test, so per-frame preparation in that hook still
// happens when the first particle belongs to an excluded emitter.
void PUAffector::processParticle(PUParticle3D* particle, float deltaTime, bool firstParticle)
{
    if (firstParticle)
        onFirstParticle(particle, deltaTime);
    // With no exclusions the emitter name is not fetched at all. A particle without a parent
    // emitter cannot be excluded.
    if (!_excluded.empty() && particle->parentEmitter && _excluded.count(particle->parentEmitter->getName()))
        return;
    affectParticle(particle, deltaTime);
}

// A timeFraction of 0.25 gives 0.25 for the increasing kind and 0.75 for the decreasing one. The
// default kind and a null particle give 1, which leaves a multiplied effect unchanged.
float PUAffector::calculateAffectSpecialisationFactor(const PUParticle3D* particle) const
{
    if (!particle)
        return 1.0f;
    switch (_affectSpecialisation) {
    case AFSP_TTL_INCREASE: return particle->timeFraction;
    case AFSP_TTL_DECREASE: return 1.0f - particle->timeFraction;
    default: return 1.0f;
    }
}

// Recomputed on each call into _derivedPosition, so the returned reference shows the new value
// after the next call. Without a system the local position is returned unscaled.
const Vec3& PUAffector::getDerivedPosition()
{
    PUParticleSystem3D* system = getParticleSystem();
    if (!system) {
        _derivedPosition = _position;
        return _derivedPosition;
    }
    Mat4 rotation;
    Mat4::createRotation(system->getDerivedOrientation(), &rotation);
    // Scaling comes before rotation, so it acts along the system's own axes: position (3, 0, 0)
    // with scale (2, 1, 1) becomes (6, 0, 0) and is then turned and moved.
    Vec3 offset(_position.x * _affectorScale.x, _position.y * _affectorScale.y, _position.z * _affectorScale.z);
    rotation.transformVector(&offset);
    _derivedPosition = system->getDerivedPosition() + offset;
    return _derivedPosition;
}

void PUAffector::addEmitterToExclude(const std::string& emitterName)
{
    // The set and the vector must hold the same names. The insert result keeps a duplicate out of
    // the vector.
    if (_excluded.insert(emitterName).second)
        _excludedEmitters.push_back(emitterName);
}

void PUAffector::addEmittersToExclude(const std::string& names)
{
    std::istringstream words(names);
    for (std::string name; words >> name;)
        addEmitterToExclude(name);
}

void PUAffector::removeEmitterToExclude(const std::string& emitterName)
{
    // A successful erase from the set means the vector holds the name too, so find cannot return
    // end() here.
    if (_excluded.erase(emitterName))
        _excludedEmitters.erase(std::find(_excludedEmitters.begin(), _excludedEmitters.end(), emitterName));
}

namespace {

constexpr PUWord<PUAffector::AffectSpecialisation> kSpecialisations[] = {
    {"special_default", PUAffector::AFSP_DEFAULT},
    {"special_ttl_increase", PUAffector::AFSP_TTL_INCREASE},
    {"special_ttl_decrease", PUAffector::AFSP_TTL_DECREASE},
};

} // namespace

const PUPropertyTable& PUAffector::baseProperties()
{
    using A = PUAffector;
    static const PUPropertyTable table{
        puRow<A, &A::setEnabled, &A::isEnabled>("enabled"),
        puRow<A, &A::setLocalPosition, &A::getLocalPosition>("position"),
        puRow<A, &A::setMass, &A::getMass>("mass_affector"),
        puRow<A, &A::addEmittersToExclude>("exclude_emitter"),
        puWordRow<A, kSpecialisations, &A::setAffectSpecialisation, &A::getAffectSpecialisation>(
            "affect_specialisation"),
    };
    return table;
}

} // namespace ge
