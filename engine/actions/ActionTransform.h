/*
 * Interval actions that change a node's rotation, position, skew or scale over time. They come in
 * pairs, one to an absolute end and one by a relative amount; except for the two rotations, one
 * class of a pair derives from the other and inherits its update(). The node is first handed over
 * in startWithTarget(), so whatever depends on its present state has to be worked out there,
 * before update() runs. The relative actions declare a real reverse(), the absolute ones return
 * null from it.
 */
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"

namespace ge {

// Turns a node to absolute angles by the shorter way (one wrap of the difference).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    static RotateTo* create(float duration, float angleX, float angleY);
    static RotateTo* create(float duration, const Vec3& angles);
    bool initWithDuration(float duration, float angleX, float angleY);
    bool initWithDuration(float duration, const Vec3& angles);

    RotateTo* clone() const override;
    // An absolute end says nothing of where the node came from, so there is no way back to build;
    // callers have to check for null.
    RotateTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo() = default;

    bool _is3D = false;
    Vec3 _dstAngle;
    Vec3 _startAngle;
    // One wrap turns a difference of more than half a turn into the short one: from 350 to 10
    // degrees the plain difference is -340, and adding 360 leaves 20.
    Vec3 _diffAngle;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleX, float deltaAngleY);
    static RotateBy* create(float duration, const Vec3& deltaAngles);
    bool initWithDuration(float duration, float deltaAngle);
    bool initWithDuration(float duration, float deltaAngleX, float deltaAngleY);
    bool initWithDuration(float duration, const Vec3& deltaAngles);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;

    bool _is3D = false;
    Vec3 _deltaAngle;
    Vec3 _startAngle;
};

// Moves by a fixed delta; moves made meanwhile by others add up with it.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);
    static MoveBy* create(float duration, const Vec3& deltaPosition);
    bool initWithDuration(float duration, const Vec2& deltaPosition);
    bool initWithDuration(float duration, const Vec3& deltaPosition);

    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;

    Vec3 _positionDelta;
    Vec3 _startPosition;
    Vec3 _previousPosition;
};

// Runs on the update() of MoveBy, so its startWithTarget() has to supply the delta: a node at 30
// with its end at 100 needs 70.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create(float duration, const Vec3& position);
    // Hides the MoveBy functions of the same name and does not override them; called through a
    // MoveBy pointer, the point would be taken as a delta.
    bool initWithDuration(float duration, const Vec2& position);
    bool initWithDuration(float duration, const Vec3& position);

    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;

    // Kept beside the delta because it stays true for a new start: from 50 the same end of 100
    // needs a delta of 50, no longer 70.
    Vec3 _endPosition;
};

class SkewTo : public ActionInterval {
public:
    static SkewTo* create(float duration, float skewX, float skewY);
    bool initWithDuration(float duration, float skewX, float skewY);

    SkewTo* clone() const override;
    SkewTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    SkewTo() = default;

    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _startSkewX = 0.0f;
    float _startSkewY = 0.0f;
    float _endSkewX = 0.0f;
    float _endSkewY = 0.0f;
    float _deltaX = 0.0f;
    float _deltaY = 0.0f;
};

// Has no fields and no update() of its own: its startWithTarget() has to leave the inherited
// fields in the form SkewTo::update() works with.
class SkewBy : public SkewTo {
public:
    static SkewBy* create(float duration, float deltaSkewX, float deltaSkewY);
    bool initWithDuration(float duration, float deltaSkewX, float deltaSkewY);

    SkewBy* clone() const override;
    SkewBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    SkewBy() = default;
};

// Parabolic jumps over the straight line to start + delta.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy() = default;

    Vec2 _startPosition;
    Vec2 _delta;
    float _height = 0.0f;
    int _jumps = 0;
    Vec2 _previousPosition;
};

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpTo* clone() const override;
    JumpTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    JumpTo() = default;

    Vec2 _endPosition;
};

// A cubic curve has four points; the first is the node's start and is not stored. The path reaches
// the end but is only pulled toward the controls: with end (100, 0) and controls (0, 80) and (100,
// 80), halfway is (50, 60).
struct BezierPoints {
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

// A cubic Bezier path relative to where the node starts.
class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierPoints& points);
    bool initWithDuration(float duration, const BezierPoints& points);

    BezierBy* clone() const override;
    // To retrace the same curve from its far end, the two controls change places and are measured
    // from the old end, and the new end is the old one negated.
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierBy() = default;

    BezierPoints _config;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierPoints& points);
    bool initWithDuration(float duration, const BezierPoints& points);

    BezierTo* clone() const override;
    BezierTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    BezierTo() = default;

    BezierPoints _toConfig;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    static ScaleTo* create(float duration, float scaleX, float scaleY, float scaleZ);
    bool initWithDuration(float duration, float scale);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;

    Vec3 _start;
    // ScaleBy has no initWithDuration() of its own, so its factors come in through the one of
    // ScaleTo and become a target scale only at the start: factor 2 on a node at 1.5 means an end
    // of 3 and a change of 1.5.
    Vec3 _end;
    Vec3 _delta;
};

// Scales by factors of the scale the node has when it starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    static ScaleBy* create(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleBy* clone() const override;
    // Undoing a factor takes its reciprocal: after 2, a factor of 0.5 brings the old scale back,
    // while 0 has no reciprocal.
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
};

} // namespace ge
