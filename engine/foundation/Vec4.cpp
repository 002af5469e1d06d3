/*
 * Clamps and normalizes four-float vectors in place and unpacks 32-bit colours into them.
 */
#include "engine/foundation/Vec4.h"

namespace ge {

const Vec4 Vec4::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
const Vec4 Vec4::ONE(1.0f, 1.0f, 1.0f, 1.0f);

void Vec4::clamp(const Vec4& min, const Vec4& max)
{
    float* c[4] = {&x, &y, &z, &w};
    // The bounds are copied first, so min or max may refer to this very vector.
    const float lo[4] = {min.x, min.y, min.z, min.w};
    const float hi[4] = {max.x, max.y, max.z, max.w};
    for (int i = 0; i < 4; ++i) {
        if (*c[i] < lo[i])
            *c[i] = lo[i];
        if (*c[i] > hi[i])
            *c[i] = hi[i];
    }
}

void Vec4::normalize()
{
    float n = lengthSquared();
    // A squared length of exactly 1 needs neither the root nor the scaling.
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < 2e-37f)
        return;
    scale(1.0f / n);
}

Vec4 Vec4::getNormalized() const
{
    Vec4 v(*this);
    v.normalize();
    return v;
}

Vec4 Vec4::fromColor(uint32_t color)
{
    // 0xFF800040 gives (1, 128/255, 0, 64/255).
    return Vec4(static_cast<float>((color >> 24) & 0xFF) / 255.0f, static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f);
}

} // namespace ge
