#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Clonable.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

#include <cstddef>
#include <vector>

namespace ge {

// The control points of a spline.
class PointArray : public Ref, public Clonable {
public:
    static PointArray* create(std::ptrdiff_t capacity);
    bool initWithCapacity(std::ptrdiff_t capacity);

    void addControlPoint(const Vec2& point);
    // Inserts before the index (clamped to the ends).
    void insertControlPoint(const Vec2& point, std::ptrdiff_t index);
    // The point at the index clamped to the array; (0, 0) for an empty array.
    Vec2 getControlPointAtIndex(std::ptrdiff_t index) const;
    // Both do nothing for an index outside the array.
    void replaceControlPoint(const Vec2& point, std::ptrdiff_t index);
    void removeControlPointAtIndex(std::ptrdiff_t index);
    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(_points.size()); }
    PointArray* reverse() const;
    PointArray* clone() const override;
    const std::vector<Vec2>& getControlPoints() const { return _points; }
    void setControlPoints(std::vector<Vec2> points) { _points = std::move(points); }

protected:
    PointArray() = default;

    std::vector<Vec2> _points;
};

// The cardinal spline through p1 and p2 (t from 0 to 1), p0 and p3 shaping
// the tangents.
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

// Moves along a cardinal spline through absolute points; moves made by others
// meanwhile add up with it. Fewer than two points move nothing.
class CardinalSplineTo : public ActionInterval {
public:
    static CardinalSplineTo* create(float duration, PointArray* points, float tension);
    ~CardinalSplineTo() override;
    bool initWithDuration(float duration, PointArray* points, float tension);
    PointArray* getPoints() const { return _points; }
    virtual void updatePosition(const Vec2& newPosition);

    CardinalSplineTo* clone() const override;
    CardinalSplineTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    CardinalSplineTo() = default;

    PointArray* _points = nullptr; // retained
    float _deltaT = 0.0f;
    float _tension = 0.0f;
    Vec2 _previousPosition;
    Vec2 _accumulatedDiff;
};

// The same with points relative to where the node starts.
class CardinalSplineBy : public CardinalSplineTo {
public:
    static CardinalSplineBy* create(float duration, PointArray* points, float tension);

    CardinalSplineBy* clone() const override;
    CardinalSplineBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void updatePosition(const Vec2& newPosition) override;

protected:
    CardinalSplineBy() = default;
    // The points of the same path travelled backwards, relative to its end.
    PointArray* reversedRelativePoints() const;

    Vec2 _startPosition;
};

class CatmullRomTo : public CardinalSplineTo {
public:
    static CatmullRomTo* create(float duration, PointArray* points);
    bool initWithDuration(float duration, PointArray* points);
    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;

protected:
    CatmullRomTo() = default;
};

class CatmullRomBy : public CardinalSplineBy {
public:
    static CatmullRomBy* create(float duration, PointArray* points);
    bool initWithDuration(float duration, PointArray* points);
    CatmullRomBy* clone() const override;
    CatmullRomBy* reverse() const override;

protected:
    CatmullRomBy() = default;
};

} // namespace ge
