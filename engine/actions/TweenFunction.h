#pragma once

namespace ge {

// The tween type numbers carried by timeline and armature data files.
enum TweenType {
    CustomBezier = -1,
    Linear,
    SineIn,
    SineOut,
    SineInOut,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    QuartIn,
    QuartOut,
    QuartInOut,
    QuintIn,
    QuintOut,
    QuintInOut,
    ExpoIn,
    ExpoOut,
    ExpoInOut,
    CircIn,
    CircOut,
    CircInOut,
    ElasticIn,
    ElasticOut,
    ElasticInOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceIn,
    BounceOut,
    BounceInOut,
};

// Easing curves: each maps a progress t (0 start, 1 end) to an eased
// progress. Nothing is clamped; elastic and back curves overshoot by shape.
namespace easing {

float linear(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float quadIn(float t);
float quadOut(float t);
float quadInOut(float t);
float cubicIn(float t);
float cubicOut(float t);
float cubicInOut(float t);
float quartIn(float t);
float quartOut(float t);
float quartInOut(float t);
float quintIn(float t);
float quintOut(float t);
float quintInOut(float t);
// Reaches exactly 1 at t = 1 (the curve's own formula stops 0.001 short).
float expoIn(float t);
float expoOut(float t);
float expoInOut(float t);
float circIn(float t);
float circOut(float t);
float circInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float rateIn(float t, float rate);
float rateOut(float t, float rate);
float rateInOut(float t, float rate);
float bezierAt(float a, float b, float c, float d, float t);
// t when params is null; otherwise reads params[1], [3], [5] and [7].
float customCubic(const float* params, float t);

} // namespace easing

// The curve of a tween type; a type outside -1..30 eases like SineInOut.
// The elastic types read their period from params[0] (0.3 when params is null).
float easeByTweenType(int type, const float* params, float t);

} // namespace ge
