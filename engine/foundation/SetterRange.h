#pragma once
// Setters whose value later divides a size or ends up cast to an integer (a
// content scale, a frame interval, a design size) check it here first: 0,
// a negative, NaN or an infinite value would turn every size derived from
// it into inf or NaN long after the call. Setters that clamp (a percent)
// say what they clamped here.
namespace ge {

struct SetterRange {
    double low;
    double high;
};

// Screens have 1 to 4; a game drawn for a smaller screen less than 1.
constexpr SetterRange kContentScaleFactorRange{0.01, 100.0};
// Seconds from one frame to the next.
constexpr SetterRange kAnimationIntervalRange{1.0 / 10000.0, 3600.0};
// A side of the design resolution, in points.
constexpr SetterRange kDesignSideRange{1.0, 100000.0};

// The percent a progress bar shows.
constexpr SetterRange kPercentRange{0.0, 100.0};
// A volume: 0 silent, 1 the sound as loud as its file holds it.
constexpr SetterRange kVolumeRange{0.0, 1.0};

// Whether the value lies in the range (NaN never does); otherwise logs once,
// naming the call, the value and the range, and the setter keeps what it had.
bool inSetterRange(const char* call, double value, SetterRange range);
// For setters that clamp rather than refuse: the value brought within the
// range, NaN to its low end. A value outside it is said once for each end it
// passes and once for NaN (a tween that overshoots says one line), naming the
// call, the value and what is used.
double clampedToSetterRange(const char* call, double value, SetterRange range);

} // namespace ge
