#pragma once
// Pulls mixed samples out of the loopback device, so tests hear what plays.

#include "engine/platform/host/audio/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ge {
namespace test {

constexpr int kLoopbackRate = 44100;

// The left channel of the next `frames` frames of the mix.
inline std::vector<float> renderLeft(int frames)
{
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    host::AudioOutput::render(stereo.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[static_cast<std::size_t>(i)] = stereo[static_cast<std::size_t>(i) * 2];
    return left;
}

inline float peak(const std::vector<float>& samples, std::size_t from = 0)
{
    float top = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i)
        top = std::max(top, std::fabs(samples[i]));
    return top;
}

// The peak of the next `frames` frames, past the first mixing step, over
// which the mixer fades a changed gain to its new value.
inline float renderPeak(int frames = 4410)
{
    return peak(renderLeft(frames), 2400);
}

} // namespace test
} // namespace ge
