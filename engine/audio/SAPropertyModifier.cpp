/*
 * Computes a value between two ends for a progress t and writes it to an audio object whose type
 * has been erased. Each concrete modifier pairs a shared hold on its target with a table of
 * functions for that target's type; modify() then works through the table alone. The owner drives
 * it by calling modify() with rising t, and the end value is written exactly once t reaches 1.
 */
#include "engine/audio/SAPropertyModifier.h"

#include "engine/audio/SAAudioManager.h"
#include "engine/audio/SASoundEngine.h"

#include <cmath>
#include <utility>

SAFloatInterpolator::SAFloatInterpolator(int type, float start, float end)
    : _start(start), _end(end), _interpolationType(type)
{}

float SAFloatInterpolator::interpolate(float t) const
{
    // Written as a negation so that a NaN progress also gives the end value.
    if (!(t < 1.0f))
        return _end;
    const float s = _start;
    const float e = _end;
    switch (_interpolationType) {
    case kSAInterpolationLinear: return s + (e - s) * t;
    // Eases in and out with 3t² - 2t³: from 0 to 1, t = 0.25 gives about 0.156 and t = 0.5 gives
    // 0.5.
    case kSAInterpolationSmooth: return s + static_cast<float>(static_cast<double>(t) * t * (3.0 - 2.0 * t)) * (e - s);
    case kSAInterpolationExponential:
        // Rising values start slowly: from 0 to 1, t = 0.5 gives 0.03125 - 0.001 = 0.03025. At t =
        // 0 the formula would fall just below the start, hence the special case.
        if (e > s)
            return t == 0.0f ? s : s + static_cast<float>(std::pow(2.0, 10.0 * (t - 1.0)) - 0.001) * (e - s);
        // Falling values drop fast at first: from 1 to 0, t = 0.5 already gives 0.03125.
        return s + (e - s) * static_cast<float>(1.0 - std::pow(2.0, -10.0 * t));
    default: return 0.0f;
    }
}

SAPropertyModifier::SAPropertyModifier(std::shared_ptr<void> target, const SAPropertyAccess& access, int type,
                                       float start, float end)
    : _target(std::move(target)), _access(access), _interpolator(type, start, end), _startValue(start), _endValue(end)
{}

void SAPropertyModifier::setStartValue(float value)
{
    // The value is held twice, here and in the interpolator, and both must change together.
    _startValue = value;
    _interpolator.setStart(value);
}

void SAPropertyModifier::setEndValue(float value)
{
    _endValue = value;
    _interpolator.setEnd(value);
}

void SAPropertyModifier::modify(float t)
{
    if (!_target)
        return;
    if (t < 1.0f) {
        _access.set(_target.get(), _interpolator.interpolate(t));
        return;
    }
    // The final value is written before the optional stop, so the target keeps it afterwards.
    _access.set(_target.get(), _endValue);
    if (_stopTargetWhenComplete)
        _access.stop(_target.get());
}

namespace {

// The cast is valid only for the exact type that hold() was given, so each table below must be
// paired with that type.
template <class T>
T* as(void* target)
{
    return static_cast<T*>(target);
}

// Every target kind is made shared by its owner; one that is not (none
// today) leaves the modifier without a target.
template <class T>
std::shared_ptr<void> hold(T* target)
{
    return target ? std::shared_ptr<void>(target->weak_from_this().lock()) : nullptr;
}

const SAPropertyAccess sourceGain{[](void* t) { return as<SASoundSource>(t)->gain(); },
                                  [](void* t, float v) { as<SASoundSource>(t)->setGain(v); },
                                  [](void* t) { as<SASoundSource>(t)->stop(); }};
const SAPropertyAccess sourcePan{[](void* t) { return as<SASoundSource>(t)->pan(); },
                                 [](void* t, float v) { as<SASoundSource>(t)->setPan(v); },
                                 [](void* t) { as<SASoundSource>(t)->stop(); }};
const SAPropertyAccess sourcePitch{[](void* t) { return as<SASoundSource>(t)->pitch(); },
                                   [](void* t, float v) { as<SASoundSource>(t)->setPitch(v); },
                                   [](void* t) { as<SASoundSource>(t)->stop(); }};
const SAPropertyAccess engineGain{[](void* t) { return as<SASoundEngine>(t)->masterGain(); },
                                  [](void* t, float v) { as<SASoundEngine>(t)->setMasterGain(v); },
                                  [](void* t) { as<SASoundEngine>(t)->stopAllSounds(); }};
// Completion pauses instead of stopping, which leaves the stopped flag unset, so resume() can
// continue the sound.
const SAPropertyAccess longVolume{[](void* t) { return as<SALongAudioSource>(t)->volume(); },
                                  [](void* t, float v) { as<SALongAudioSource>(t)->setVolume(v); },
                                  [](void* t) { as<SALongAudioSource>(t)->pause(); }};

} // namespace

// A null target gives an empty hold, and modify() then does nothing.
SASoundSourceFader::SASoundSourceFader(SASoundSource* target, int type, float start, float end)
    : SAPropertyModifier(hold(target), sourceGain, type, start, end)
{}

SASoundSourcePanner::SASoundSourcePanner(SASoundSource* target, int type, float start, float end)
    : SAPropertyModifier(hold(target), sourcePan, type, start, end)
{}

SASoundSourcePitchBender::SASoundSourcePitchBender(SASoundSource* target, int type, float start, float end)
    : SAPropertyModifier(hold(target), sourcePitch, type, start, end)
{}

SASoundEngineFader::SASoundEngineFader(SASoundEngine* target, int type, float start, float end)
    : SAPropertyModifier(hold(target), engineGain, type, start, end)
{}

SALongAudioSourceFader::SALongAudioSourceFader(SALongAudioSource* target, int type, float start, float end)
    : SAPropertyModifier(hold(target), longVolume, type, start, end)
{}
