#pragma once
// Moves one float property of an audio object from a start to an end value
// as its owner advances a progress t from 0 to 1 (fades, pans, pitch bends);
// at t = 1 it may stop its target. It keeps no time of its own. It holds its
// target: a sound source, engine or long source lives as long as its modifier.

#include <memory>

class SASoundEngine;
class SASoundSource;
class SALongAudioSource;

enum SAInterpolationType {
    kSAInterpolationLinear = 0,
    kSAInterpolationSmooth = 1,
    kSAInterpolationExponential = 2,
};

class SAFloatInterpolator {
public:
    SAFloatInterpolator(int type, float start, float end);
    float interpolate(float t) const;
    float start() const { return _start; }
    void setStart(float start) { _start = start; }
    float end() const { return _end; }
    void setEnd(float end) { _end = end; }
    int interpolationType() const { return _interpolationType; }
    void setInterpolationType(int type) { _interpolationType = type; }

private:
    float _start;
    float _end;
    int _interpolationType;
};

// How a modifier reads, writes and stops its kind of target.
struct SAPropertyAccess {
    float (*get)(void* target);
    void (*set)(void* target, float value);
    void (*stop)(void* target);
};

class SAPropertyModifier {
public:
    void modify(float t);
    float startValue() const { return _startValue; }
    void setStartValue(float value);
    float endValue() const { return _endValue; }
    void setEndValue(float value);
    int interpolationType() const { return _interpolator.interpolationType(); }
    void setInterpolationType(int type) { _interpolator.setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }
    float targetProperty() const { return _target ? _access.get(_target.get()) : 0.0f; }

protected:
    SAPropertyModifier(std::shared_ptr<void> target, const SAPropertyAccess& access, int type, float start, float end);

private:
    std::shared_ptr<void> _target;
    SAPropertyAccess _access;
    SAFloatInterpolator _interpolator;
    float _startValue;
    float _endValue;
    bool _stopTargetWhenComplete = false;
};

// The five kinds: gain, pan and pitch of a sound source (stopped at the end),
// the engine's master gain (every sound stopped) and a long source's volume
// (paused).
class SASoundSourceFader : public SAPropertyModifier {
public:
    SASoundSourceFader(SASoundSource* target, int type, float start, float end);
};
class SASoundSourcePanner : public SAPropertyModifier {
public:
    SASoundSourcePanner(SASoundSource* target, int type, float start, float end);
};
class SASoundSourcePitchBender : public SAPropertyModifier {
public:
    SASoundSourcePitchBender(SASoundSource* target, int type, float start, float end);
};
class SASoundEngineFader : public SAPropertyModifier {
public:
    SASoundEngineFader(SASoundEngine* target, int type, float start, float end);
};
class SALongAudioSourceFader : public SAPropertyModifier {
public:
    SALongAudioSourceFader(SALongAudioSource* target, int type, float start, float end);
};
