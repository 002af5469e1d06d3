#pragma once
// The two random sources of the particle module, the Hermite spline of curved
// attributes and paths, and the vector functions emitters and affectors share.
#include <cstdint>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec3.h"

namespace ge {

// rand() scaled into [0, 1]; tests seed it with srand.
float puUnitRandom();
// The engine generator's next output scaled into [0, 1].
float puEngineUniform();
// a + (b - a) x puEngineUniform().
float puUniformBetween(float a, float b);

// A unit vector perpendicular to v.
Vec3 perpendicular(const Vec3& v);
// v turned by angle (radians) away from itself in a random direction about v;
// a zero up uses perpendicular(v).
Vec3 randomDeviant(const Vec3& v, float angle, const Vec3& up);

class PUSimpleSpline {
public:
    void addPoint(const Vec3& point);
    const Vec3& getPoint(unsigned short index) const { return _points[index]; }
    unsigned short getNumPoints() const { return static_cast<unsigned short>(_points.size()); }
    void clear();
    void recalcTangents() { refreshTangents(); }
    // With auto-calculation on, tangents follow the points; they are worked
    // out once, at the next interpolation, however many points were added.
    void setAutoCalculate(bool autoCalculate) { _autoCalc = autoCalculate; }

    // t in [0, 1] over the whole spline, uniform over the points (outside
    // values and NaN are clamped, NaN to 0).
    Vec3 interpolate(float t) const;
    // t in [0, 1] within the segment that starts at fromIndex.
    Vec3 interpolate(unsigned int fromIndex, float t) const;

private:
    void refreshTangents() const;

    bool _autoCalc = true;
    std::vector<Vec3> _points;
    // Derived from the points, so kept fresh by the const readers too.
    mutable std::vector<Vec3> _tangents;
    mutable bool _tangentsStale = false;
};

} // namespace ge
