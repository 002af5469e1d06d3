/*
 * Holds the configuration and running state that emitter kinds share, and declares the virtual
 * steps they can replace. Configuration arrives through the setters or by name through
 * setProperty, which goes to the property table of the concrete kind. The notify, prepare and
 * update hooks frame a run, calculateRequestedParticles gives a particle count for a time step,
 * and the initParticle methods fill in a new particle one aspect at a time. Copies are built as a
 * fresh object of the same kind that copyAttributesTo then fills. The manager at the end turns a
 * script type word into a new emitter.
 */
#pragma once
// Base of the script-driven emitters: how many particles to emit each frame
// (rate, one-shot mode, duration and repeat-delay cycles), what a new particle
// starts with, and what is emitted (visual particles, emitter or technique
// copies). Concrete kinds override the position and direction steps.
#include <string>
#include <vector>

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUProperty.h"
#include "engine/particle3d/Particle3DEmitter.h"

namespace ge {

class PUDynamicAttribute;
class PUParticleSystem3D;

// Abstract because clone is pure, so each concrete kind has to supply its own copy. The attribute
// members are raw pointers that the emitter owns, so a plain member-wise copy would leave two
// owners of one attribute. Configuration should move between emitters through copyAttributesTo.
class PUEmitter : public Particle3DEmitter {
public:
    ~PUEmitter() override;

    virtual void notifyStart();
    // Stop, pause and resume do nothing by default, so a kind overrides just those it has to react
    // to.
    virtual void notifyStop() {}
    virtual void notifyPause() {}
    virtual void notifyResume() {}
    // Records the scale and touches nothing else: positions and directions already stored are not
    // rescaled here. An override that skips this base version must store the scale itself, or
    // getEmitterScale returns the old one.
    virtual void notifyRescaled(const Vec3& scale) { _emitterScale = scale; }
    virtual void prepare();
    virtual void unprepare();
    // An empty hook, so a kind that overrides it has no base work to call.
    virtual void preUpdateEmitter(float deltaTime) {}
    virtual void postUpdateEmitter(float deltaTime);
    // The return type caps one request at 65535 particles; an override that computes a larger
    // count must clamp it before returning, or the value wraps.
    virtual unsigned short calculateRequestedParticles(float timeElapsed);
    // Autoreleased copy with the same configuration.
    virtual PUEmitter* clone() = 0;
    // The target is passed as a base pointer and must already exist. A kind with fields of its own
    // overrides this to copy them too, since puCopied relies on this one call for the whole
    // configuration.
    virtual void copyAttributesTo(PUEmitter* emitter);

    virtual void initParticlePosition(PUParticle3D* particle);
    virtual void initParticleDirection(PUParticle3D* particle);
    virtual void initParticleOrientation(PUParticle3D* particle);
    virtual void initParticleVelocity(PUParticle3D* particle);
    virtual void initParticleMass(PUParticle3D* particle);
    virtual void initParticleColor(PUParticle3D* particle);
    virtual void initParticleTextureCoords(PUParticle3D* particle);
    // Returns the lifetime instead of taking a particle like the other steps, so the caller has to
    // store the result.
    virtual float initParticleTimeToLive();
    virtual void initParticleDimensions(PUParticle3D* particle);
    virtual void initParticleForEmission(PUParticle3D* particle);

    // The kind's script properties (the base rows first).
    virtual const PUPropertyTable& propertyTable() const { return baseProperties(); }
    // Static, so a derived kind can reach the shared rows without an object when it builds its own
    // table.
    static const PUPropertyTable& baseProperties();
    // The table comes from the virtual call, so setting a property through a base pointer still
    // reaches the rows of the concrete kind. The type word is passed along to name the emitter, so
    // it should be set before properties are applied.
    bool setProperty(const std::string& name, const PUValue& value)
    {
        return propertyTable().set(*this, name, value, "PUEmitter:setProperty", puObjectName("emitter", _emitterType));
    }
    PUValue getProperty(const std::string& name) const { return propertyTable().get(*this, name); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return _isEnabled; }
    // Being disabled is not enough: with a repeat delay set, a disabled emitter may be between two
    // cycles and is reported as not done. Code that waits for this to turn true will wait on a
    // repeating emitter for as long as its delay stays set.
    bool isEmitterDone() const { return !_isEnabled && !_dynRepeatDelaySet; }
    PUParticleSystem3D* getParticleSystem() const;

    // Writes the local position alone; the stored derived position is not updated by this call.
    void setLocalPosition(const Vec3& position) { _position = position; }
    const Vec3& getLocalPosition() const { return _position; }
    // Not const, unlike the getters around it, so it needs a mutable emitter.
    const Vec3& getDerivedPosition();
    const Vec3& getEmitterScale() const { return _emitterScale; }

    void setParticleDirection(const Vec3& direction);
    const Vec3& getParticleDirection() const { return _particleDirection; }
    const Vec3& getOriginalParticleDirection() const { return _originalParticleDirection; }
    const Vec3& getUpVector() const { return _upVector; }
    void setParticleOrientation(const Quaternion& orientation) { _particleOrientation = orientation; }
    const Quaternion& getParticleOrientation() const { return _particleOrientation; }
    void setParticleOrientationRangeStart(const Quaternion& orientation);
    void setParticleOrientationRangeEnd(const Quaternion& orientation);
    void setParticleColor(const Vec4& color) { _particleColor = color; }
    const Vec4& getParticleColor() const { return _particleColor; }
    void setParticleColorRangeStart(const Vec4& color);
    void setParticleColorRangeEnd(const Vec4& color);
    void setParticleTextureCoords(unsigned short coords) { _particleTextureCoords = coords; }
    unsigned short getParticleTextureCoords() const { return _particleTextureCoords; }
    void setParticleTextureCoordsRangeStart(unsigned short coords);
    void setParticleTextureCoordsRangeEnd(unsigned short coords);

    // Each takes ownership of the attribute and deletes the one it replaces.
    void setDynAngle(PUDynamicAttribute* attribute);
    void setDynEmissionRate(PUDynamicAttribute* attribute);
    void setDynTotalTimeToLive(PUDynamicAttribute* attribute);
    void setDynParticleMass(PUDynamicAttribute* attribute);
    void setDynVelocity(PUDynamicAttribute* attribute);
    void setDynDuration(PUDynamicAttribute* attribute);
    void setDynRepeatDelay(PUDynamicAttribute* attribute);
    void setDynParticleAllDimensions(PUDynamicAttribute* attribute);
    void setDynParticleWidth(PUDynamicAttribute* attribute);
    void setDynParticleHeight(PUDynamicAttribute* attribute);
    void setDynParticleDepth(PUDynamicAttribute* attribute);
    // These getters lend the pointer. The emitter still owns the attribute, so callers must not
    // delete it, nor keep it across a call to the matching setter, which deletes the replaced one.
    PUDynamicAttribute* getDynAngle() const { return _dynAngle; }
    PUDynamicAttribute* getDynEmissionRate() const { return _dynEmissionRate; }
    PUDynamicAttribute* getDynTotalTimeToLive() const { return _dynTotalTimeToLive; }
    PUDynamicAttribute* getDynParticleMass() const { return _dynParticleMass; }
    PUDynamicAttribute* getDynVelocity() const { return _dynVelocity; }
    PUDynamicAttribute* getDynDuration() const { return _dynDuration; }
    PUDynamicAttribute* getDynRepeatDelay() const { return _dynRepeatDelay; }
    PUDynamicAttribute* getDynParticleAllDimensions() const { return _dynParticleAllDimensions; }
    PUDynamicAttribute* getDynParticleWidth() const { return _dynParticleWidth; }
    PUDynamicAttribute* getDynParticleHeight() const { return _dynParticleHeight; }
    PUDynamicAttribute* getDynParticleDepth() const { return _dynParticleDepth; }

    void setAutoDirection(bool autoDirection) { _autoDirection = autoDirection; }
    bool isAutoDirection() const { return _autoDirection; }
    void setKeepLocal(bool keepLocal) { _keepLocal = keepLocal; }
    bool isKeepLocal() const { return _keepLocal; }
    bool makeParticleLocal(PUParticle3D* particle);
    void setForceEmission(bool forceEmission);
    bool isForceEmission() const { return _forceEmission; }

    void setEmitsType(PUParticle3D::ParticleType type) { _emitsType = type; }
    PUParticle3D::ParticleType getEmitsType() const { return _emitsType; }
    void setEmitsName(const std::string& name);
    const std::string& getEmitsName() const { return _emitsName; }
    // Read through a weak handle, so the result can be null and gives the caller no ownership.
    // Fetch it again for each use instead of storing it.
    Ref* getEmitsEntity() const { return _emitsEntity.get(); }
    bool isMarkedForEmission() const { return _isMarkedForEmission; }
    void setMarkedForEmission(bool marked) { _isMarkedForEmission = marked; }

    const std::string& getEmitterType() const { return _emitterType; }
    // Changes the stored word and nothing else; the kind of the object is fixed when it is
    // created.
    void setEmitterType(const std::string& type) { _emitterType = type; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

protected:
    PUEmitter();
    // An angle in radians from the angle attribute; a fixed angle means up to
    // that many degrees.
    float generateAngle();
    // The rotation of the system's derived orientation (identity without one).
    Mat4 systemRotation() const;
    float timeSinceStart() const;
    void initTimeBased();

    Vec3 _position;
    Vec3 _latestPosition;
    Vec3 _latestPositionDiff;
    Vec3 _derivedPosition;
    // Starts at one on each axis, so an emitter that has had no rescale notice works at its
    // natural size.
    Vec3 _emitterScale{1.0f, 1.0f, 1.0f};
    std::string _emitterType;
    std::string _name;
    // The current and the original direction both start as +Y, so they agree until one is changed.
    Vec3 _particleDirection{0.0f, 1.0f, 0.0f};
    Vec3 _originalParticleDirection{0.0f, 1.0f, 0.0f};
    Quaternion _particleOrientation;
    Quaternion _particleOrientationRangeStart;
    Quaternion _particleOrientationRangeEnd;
    // The range quaternions hold values from construction on, so this flag, not their contents,
    // records that a range was given.
    bool _particleOrientationRangeSet = false;
    PUDynamicAttribute* _dynAngle = nullptr;
    PUDynamicAttribute* _dynEmissionRate = nullptr;
    std::string _emitsName;
    PUDynamicAttribute* _dynTotalTimeToLive = nullptr;
    PUDynamicAttribute* _dynParticleMass = nullptr;
    PUDynamicAttribute* _dynVelocity = nullptr;
    PUDynamicAttribute* _dynDuration = nullptr;
    PUDynamicAttribute* _dynRepeatDelay = nullptr;
    PUDynamicAttribute* _dynParticleAllDimensions = nullptr;
    bool _dynParticleAllDimensionsSet = false;
    PUDynamicAttribute* _dynParticleWidth = nullptr;
    bool _dynParticleWidthSet = false;
    PUDynamicAttribute* _dynParticleHeight = nullptr;
    bool _dynParticleHeightSet = false;
    PUDynamicAttribute* _dynParticleDepth = nullptr;
    bool _dynParticleDepthSet = false;
    Vec3 _upVector;
    float _remainder = 0.0f;
    float _durationRemain = 0.0f;
    bool _dynDurationSet = false;
    float _repeatDelayRemain = 0.0f;
    bool _dynRepeatDelaySet = false;
    bool _autoDirection = false;
    bool _forceEmission = false;
    bool _originalForceEmission = false;
    bool _forceEmissionExecuted = false;
    bool _originalForceEmissionExecuted = false;
    Vec4 _particleColor{1.0f, 1.0f, 1.0f, 1.0f};
    // The defaults already form a usable range from black to white, so they cannot show whether a
    // range was asked for; the separate flag below does that.
    Vec4 _particleColorRangeStart{0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 _particleColorRangeEnd{1.0f, 1.0f, 1.0f, 1.0f};
    bool _particleColorRangeSet = false;
    bool _keepLocal = false;
    unsigned short _particleTextureCoords = 0;
    unsigned short _particleTextureCoordsRangeStart = 0;
    unsigned short _particleTextureCoordsRangeEnd = 0;
    bool _particleTextureCoordsRangeSet = false;
    bool _originEnabled = true;
    bool _originEnabledSet = false;
    // Visual by default, so an emitter with no emits settings makes ordinary particles.
    PUParticle3D::ParticleType _emitsType = PUParticle3D::VISUAL;
    // The sibling it emits copies of; weak, since the sibling may be removed.
    WeakHandle<Ref> _emitsEntity;
    bool _isMarkedForEmission = false;
};

// The create and clone of every kind: a new autoreleased object, and one
// with this object's configuration copied in.
template <class T>
T* puAutoreleased(T* object)
{
    // The caller gets no reference of its own and must retain the object, or hand it to an owner,
    // before the autorelease pool releases it.
    object->autorelease();
    return object;
}
// The result type is taken from the copy argument, so a clone override gets its concrete type back
// without a cast. The copy must not be null.
template <class T, class Source>
T* puCopied(Source* source, T* copy)
{
    source->copyAttributesTo(copy);
    return copy;
}

// Emitter kinds by their script type word: one factory per row.
class PUEmitterManager {
public:
    struct Kind {
        // Not owned: the text must outlive the table, as a string literal does.
        const char* type;
        PUEmitter* (*create)(); // autoreleased, its type word not yet set
    };
    // Autoreleased, of the type word; null for a word that names no kind.
    static PUEmitter* createEmitter(const std::string& type);
    static const std::vector<Kind>& kinds();
};

} // namespace ge
