/*
 * Wraps Bullet's typed constraints in reference-counted engine objects. Outside code obtains a
 * constraint from a static create of a concrete class, whose protected constructor stamps a type
 * tag on the base. The base holds the library object and both bodies through adopt, and the
 * concrete classes add the accessors of their own joint. While a constraint is added, it and its
 * bodies hold references to each other, so it must be removed before either side can be freed by
 * its last outside release.
 */
#pragma once
// Constraints between one or two rigid bodies: point-to-point, hinge, slider,
// cone-twist and six-degree-of-freedom. A constraint acts once the world adds
// it; it retains its bodies, and while added each body's list retains it.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"

class btTypedConstraint;

namespace ge {

class Physics3DRigidBody;

class Physics3DConstraint : public Ref {
public:
    // The tag is set once by the concrete constructor and has no setter, so it can stand in for a
    // runtime type check before a downcast. Values count up from 0: HINGE is 2 and SIX_DOF is 5.
    // None of the concrete classes here uses NONE.
    enum class ConstraintType {
        NONE = 0,
        POINT_TO_POINT,
        HINGE,
        SLIDER,
        CONE_TWIST,
        SIX_DOF
    };

    // A borrowed pointer that stays null until adopt has run. The wrapper keeps ownership, so
    // callers must not delete it.
    btTypedConstraint* getbtContraint() const { return _constraint; }
    // Borrowed as well; a caller that keeps a body beyond the constraint's life must retain it.
    Physics3DRigidBody* getBodyA() const { return _bodyA; }
    Physics3DRigidBody* getBodyB() const { return _bodyB; }
    ConstraintType getConstraintType() const { return _type; }
    // Only the bare pointer is stored and no reference is taken, so the caller keeps the target
    // alive for as long as it may be read back.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    // In Bullet a constraint whose applied impulse reaches this threshold is disabled by the
    // solver, so isEnabled can turn false without a call to setEnabled.
    float getBreakingImpulse() const;
    void setBreakingImpulse(float impulse);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    // In Bullet -1 means no override, and the constraint then takes the iteration count of the
    // world's solver.
    int getOverrideNumSolverIterations() const;
    void setOverrideNumSolverIterations(int overrideNumIterations);

protected:
    explicit Physics3DConstraint(ConstraintType type) : _type(type) {}
    // Protected, so outside code cannot delete a constraint or place one on the stack; its life
    // ends through release.
    ~Physics3DConstraint() override;
    // Stores the library constraint and retains the bodies (either may be null).
    void adopt(btTypedConstraint* constraint, Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB);
    // Templated on the concrete class, so that each create gets its own pointer type back without
    // a cast.
    template <class C>
    static C* finish(C* constraint);

    btTypedConstraint* _constraint = nullptr; // owned
    Physics3DRigidBody* _bodyA = nullptr; // retained
    Physics3DRigidBody* _bodyB = nullptr; // retained
    ConstraintType _type;
    void* _userData = nullptr;
};

// Holds one point of each body together and leaves rotation free. Pivots are in the local space of
// their own body: with both bodies unrotated, pivot (0,1,0) in A and (0,-1,0) in B keep B's centre
// 2 units above A's.
class Physics3DPointToPointConstraint : public Physics3DConstraint {
public:
    // With one body, Bullet pins the pivot to the world point where it lies at construction, so
    // place the body first.
    static Physics3DPointToPointConstraint* create(Physics3DRigidBody* rbA, const Vec3& pivotPointInA);
    static Physics3DPointToPointConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                   const Vec3& pivotPointInA, const Vec3& pivotPointInB);
    // The constructor is protected, so outside code meets init only on an object that create has
    // already handed out.
    bool init(Physics3DRigidBody* rbA, const Vec3& pivotPointInA);
    bool init(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Vec3& pivotPointInA, const Vec3& pivotPointInB);

    void setPivotPointInA(const Vec3& pivotA);
    void setPivotPointInB(const Vec3& pivotB);
    Vec3 getPivotPointInA() const;
    Vec3 getPivotPointInB() const;

protected:
    Physics3DPointToPointConstraint() : Physics3DConstraint(ConstraintType::POINT_TO_POINT) {}
};

// Leaves one rotation, about an axis shared by both bodies, which can be limited and driven by a
// motor.
class Physics3DHingeConstraint : public Physics3DConstraint {
public:
    // In Bullet useReferenceFrameA flips the sign of the measured hinge angle, so limits chosen
    // for one setting are mirrored under the other.
    static Physics3DHingeConstraint* create(Physics3DRigidBody* rbA, const Mat4& rbAFrame,
                                            bool useReferenceFrameA = false);
    static Physics3DHingeConstraint* create(Physics3DRigidBody* rbA, const Vec3& pivotInA, const Vec3& axisInA,
                                            bool useReferenceFrameA = false);
    static Physics3DHingeConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Vec3& pivotInA,
                                            const Vec3& pivotInB, const Vec3& axisInA, const Vec3& axisInB,
                                            bool useReferenceFrameA = false);
    static Physics3DHingeConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Mat4& rbAFrame,
                                            const Mat4& rbBFrame, bool useReferenceFrameA = false);

    Mat4 getFrameOffsetA() const;
    Mat4 getFrameOffsetB() const;
    void setFrames(const Mat4& frameA, const Mat4& frameB);
    void setAngularOnly(bool angularOnly);
    // Sets the switch, speed and strength of the motor together, while enableMotor changes the
    // switch alone.
    void enableAngularMotor(bool enableMotor, float targetVelocity, float maxMotorImpulse);
    void enableMotor(bool enableMotor);
    void setMaxMotorImpulse(float maxMotorImpulse);
    // Angles are in radians. In Bullet a low above high leaves the hinge free; -0.5 to 0.5 allows
    // about 57 degrees in total.
    void setLimit(float low, float high, float softness = 0.9f, float biasFactor = 0.3f, float relaxationFactor = 1.0f);
    void setAxis(const Vec3& axisInA);
    float getLowerLimit() const;
    float getUpperLimit() const;
    // Bullet derives the angle with an arc tangent, so it wraps at half a turn: 190 degrees reads
    // as -170.
    float getHingeAngle() const;
    // Measures the angle for the transforms passed in, not for where the bodies are now.
    float getHingeAngle(const Mat4& transA, const Mat4& transB);
    Mat4 getAFrame() const;
    Mat4 getBFrame() const;
    bool getAngularOnly() const;
    bool getEnableAngularMotor() const;
    float getMotorTargetVelosity() const;
    float getMaxMotorImpulse() const;
    bool getUseFrameOffset() const;
    void setUseFrameOffset(bool frameOffsetOnOff);

protected:
    Physics3DHingeConstraint() : Physics3DConstraint(ConstraintType::HINGE) {}
};

// The softness, restitution and damping of each of the slider's six groups.
#define GE_SLIDER_GROUP_ACCESSORS(Group)                                                                               \
    float getSoftness##Group() const;                                                                                  \
    float getRestitution##Group() const;                                                                               \
    float getDamping##Group() const;                                                                                   \
    void setSoftness##Group(float softness);                                                                           \
    void setRestitution##Group(float restitution);                                                                     \
    void setDamping##Group(float damping);

// Lets the bodies slide along, and turn about, the X axis of the constraint frames. There is no
// one-body create here.
class Physics3DSliderConstraint : public Physics3DConstraint {
public:
    static Physics3DSliderConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Mat4& frameInA,
                                             const Mat4& frameInB, bool useLinearReferenceFrameA);

    Mat4 getFrameOffsetA() const;
    Mat4 getFrameOffsetB() const;
    void setFrames(const Mat4& frameA, const Mat4& frameB);
    // In Bullet a lower limit above the upper one frees the motion. Limits of -2 and 3 allow 5
    // units of travel; the angular pair works alike in radians.
    float getLowerLinLimit() const;
    void setLowerLinLimit(float lowerLimit);
    float getUpperLinLimit() const;
    void setUpperLinLimit(float upperLimit);
    float getLowerAngLimit() const;
    void setLowerAngLimit(float lowerLimit);
    float getUpperAngLimit() const;
    void setUpperAngLimit(float upperLimit);
    bool getUseLinearReferenceFrameA() const;
    // In Bullet the Dir groups act inside the limits, the Lim groups at a limit, and the Ortho
    // groups on the motions the slider blocks.
    GE_SLIDER_GROUP_ACCESSORS(DirLin)
    GE_SLIDER_GROUP_ACCESSORS(DirAng)
    GE_SLIDER_GROUP_ACCESSORS(LimLin)
    GE_SLIDER_GROUP_ACCESSORS(LimAng)
    GE_SLIDER_GROUP_ACCESSORS(OrthoLin)
    GE_SLIDER_GROUP_ACCESSORS(OrthoAng)
    void setPoweredLinMotor(bool onOff);
    bool getPoweredLinMotor() const;
    // A motor needs its switch on, a target velocity and a maximum force above 0 to move anything.
    void setTargetLinMotorVelocity(float targetLinMotorVelocity);
    float getTargetLinMotorVelocity() const;
    void setMaxLinMotorForce(float maxLinMotorForce);
    float getMaxLinMotorForce() const;
    void setPoweredAngMotor(bool onOff);
    bool getPoweredAngMotor() const;
    void setTargetAngMotorVelocity(float targetAngMotorVelocity);
    float getTargetAngMotorVelocity() const;
    void setMaxAngMotorForce(float maxAngMotorForce);
    float getMaxAngMotorForce() const;
    // Bullet stores both positions while it prepares a step, so they describe the last solved
    // step.
    float getLinearPos() const;
    float getAngularPos() const;
    bool getUseFrameOffset() const;
    void setUseFrameOffset(bool frameOffsetOnOff);

protected:
    Physics3DSliderConstraint() : Physics3DConstraint(ConstraintType::SLIDER) {}
};

#undef GE_SLIDER_GROUP_ACCESSORS

// Lets B swing inside a cone around A's frame and twist about the cone's axis, as a shoulder does.
class Physics3DConeTwistConstraint : public Physics3DConstraint {
public:
    static Physics3DConeTwistConstraint* create(Physics3DRigidBody* rbA, const Mat4& frameA);
    static Physics3DConeTwistConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Mat4& frameA,
                                                const Mat4& frameB);

    // Spans are half-angles in radians: a twistSpan of 0.5 allows twist from -0.5 to 0.5. Two
    // different swing spans make the cone elliptical.
    void setLimit(float swingSpan1, float swingSpan2, float twistSpan, float softness = 1.0f, float biasFactor = 0.3f,
                  float relaxationFactor = 1.0f);
    Mat4 getAFrame() const;
    Mat4 getBFrame() const;
    float getSwingSpan1() const;
    float getSwingSpan2() const;
    float getTwistSpan() const;
    float getTwistAngle() const;
    void setDamping(float damping);
    void enableMotor(bool b);
    void setMaxMotorImpulse(float maxMotorImpulse);
    // In Bullet this and setMaxMotorImpulse write the same limit and differ in whether it is
    // scaled by the bodies' inertia, so the last call wins.
    void setMaxMotorImpulseNormalized(float maxMotorImpulse);
    // Bullet treats a swing span below this threshold as locked: with 0.05, a span of 0.02 allows
    // no swing.
    float getFixThresh() const;
    void setFixThresh(float fixThresh);
    // The point on the cone at the angle (radians) and the distance.
    Vec3 GetPointForAngle(float fAngleInRadians, float fLength) const;
    virtual void setFrames(const Mat4& frameA, const Mat4& frameB);
    Mat4 getFrameOffsetA() const;
    Mat4 getFrameOffsetB() const;

protected:
    Physics3DConeTwistConstraint() : Physics3DConstraint(ConstraintType::CONE_TWIST) {}
};

// Limits each of the three translations and three rotations between the frames separately.
class Physics3D6DofConstraint : public Physics3DConstraint {
public:
    // One body: it is body B, against a fixed frame; body A stays null.
    static Physics3D6DofConstraint* create(Physics3DRigidBody* rbB, const Mat4& frameInB,
                                           bool useLinearReferenceFrameB);
    static Physics3D6DofConstraint* create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Mat4& frameInA,
                                           const Mat4& frameInB, bool useLinearReferenceFrameA);

    // In Bullet, per axis, equal limits lock, a lower above the upper frees, and anything else
    // bounds. Lower (0,0,-1) with upper (0,0,1) locks x and y and leaves 2 units along z.
    void setLinearLowerLimit(const Vec3& linearLower);
    Vec3 getLinearLowerLimit() const;
    void setLinearUpperLimit(const Vec3& linearUpper);
    Vec3 getLinearUpperLimit() const;
    // Radians, with x, y and z standing for axes 3, 4 and 5 of isLimited.
    void setAngularLowerLimit(const Vec3& angularLower);
    Vec3 getAngularLowerLimit() const;
    void setAngularUpperLimit(const Vec3& angularUpper);
    Vec3 getAngularUpperLimit() const;
    // Axes 0-2 linear, 3-5 angular; false for any other index.
    bool isLimited(int limitIndex) const;
    bool getUseFrameOffset() const;
    void setUseFrameOffset(bool frameOffsetOnOff);

protected:
    Physics3D6DofConstraint() : Physics3DConstraint(ConstraintType::SIX_DOF) {}
};

} // namespace ge
