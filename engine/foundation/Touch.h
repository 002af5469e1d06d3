#pragma once

#include <cstdint>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

namespace ge {

// One finger on the screen. The GL view keeps one per active finger for the
// whole gesture and updates it in place; points are in view coordinates
// (origin top left) unless a getter says GL.
class Touch : public Ref {
public:
    Touch() = default;

    // The first call captures the start point and leaves a zero delta.
    void setTouchInfo(std::int32_t id, float x, float y);
    void setTouchInfo(std::int32_t id, float x, float y, float force, float maxForce);

    std::int32_t getID() const { return _id; }
    const Vec2& getLocationInView() const { return _point; }
    const Vec2& getPreviousLocationInView() const { return _prevPoint; }
    const Vec2& getStartLocationInView() const { return _startPoint; }
    // GL coordinates (origin bottom left), converted by the director at the time of the call.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;
    float getCurrentForce() const { return _curForce; }
    float getMaxForce() const { return _maxForce; }

private:
    std::int32_t _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    float _curForce = 0.0f;
    float _maxForce = 0.0f;
};

} // namespace ge
