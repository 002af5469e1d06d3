/*
 * Gives particle code one getValue call for a parameter, whatever rule produces the number. The
 * concrete classes hand their own tag to the base constructor, and copying relies on that tag to
 * choose its cast. A curved attribute is filled first, then processed, then read. Holders can read
 * through PUDynamicAttributeEvaluator, which covers a missing attribute, and swap through
 * puReplaceAttribute, which takes over the caller's reference.
 */
#pragma once
// Values that vary with an input (a system's time since start, a particle's
// time fraction): fixed, random, curved through control points, oscillating.
// An attribute belongs to exactly one holder, which deletes it.
#include <cstdint>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

class PUDynamicAttribute : public Ref {
public:
    enum Type : std::int32_t {
        FIXED = 0,
        RANDOM = 1,
        CURVED = 2,
        OSCILLATE = 3,
    };

    virtual float getValue(float x) = 0;
    // Only onto a target of the same kind; anything else is left alone.
    virtual void copyAttributesTo(PUDynamicAttribute* target) = 0;
    // A new attribute owned by the caller.
    virtual PUDynamicAttribute* clone() = 0;

    // Callers also branch on this: the emitter treats a FIXED angle as an upper limit and other
    // kinds as the angle itself.
    Type getType() const { return _type; }

protected:
    explicit PUDynamicAttribute(Type type) : _type(type) {}
    Type _type;
};

class PUDynamicAttributeFixed : public PUDynamicAttribute {
public:
    PUDynamicAttributeFixed() : PUDynamicAttribute(FIXED) {}
    explicit PUDynamicAttributeFixed(float value) : PUDynamicAttribute(FIXED), _value(value) {}
    float getValue(float x) override { return _value; }
    virtual void setValue(float value) { _value = value; }
    void copyAttributesTo(PUDynamicAttribute* target) override;
    PUDynamicAttribute* clone() override;

private:
    float _value = 0.0f;
};

class PUDynamicAttributeRandom : public PUDynamicAttribute {
public:
    PUDynamicAttributeRandom() : PUDynamicAttribute(RANDOM) {}
    // Ignores x and draws anew on every call, so a caller that needs one value twice has to store
    // it.
    float getValue(float x) override { return puUniformBetween(_min, _max); }
    void setMin(float min) { _min = min; }
    void setMax(float max) { _max = max; }
    float getMin() const { return _min; }
    float getMax() const { return _max; }
    void copyAttributesTo(PUDynamicAttribute* target) override;
    PUDynamicAttribute* clone() override;

private:
    float _min = 0.0f;
    float _max = 0.0f;
};

class PUDynamicAttributeCurved : public PUDynamicAttribute {
public:
    enum InterpolationType : std::int32_t {
        LINEAR = 0,
        SPLINE = 1,
    };

    PUDynamicAttributeCurved() : PUDynamicAttribute(CURVED) {}
    explicit PUDynamicAttributeCurved(InterpolationType type) : PUDynamicAttribute(CURVED), _interpolationType(type) {}
    float getValue(float x) override;
    // Appends only: processControlPoints sorts them and builds the spline.
    virtual void addControlPoint(float x, float y) { _controlPoints.emplace_back(x, y); }
    void processControlPoints();
    // Changes only the mode. After a switch to SPLINE, processControlPoints must run again,
    // because it fills the spline only in that mode.
    void setInterpolationType(InterpolationType type) { _interpolationType = type; }
    InterpolationType getInterpolationType() const { return _interpolationType; }
    const std::vector<Vec2>& getControlPoints() const { return _controlPoints; }
    void copyAttributesTo(PUDynamicAttribute* target) override;
    PUDynamicAttribute* clone() override;

private:
    // Distance in x from the first to the last control point, set by processControlPoints; the
    // spline lookup divides its input by it.
    float _range = 0.0f;
    PUSimpleSpline _spline;
    InterpolationType _interpolationType = LINEAR;
    std::vector<Vec2> _controlPoints;
};

class PUDynamicAttributeOscillate : public PUDynamicAttribute {
public:
    enum OscillationType : std::int32_t {
        SINE = 0,
        SQUARE = 1,
    };

    PUDynamicAttributeOscillate() : PUDynamicAttribute(OSCILLATE) {}
    float getValue(float x) override;
    void setOscillationType(OscillationType type) { _oscillationType = type; }
    void setFrequency(float frequency) { _frequency = frequency; }
    void setPhase(float phase) { _phase = phase; }
    void setBase(float base) { _base = base; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    OscillationType getOscillationType() const { return _oscillationType; }
    float getFrequency() const { return _frequency; }
    float getPhase() const { return _phase; }
    float getBase() const { return _base; }
    float getAmplitude() const { return _amplitude; }
    void copyAttributesTo(PUDynamicAttribute* target) override;
    PUDynamicAttribute* clone() override;

private:
    OscillationType _oscillationType = SINE;
    // Full cycles per unit of x: at 2, the wave repeats every 0.5.
    float _frequency = 1.0f;
    float _phase = 0.0f;
    float _base = 0.0f;
    // Swing to either side of the base: base 3 and amplitude 2 keep the value between 1 and 5.
    float _amplitude = 1.0f;
};

class PUDynamicAttributeEvaluator {
public:
    // The default stands in only for a null attribute; an attribute that yields 0 still gives 0.
    static float calculate(PUDynamicAttribute* attribute, float x, float defaultValue = 0.0f)
    {
        return attribute ? attribute->getValue(x) : defaultValue;
    }
};

// Replaces an owned attribute slot, deleting what it held.
inline void puReplaceAttribute(PUDynamicAttribute*& slot, PUDynamicAttribute* attribute)
{
    // Setting the attribute already held must do nothing, since releasing it would leave the slot
    // pointing at a deleted object.
    if (slot == attribute)
        return;
    if (slot)
        slot->release();
    // No retain here: the slot takes the reference the caller had, so the caller must not release
    // it afterwards.
    slot = attribute;
}

} // namespace ge
