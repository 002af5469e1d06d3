#pragma once
// Key frames of one animated quantity (N floats per key) sampled at a
// normalised clip time with linear, nearest or spherical interpolation.
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace ge {

enum class CurveInterpolation : std::int32_t {
    LINEAR = 0,
    NEAREST = 1,
    SLERP = 2,
};

template <int N>
class AnimationCurve : public Ref {
public:
    // Null for fewer than one key.
    static AnimationCurve* create(const float* keytime, const float* value, int count)
    {
        if (!keytime || !value || count < 1)
            return nullptr;
        auto* curve = new (std::nothrow) AnimationCurve();
        if (!curve)
            return nullptr;
        curve->_keytime.assign(keytime, keytime + count);
        curve->_value.assign(value, value + static_cast<std::size_t>(count) * N);
        curve->_count = count;
        curve->autorelease();
        return curve;
    }

    void evaluate(float time, float* dst, CurveInterpolation type) const
    {
        if (_count == 1 || time <= _keytime[0]) {
            std::memcpy(dst, &_value[0], sizeof(float) * N);
            return;
        }
        if (time >= _keytime[_count - 1]) {
            std::memcpy(dst, &_value[static_cast<std::size_t>(_count - 1) * N], sizeof(float) * N);
            return;
        }
        const unsigned int index = findInterval(time);
        // Keys that do not ascend leave no interval: hold the first key.
        if (index >= static_cast<unsigned int>(_count - 1)) {
            std::memcpy(dst, &_value[0], sizeof(float) * N);
            return;
        }
        const float span = _keytime[index + 1] - _keytime[index];
        const float t = span != 0.0f ? (time - _keytime[index]) / span : 0.0f;
        const float* from = &_value[static_cast<std::size_t>(index) * N];
        const float* to = from + N;
        switch (type) {
        case CurveInterpolation::LINEAR:
            for (int i = 0; i < N; ++i)
                dst[i] = from[i] + (to[i] - from[i]) * t;
            break;
        case CurveInterpolation::NEAREST:
            std::memcpy(dst, (t > 0.5f || t < -0.5f) ? to : from, sizeof(float) * N);
            break;
        case CurveInterpolation::SLERP:
            if constexpr (N == 4) {
                Quaternion result;
                Quaternion::slerp(Quaternion(from), Quaternion(to), t, &result);
                dst[0] = result.x;
                dst[1] = result.y;
                dst[2] = result.z;
                dst[3] = result.w;
            }
            break;
        }
    }

    // The key interval holding time; count - 1 (no interval) when the keys do not ascend.
    unsigned int findInterval(float time) const
    {
        int low = 0;
        int high = _count - 2;
        while (low <= high) {
            const int mid = (low + high) / 2;
            if (time >= _keytime[mid] && time <= _keytime[mid + 1])
                return static_cast<unsigned int>(mid);
            if (time < _keytime[mid])
                high = mid - 1;
            else
                low = mid + 1;
        }
        return static_cast<unsigned int>(_count - 1);
    }

    int getCount() const { return _count; }

private:
    AnimationCurve() = default;

    std::vector<float> _value;
    std::vector<float> _keytime;
    int _count = 0;
};

} // namespace ge
