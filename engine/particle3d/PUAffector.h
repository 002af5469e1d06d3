#pragma once
// Base of the script-driven affectors: name and type, a local position that
// follows the system, scale, mass, a life-time specialisation, emitters whose
// particles it leaves alone, and the per-frame hooks the system calls.
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUProperty.h"
#include "engine/particle3d/Particle3DEmitter.h"

namespace ge {

class PUParticle3D;
class PUParticleSystem3D;

class PUAffector : public Particle3DAffector {
public:
    enum AffectSpecialisation : std::int32_t {
        AFSP_DEFAULT = 0,
        AFSP_TTL_INCREASE = 1,
        AFSP_TTL_DECREASE = 2,
    };

    virtual void notifyStart() {}
    virtual void notifyStop() {}
    virtual void notifyPause() {}
    virtual void notifyResume() {}
    virtual void notifyRescaled(const Vec3& scale) { _affectorScale = scale; }
    virtual void prepare() {}
    virtual void unprepare() {}
    virtual void preUpdateAffector(float deltaTime) {}
    virtual void affectParticle(PUParticle3D* particle, float deltaTime) {}
    virtual void postUpdateAffector(float deltaTime) {}
    virtual void onFirstParticle(PUParticle3D* particle, float deltaTime) {}
    virtual void initParticleForEmission(PUParticle3D* particle) {}
    virtual void copyAttributesTo(PUAffector* affector);
    // Autoreleased copy of the same kind (see PUAffectorKind).
    virtual PUAffector* clone() = 0;

    virtual const PUPropertyTable& propertyTable() const { return baseProperties(); }
    static const PUPropertyTable& baseProperties();
    bool setProperty(const std::string& name, const PUValue& value)
    {
        return propertyTable().set(*this, name, value, "PUAffector:setProperty",
                                   puObjectName("affector", _affectorType));
    }
    PUValue getProperty(const std::string& name) const { return propertyTable().get(*this, name); }

    void processParticle(PUParticle3D* particle, float deltaTime, bool firstParticle);
    float calculateAffectSpecialisationFactor(const PUParticle3D* particle) const;
    const Vec3& getDerivedPosition();
    PUParticleSystem3D* getParticleSystem() const;

    void addEmitterToExclude(const std::string& emitterName);
    // Each blank-separated word of the list.
    void addEmittersToExclude(const std::string& names);
    void removeEmitterToExclude(const std::string& emitterName);
    const std::vector<std::string>& getExcludedEmitters() const { return _excludedEmitters; }

    void setLocalPosition(const Vec3& position) { _position = position; }
    const Vec3& getLocalPosition() const { return _position; }
    const Vec3& getAffectorScale() const { return _affectorScale; }
    void setAffectSpecialisation(AffectSpecialisation value) { _affectSpecialisation = value; }
    AffectSpecialisation getAffectSpecialisation() const { return _affectSpecialisation; }
    void setAffectorType(const std::string& type) { _affectorType = type; }
    const std::string& getAffectorType() const { return _affectorType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setMass(float mass) { _mass = mass; }
    float getMass() const { return _mass; }
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

protected:
    PUAffector() = default;

    Vec3 _position;
    Vec3 _affectorScale{1.0f, 1.0f, 1.0f};
    Vec3 _derivedPosition;
    AffectSpecialisation _affectSpecialisation = AFSP_DEFAULT;
    std::string _affectorType;
    // In the order named, and as a set: a script may name thousands.
    std::vector<std::string> _excludedEmitters;
    std::unordered_set<std::string> _excluded;
    std::string _name;
    float _mass = 1.0f;
};

// Affector kinds by their script type word: one factory per row.
class PUAffectorManager {
public:
    struct Kind {
        const char* type;
        PUAffector* (*create)(); // autoreleased, its type word not yet set
    };
    // Autoreleased; null for a word that names no kind. The type word is the
    // caller's to set.
    static PUAffector* createAffector(const std::string& type);
    static const std::vector<Kind>& kinds();
};

} // namespace ge
