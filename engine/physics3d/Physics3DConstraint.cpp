/*
 * Wraps Bullet's joints as reference-counted engine objects. Each create() makes an empty wrapper,
 * builds the Bullet constraint only if the bodies it needs exist, hands it to adopt() and returns
 * through finish(), which turns a wrapper left empty into null. From then on the methods convert
 * vectors and matrices and forward to the Bullet object, cast to its concrete type. They do not
 * test _constraint, so they may be called only on a wrapper that create() returned or whose init()
 * succeeded.
 */
#include "engine/physics3d/Physics3DConstraint.h"

#include <btBulletDynamicsCommon.h>

#include <new>

#include "engine/physics3d/Physics3DHelper.h"
#include "engine/physics3d/Physics3DObject.h"

namespace ge {

namespace {

// Bullet's constructors take bodies by reference, so this must hold before getRigidBody() is
// dereferenced: neither the wrapper nor the Bullet body inside it may be null.
bool built(const Physics3DRigidBody* body)
{
    return body && body->getRigidBody();
}

} // namespace

// A Bullet world keeps plain pointers to its constraints, so this one must be out of the world
// before the wrapper dies. A joint with a single body leaves the other pointer null, hence the two
// tests.
Physics3DConstraint::~Physics3DConstraint()
{
    if (_bodyA)
        _bodyA->release();
    if (_bodyB)
        _bodyB->release();
    delete _constraint;
}

// Takes ownership of the constraint and a reference to each body, because the Bullet constraint
// refers to the bodies for as long as it lives. It overwrites the old pointers without releasing
// them, so it may run only once per wrapper.
void Physics3DConstraint::adopt(btTypedConstraint* constraint, Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB)
{
    _constraint = constraint;
    _bodyA = bodyA;
    _bodyB = bodyB;
    if (_bodyA)
        _bodyA->retain();
    if (_bodyB)
        _bodyB->retain();
}

template <class C>
C* Physics3DConstraint::finish(C* constraint)
{
    // Both failures end here: a failed allocation gives a null wrapper, and an unbuilt body gives
    // a wrapper whose _constraint is still null. Deleting null does nothing, so one path serves
    // both.
    if (constraint && constraint->_constraint) {
        constraint->autorelease();
        return constraint;
    }
    delete constraint;
    return nullptr;
}

float Physics3DConstraint::getBreakingImpulse() const
{
    return _constraint->getBreakingImpulseThreshold();
}

// When the impulse a joint applies in a step reaches this threshold, Bullet disables the joint but
// does not delete it. isEnabled() then returns false, and setEnabled(true) brings the joint back.
void Physics3DConstraint::setBreakingImpulse(float impulse)
{
    _constraint->setBreakingImpulseThreshold(impulse);
}

bool Physics3DConstraint::isEnabled() const
{
    return _constraint->isEnabled();
}

// A disabled constraint stays in its world and keeps its bodies retained; the solver just skips
// it.
void Physics3DConstraint::setEnabled(bool enabled)
{
    _constraint->setEnabled(enabled);
}

int Physics3DConstraint::getOverrideNumSolverIterations() const
{
    return _constraint->getOverrideNumSolverIterations();
}

// Bullet's default of -1 means that the joint uses the iteration count of the world's solver
// settings.
void Physics3DConstraint::setOverrideNumSolverIterations(int overrideNumIterations)
{
    _constraint->setOverrideNumSolverIterations(overrideNumIterations);
}

// --- point to point

Physics3DPointToPointConstraint* Physics3DPointToPointConstraint::create(Physics3DRigidBody* rbA,
                                                                         const Vec3& pivotPointInA)
{
    auto* c = new (std::nothrow) Physics3DPointToPointConstraint();
    // The result of init() can be ignored, since finish() looks at whether _constraint was set.
    if (c)
        c->init(rbA, pivotPointInA);
    return finish(c);
}

Physics3DPointToPointConstraint* Physics3DPointToPointConstraint::create(Physics3DRigidBody* rbA,
                                                                         Physics3DRigidBody* rbB,
                                                                         const Vec3& pivotPointInA,
                                                                         const Vec3& pivotPointInB)
{
    auto* c = new (std::nothrow) Physics3DPointToPointConstraint();
    if (c)
        c->init(rbA, rbB, pivotPointInA, pivotPointInB);
    return finish(c);
}

bool Physics3DPointToPointConstraint::init(Physics3DRigidBody* rbA, const Vec3& pivotPointInA)
{
    // A second init() is refused, because adopt() would lose the first constraint and its body
    // references.
    if (_constraint || !built(rbA))
        return false;
    // With one body, Bullet ties the pivot to the world point where it lies now, so the body must
    // be in place before the joint is made. An unrotated body at (0, 5, 0) with pivot (0, 1, 0)
    // hangs from (0, 6, 0).
    adopt(new btPoint2PointConstraint(*rbA->getRigidBody(), toBulletVector(pivotPointInA)), rbA, nullptr);
    return true;
}

bool Physics3DPointToPointConstraint::init(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB, const Vec3& pivotPointInA,
                                           const Vec3& pivotPointInB)
{
    // Both bodies are checked before anything is allocated, so a failure leaves the wrapper empty
    // and no body retained.
    if (_constraint || !built(rbA) || !built(rbB))
        return false;
    adopt(new btPoint2PointConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletVector(pivotPointInA),
                                      toBulletVector(pivotPointInB)),
          rbA, rbB);
    return true;
}

// The static_cast is unchecked. It holds because both init() forms of this class store a
// btPoint2PointConstraint and nothing else.
#define GE_P2P static_cast<btPoint2PointConstraint*>(_constraint)

void Physics3DPointToPointConstraint::setPivotPointInA(const Vec3& pivotA)
{
    GE_P2P->setPivotA(toBulletVector(pivotA));
}

// In body B's local space. For a joint made with one body, B is Bullet's fixed body at the origin,
// so the pivot is a world point and setting it moves the anchor.
void Physics3DPointToPointConstraint::setPivotPointInB(const Vec3& pivotB)
{
    GE_P2P->setPivotB(toBulletVector(pivotB));
}

Vec3 Physics3DPointToPointConstraint::getPivotPointInA() const
{
    return fromBulletVector(GE_P2P->getPivotInA());
}

Vec3 Physics3DPointToPointConstraint::getPivotPointInB() const
{
    return fromBulletVector(GE_P2P->getPivotInB());
}

#undef GE_P2P

// --- hinge

Physics3DHingeConstraint* Physics3DHingeConstraint::create(Physics3DRigidBody* rbA, const Mat4& rbAFrame,
                                                           bool useReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3DHingeConstraint();
    // The hinge turns about the z axis of the frame. useReferenceFrameA chooses the body from
    // which the angle is measured, which flips the sign of the angle.
    if (c && built(rbA))
        c->adopt(new btHingeConstraint(*rbA->getRigidBody(), toBulletTransform(rbAFrame), useReferenceFrameA), rbA,
                 nullptr);
    return finish(c);
}

Physics3DHingeConstraint* Physics3DHingeConstraint::create(Physics3DRigidBody* rbA, const Vec3& pivotInA,
                                                           const Vec3& axisInA, bool useReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3DHingeConstraint();
    // Bullet puts the axis into the hinge frame as given, so it must have unit length. It is in
    // body A's local space, as the pivot is.
    if (c && built(rbA))
        c->adopt(new btHingeConstraint(*rbA->getRigidBody(), toBulletVector(pivotInA), toBulletVector(axisInA),
                                       useReferenceFrameA),
                 rbA, nullptr);
    return finish(c);
}

Physics3DHingeConstraint* Physics3DHingeConstraint::create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                           const Vec3& pivotInA, const Vec3& pivotInB,
                                                           const Vec3& axisInA, const Vec3& axisInB,
                                                           bool useReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3DHingeConstraint();
    if (c && built(rbA) && built(rbB)) {
        // Both axes describe the same world line, each in its own body's space. With A unrotated
        // and B turned 90 degrees about x, a hinge along world y is (0, 1, 0) in A and (0, 0, -1)
        // in B.
        btVector3 axisA = toBulletVector(axisInA);
        btVector3 axisB = toBulletVector(axisInB);
        c->adopt(new btHingeConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletVector(pivotInA),
                                       toBulletVector(pivotInB), axisA, axisB, useReferenceFrameA),
                 rbA, rbB);
    }
    return finish(c);
}

Physics3DHingeConstraint* Physics3DHingeConstraint::create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                           const Mat4& rbAFrame, const Mat4& rbBFrame,
                                                           bool useReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3DHingeConstraint();
    // Each frame is local to its own body. The joint pulls the two origins together and lines up
    // the two z axes, so frames that disagree at creation make the bodies move in the first steps.
    if (c && built(rbA) && built(rbB))
        c->adopt(new btHingeConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletTransform(rbAFrame),
                                       toBulletTransform(rbBFrame), useReferenceFrameA),
                 rbA, rbB);
    return finish(c);
}

#define GE_HINGE static_cast<btHingeConstraint*>(_constraint)

Mat4 Physics3DHingeConstraint::getFrameOffsetA() const
{
    return fromBulletTransform(GE_HINGE->getFrameOffsetA());
}

Mat4 Physics3DHingeConstraint::getFrameOffsetB() const
{
    return fromBulletTransform(GE_HINGE->getFrameOffsetB());
}

// Both frames are replaced together; to change one, pass the other back as read from its getter.
void Physics3DHingeConstraint::setFrames(const Mat4& frameA, const Mat4& frameB)
{
    GE_HINGE->setFrames(toBulletTransform(frameA), toBulletTransform(frameB));
}

// When set, only the axes are kept aligned and the pivots are no longer held together, so the
// bodies can drift apart.
void Physics3DHingeConstraint::setAngularOnly(bool angularOnly)
{
    GE_HINGE->setAngularOnly(angularOnly);
}

// Sets the switch, the speed in radians per second and the impulse limit in one call. With a limit
// of 0 the motor has no strength, whatever its target speed.
void Physics3DHingeConstraint::enableAngularMotor(bool enableMotor, float targetVelocity, float maxMotorImpulse)
{
    GE_HINGE->enableAngularMotor(enableMotor, targetVelocity, maxMotorImpulse);
}

// Changes only the switch; the stored speed and impulse limit are kept, so a motor can be paused
// and resumed.
void Physics3DHingeConstraint::enableMotor(bool enableMotor)
{
    GE_HINGE->enableMotor(enableMotor);
}

void Physics3DHingeConstraint::setMaxMotorImpulse(float maxMotorImpulse)
{
    GE_HINGE->setMaxMotorImpulse(maxMotorImpulse);
}

// Angles are in radians. Limits of -0.5 and 1.0 leave a range of 1.5, equal limits lock the hinge,
// and a low above the high, such as 1 and -1, leaves it free.
void Physics3DHingeConstraint::setLimit(float low, float high, float softness, float biasFactor, float relaxationFactor)
{
    GE_HINGE->setLimit(low, high, softness, biasFactor, relaxationFactor);
}

void Physics3DHingeConstraint::setAxis(const Vec3& axisInA)
{
    // Bullet's setAxis() takes a non-const reference, which cannot bind to a temporary, so the
    // converted axis needs a name.
    btVector3 axis = toBulletVector(axisInA);
    GE_HINGE->setAxis(axis);
}

float Physics3DHingeConstraint::getLowerLimit() const
{
    return GE_HINGE->getLowerLimit();
}

float Physics3DHingeConstraint::getUpperLimit() const
{
    return GE_HINGE->getUpperLimit();
}

// Worked out from the bodies' current transforms at the time of the call, in radians from -pi to
// pi. A hinge that has turned more than half way round therefore wraps to the other sign.
float Physics3DHingeConstraint::getHingeAngle() const
{
    return GE_HINGE->getHingeAngle();
}

// Measures the angle as if the bodies stood at the given transforms; the bodies themselves are not
// moved.
float Physics3DHingeConstraint::getHingeAngle(const Mat4& transA, const Mat4& transB)
{
    return GE_HINGE->getHingeAngle(toBulletTransform(transA), toBulletTransform(transB));
}

Mat4 Physics3DHingeConstraint::getAFrame() const
{
    return fromBulletTransform(GE_HINGE->getAFrame());
}

Mat4 Physics3DHingeConstraint::getBFrame() const
{
    return fromBulletTransform(GE_HINGE->getBFrame());
}

bool Physics3DHingeConstraint::getAngularOnly() const
{
    return GE_HINGE->getAngularOnly();
}

bool Physics3DHingeConstraint::getEnableAngularMotor() const
{
    return GE_HINGE->getEnableAngularMotor();
}

float Physics3DHingeConstraint::getMotorTargetVelosity() const
{
    return GE_HINGE->getMotorTargetVelocity();
}

float Physics3DHingeConstraint::getMaxMotorImpulse() const
{
    return GE_HINGE->getMaxMotorImpulse();
}

bool Physics3DHingeConstraint::getUseFrameOffset() const
{
    return GE_HINGE->getUseFrameOffset();
}

void Physics3DHingeConstraint::setUseFrameOffset(bool frameOffsetOnOff)
{
    GE_HINGE->setUseFrameOffset(frameOffsetOnOff);
}

#undef GE_HINGE

// --- slider

Physics3DSliderConstraint* Physics3DSliderConstraint::create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                             const Mat4& frameInA, const Mat4& frameInB,
                                                             bool useLinearReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3DSliderConstraint();
    // The slider moves along the x axis of its frames and turns about that same axis. The flag
    // chooses whose frame the linear movement is measured in.
    if (c && built(rbA) && built(rbB))
        c->adopt(new btSliderConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletTransform(frameInA),
                                        toBulletTransform(frameInB), useLinearReferenceFrameA),
                 rbA, rbB);
    return finish(c);
}

#define GE_SLIDER static_cast<btSliderConstraint*>(_constraint)
// One getter and one setter forwarded to the library's accessors of the same name.
#define GE_SLIDER_VALUE(Type, Name)                                                                                    \
    Type Physics3DSliderConstraint::get##Name() const                                                                  \
    {                                                                                                                  \
        return GE_SLIDER->get##Name();                                                                                 \
    }                                                                                                                  \
    void Physics3DSliderConstraint::set##Name(Type value)                                                              \
    {                                                                                                                  \
        GE_SLIDER->set##Name(value);                                                                                   \
    }
// The group name is pasted on before GE_SLIDER_VALUE expands: DirLin gives SoftnessDirLin,
// RestitutionDirLin and DampingDirLin, each with a getter and a setter, so six functions for each
// group.
#define GE_SLIDER_GROUP(Group)                                                                                         \
    GE_SLIDER_VALUE(float, Softness##Group)                                                                            \
    GE_SLIDER_VALUE(float, Restitution##Group)                                                                         \
    GE_SLIDER_VALUE(float, Damping##Group)

// A lower limit above the upper one leaves that movement free, and equal limits lock it. The 11
// single values and the 18 from the groups make 58 functions, whose names must match Bullet's
// exactly or the expansion does not compile.
GE_SLIDER_VALUE(float, LowerLinLimit)
GE_SLIDER_VALUE(float, UpperLinLimit)
GE_SLIDER_VALUE(float, LowerAngLimit)
GE_SLIDER_VALUE(float, UpperAngLimit)
GE_SLIDER_GROUP(DirLin)
GE_SLIDER_GROUP(DirAng)
GE_SLIDER_GROUP(LimLin)
GE_SLIDER_GROUP(LimAng)
GE_SLIDER_GROUP(OrthoLin)
GE_SLIDER_GROUP(OrthoAng)
GE_SLIDER_VALUE(bool, PoweredLinMotor)
GE_SLIDER_VALUE(float, TargetLinMotorVelocity)
GE_SLIDER_VALUE(float, MaxLinMotorForce)
GE_SLIDER_VALUE(bool, PoweredAngMotor)
GE_SLIDER_VALUE(float, TargetAngMotorVelocity)
GE_SLIDER_VALUE(float, MaxAngMotorForce)
GE_SLIDER_VALUE(bool, UseFrameOffset)

#undef GE_SLIDER_GROUP
#undef GE_SLIDER_VALUE

Mat4 Physics3DSliderConstraint::getFrameOffsetA() const
{
    return fromBulletTransform(GE_SLIDER->getFrameOffsetA());
}

Mat4 Physics3DSliderConstraint::getFrameOffsetB() const
{
    return fromBulletTransform(GE_SLIDER->getFrameOffsetB());
}

void Physics3DSliderConstraint::setFrames(const Mat4& frameA, const Mat4& frameB)
{
    GE_SLIDER->setFrames(toBulletTransform(frameA), toBulletTransform(frameB));
}

bool Physics3DSliderConstraint::getUseLinearReferenceFrameA() const
{
    return GE_SLIDER->getUseLinearReferenceFrameA();
}

// Returns the value Bullet stored when it last evaluated the joint, normally during a step, so
// moving a body by hand does not show here at once. getAngularPos() works the same way, unlike the
// hinge's angle, which is computed on each call.
float Physics3DSliderConstraint::getLinearPos() const
{
    return GE_SLIDER->getLinearPos();
}

float Physics3DSliderConstraint::getAngularPos() const
{
    return GE_SLIDER->getAngularPos();
}

#undef GE_SLIDER

// --- cone twist

Physics3DConeTwistConstraint* Physics3DConeTwistConstraint::create(Physics3DRigidBody* rbA, const Mat4& frameA)
{
    auto* c = new (std::nothrow) Physics3DConeTwistConstraint();
    // With one body the other end is Bullet's fixed body, so the B frame that getBFrame() returns
    // and setFrames() takes is in world space.
    if (c && built(rbA))
        c->adopt(new btConeTwistConstraint(*rbA->getRigidBody(), toBulletTransform(frameA)), rbA, nullptr);
    return finish(c);
}

Physics3DConeTwistConstraint* Physics3DConeTwistConstraint::create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                                   const Mat4& frameA, const Mat4& frameB)
{
    auto* c = new (std::nothrow) Physics3DConeTwistConstraint();
    if (c && built(rbA) && built(rbB))
        c->adopt(new btConeTwistConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletTransform(frameA),
                                           toBulletTransform(frameB)),
                 rbA, rbB);
    return finish(c);
}

#define GE_CONE static_cast<btConeTwistConstraint*>(_constraint)

// The spans are in radians and count from the rest pose to each side: a twistSpan of 0.5 allows
// twists from -0.5 to 0.5. Twist is about the frame's x axis, and the two swing spans may differ,
// which makes the cone elliptical.
void Physics3DConeTwistConstraint::setLimit(float swingSpan1, float swingSpan2, float twistSpan, float softness,
                                            float biasFactor, float relaxationFactor)
{
    GE_CONE->setLimit(swingSpan1, swingSpan2, twistSpan, softness, biasFactor, relaxationFactor);
}

Mat4 Physics3DConeTwistConstraint::getAFrame() const
{
    return fromBulletTransform(GE_CONE->getAFrame());
}

Mat4 Physics3DConeTwistConstraint::getBFrame() const
{
    return fromBulletTransform(GE_CONE->getBFrame());
}

float Physics3DConeTwistConstraint::getSwingSpan1() const
{
    return GE_CONE->getSwingSpan1();
}

float Physics3DConeTwistConstraint::getSwingSpan2() const
{
    return GE_CONE->getSwingSpan2();
}

float Physics3DConeTwistConstraint::getTwistSpan() const
{
    return GE_CONE->getTwistSpan();
}

// As with the slider's positions, this is the value from Bullet's last evaluation of the joint.
float Physics3DConeTwistConstraint::getTwistAngle() const
{
    return GE_CONE->getTwistAngle();
}

void Physics3DConeTwistConstraint::setDamping(float damping)
{
    GE_CONE->setDamping(damping);
}

void Physics3DConeTwistConstraint::enableMotor(bool b)
{
    GE_CONE->enableMotor(b);
}

void Physics3DConeTwistConstraint::setMaxMotorImpulse(float maxMotorImpulse)
{
    GE_CONE->setMaxMotorImpulse(maxMotorImpulse);
}

// Writes the same stored limit as setMaxMotorImpulse() but marks it as normalised, so the later of
// the two calls decides both the value and how Bullet reads it.
void Physics3DConeTwistConstraint::setMaxMotorImpulseNormalized(float maxMotorImpulse)
{
    GE_CONE->setMaxMotorImpulseNormalized(maxMotorImpulse);
}

float Physics3DConeTwistConstraint::getFixThresh() const
{
    return GE_CONE->getFixThresh();
}

// Bullet treats a swing span below this threshold as locked. With a threshold of 0.05, a span of
// 0.02 is held fixed while one of 0.5 can swing.
void Physics3DConeTwistConstraint::setFixThresh(float fixThresh)
{
    GE_CONE->setFixThresh(fixThresh);
}

// Gives a point on the limit cone, fLength from its tip, at the given angle around it. The point
// is relative to the joint's frame, not the world, and it changes when setLimit() changes the
// swing spans.
Vec3 Physics3DConeTwistConstraint::GetPointForAngle(float fAngleInRadians, float fLength) const
{
    return fromBulletVector(GE_CONE->GetPointForAngle(fAngleInRadians, fLength));
}

void Physics3DConeTwistConstraint::setFrames(const Mat4& frameA, const Mat4& frameB)
{
    GE_CONE->setFrames(toBulletTransform(frameA), toBulletTransform(frameB));
}

Mat4 Physics3DConeTwistConstraint::getFrameOffsetA() const
{
    return fromBulletTransform(GE_CONE->getFrameOffsetA());
}

Mat4 Physics3DConeTwistConstraint::getFrameOffsetB() const
{
    return fromBulletTransform(GE_CONE->getFrameOffsetB());
}

#undef GE_CONE

// --- six degrees of freedom

Physics3D6DofConstraint* Physics3D6DofConstraint::create(Physics3DRigidBody* rbB, const Mat4& frameInB,
                                                         bool useLinearReferenceFrameB)
{
    auto* c = new (std::nothrow) Physics3D6DofConstraint();
    // Here the single body is B, unlike in the other joints, and A is Bullet's fixed body, so
    // adopt() gets null for A. The world frame is taken from B's pose now: an unrotated B at (3,
    // 0, 0) with a frame at (0, 1, 0) is tied to (3, 1, 0).
    if (c && built(rbB))
        c->adopt(
            new btGeneric6DofConstraint(*rbB->getRigidBody(), toBulletTransform(frameInB), useLinearReferenceFrameB),
            nullptr, rbB);
    return finish(c);
}

Physics3D6DofConstraint* Physics3D6DofConstraint::create(Physics3DRigidBody* rbA, Physics3DRigidBody* rbB,
                                                         const Mat4& frameInA, const Mat4& frameInB,
                                                         bool useLinearReferenceFrameA)
{
    auto* c = new (std::nothrow) Physics3D6DofConstraint();
    if (c && built(rbA) && built(rbB))
        c->adopt(new btGeneric6DofConstraint(*rbA->getRigidBody(), *rbB->getRigidBody(), toBulletTransform(frameInA),
                                             toBulletTransform(frameInB), useLinearReferenceFrameA),
                 rbA, rbB);
    return finish(c);
}

#define GE_6DOF static_cast<btGeneric6DofConstraint*>(_constraint)
// The library hands its limits back through an output vector.
#define GE_6DOF_LIMIT(Name)                                                                                            \
    void Physics3D6DofConstraint::set##Name(const Vec3& value)                                                         \
    {                                                                                                                  \
        GE_6DOF->set##Name(toBulletVector(value));                                                                     \
    }                                                                                                                  \
    Vec3 Physics3D6DofConstraint::get##Name() const                                                                    \
    {                                                                                                                  \
        btVector3 value;                                                                                               \
        GE_6DOF->get##Name(value);                                                                                     \
        return fromBulletVector(value);                                                                                \
    }

// Each axis is read on its own: equal limits lock it, lower below upper gives a range, and lower
// above upper frees it. Linear limits of (0, -1, 1) and (0, 1, -1) lock x, let y move from -1 to 1
// and free z. Angular limits are in radians, and Bullet wraps them into -pi to pi when they are
// set, so 4.0 reads back as about -2.283.
GE_6DOF_LIMIT(LinearLowerLimit)
GE_6DOF_LIMIT(LinearUpperLimit)
GE_6DOF_LIMIT(AngularLowerLimit)
GE_6DOF_LIMIT(AngularUpperLimit)

#undef GE_6DOF_LIMIT

bool Physics3D6DofConstraint::isLimited(int limitIndex) const
{
    // Indices 0 to 2 are the linear x, y and z axes and 3 to 5 the angular ones, so 4 is rotation
    // about y. Bullet does not check the index, so the range test must come first; 6 or -1 gives
    // false. A locked axis counts as limited.
    return limitIndex >= 0 && limitIndex < 6 && GE_6DOF->isLimited(limitIndex);
}

bool Physics3D6DofConstraint::getUseFrameOffset() const
{
    return GE_6DOF->getUseFrameOffset();
}

void Physics3D6DofConstraint::setUseFrameOffset(bool frameOffsetOnOff)
{
    GE_6DOF->setUseFrameOffset(frameOffsetOnOff);
}

#undef GE_6DOF

} // namespace ge
