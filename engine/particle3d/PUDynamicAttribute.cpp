/*
 * Works out curved and oscillating values and copies attributes of each kind. A curve is read from
 * its control points or from the spline built out of them, so processControlPoints has to run
 * after points are added and before getValue. Cloning makes a default object and runs the same
 * copy code on it, which means a new field needs adding only in copyAttributesTo.
 */
#include "engine/particle3d/PUDynamicAttribute.h"

#include <algorithm>
#include <cmath>

namespace ge {

namespace {

// Gives null for a null target or another kind. The cast is unchecked, so the type passed must be
// the tag that T's constructors set.
template <class T>
T* sameKind(PUDynamicAttribute* target, PUDynamicAttribute::Type type)
{
    return target && target->getType() == type ? static_cast<T*>(target) : nullptr;
}

template <class T>
PUDynamicAttribute* cloneOf(T* source)
{
    auto* copy = new T();
    source->copyAttributesTo(copy);
    return copy;
}

} // namespace

void PUDynamicAttributeFixed::copyAttributesTo(PUDynamicAttribute* target)
{
    if (auto* t = sameKind<PUDynamicAttributeFixed>(target, FIXED))
        t->_value = _value;
}

PUDynamicAttribute* PUDynamicAttributeFixed::clone()
{
    return cloneOf(this);
}

void PUDynamicAttributeRandom::copyAttributesTo(PUDynamicAttribute* target)
{
    if (auto* t = sameKind<PUDynamicAttributeRandom>(target, RANDOM)) {
        t->_min = _min;
        t->_max = _max;
    }
}

PUDynamicAttribute* PUDynamicAttributeRandom::clone()
{
    return cloneOf(this);
}

float PUDynamicAttributeCurved::getValue(float x)
{
    if (_interpolationType == SPLINE) {
        if (_spline.getNumPoints() == 0)
            return 0.0f;
        // With a single point the range is 0, and 0 / 0 is not a number; that case and inputs past
        // the end both take the curve's end.
        float t = x / _range;
        if (std::isnan(t) || t > 1.0f)
            t = 1.0f;
        return _spline.interpolate(t).y;
    }
    if (_controlPoints.empty())
        return 0.0f;
    // With points (0, 10) and (1, 20), x = 0.25 finds the second point, works from the first and
    // yields 10 + 10 * 0.25 / 1 = 12.5.
    auto found = std::find_if(_controlPoints.begin(), _controlPoints.end(), [x](const Vec2& p) { return p.x > x; });
    std::size_t working;
    if (found == _controlPoints.begin())
        working = 0;
    else if (found == _controlPoints.end())
        working = _controlPoints.size() - 1;
    else
        working = static_cast<std::size_t>(found - _controlPoints.begin()) - 1;
    if (working == _controlPoints.size() - 1)
        return _controlPoints[working].y;
    const Vec2& a = _controlPoints[working];
    const Vec2& b = _controlPoints[working + 1];
    return a.y + ((b.y - a.y) * (x - a.x)) / (b.x - a.x);
}

void PUDynamicAttributeCurved::processControlPoints()
{
    if (_controlPoints.empty())
        return;
    // The linear lookup needs ascending x. The sort is stable, so of several points at one x the
    // last added counts from there on.
    std::stable_sort(_controlPoints.begin(), _controlPoints.end(),
                     [](const Vec2& a, const Vec2& b) { return a.x < b.x; });
    _range = _controlPoints.back().x - _controlPoints.front().x;
    if (_interpolationType == SPLINE) {
        _spline.clear();
        for (const Vec2& p : _controlPoints)
            _spline.addPoint(Vec3(p.x, p.y, 0.0f));
    }
}

void PUDynamicAttributeCurved::copyAttributesTo(PUDynamicAttribute* target)
{
    auto* t = sameKind<PUDynamicAttributeCurved>(target, CURVED);
    // Inserting a vector's own range into itself is undefined, so copying onto itself must stop
    // here.
    if (!t || t == this)
        return;
    t->_interpolationType = _interpolationType;
    t->_spline = _spline;
    t->_range = _range;
    t->_controlPoints.insert(t->_controlPoints.end(), _controlPoints.begin(), _controlPoints.end());
    t->processControlPoints();
}

PUDynamicAttribute* PUDynamicAttributeCurved::clone()
{
    return cloneOf(this);
}

float PUDynamicAttributeOscillate::getValue(float x)
{
    // The phase is in radians and is added after the frequency: with phase 0 and frequency 1, x =
    // 0.25 gives a quarter turn, the sine's peak.
    const double angle = static_cast<double>(_phase) + static_cast<double>(_frequency * x) * 3.141592653589793 * 2.0;
    switch (_oscillationType) {
    case SINE: return static_cast<float>(_base + _amplitude * std::sin(angle));
    case SQUARE: {
        // A square wave: the sign of the sine, -1 on its zero crossings.
        const float v = static_cast<float>(std::sin(angle)) > 0.0f ? 1.0f : -1.0f;
        return _base + _amplitude * v;
    }
    }
    return 0.0f;
}

void PUDynamicAttributeOscillate::copyAttributesTo(PUDynamicAttribute* target)
{
    if (auto* t = sameKind<PUDynamicAttributeOscillate>(target, OSCILLATE)) {
        t->_oscillationType = _oscillationType;
        t->_frequency = _frequency;
        t->_phase = _phase;
        t->_base = _base;
        t->_amplitude = _amplitude;
    }
}

PUDynamicAttribute* PUDynamicAttributeOscillate::clone()
{
    return cloneOf(this);
}

} // namespace ge
