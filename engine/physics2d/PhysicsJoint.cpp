/*
 * Joins pairs of bodies by wrapping Chipmunk constraints in engine joints. Each construct checks
 * its numbers, links a new joint to its two bodies and keeps the parameters in fields; no
 * constraint exists yet. Once the joint has a world, initJoint calls the kind's createConstraints,
 * a single time if it succeeds, and puts the result into the space. From then on the accessors
 * work on the built constraint, with the setters keeping the fields in step. Disabling a joint or
 * taking it out of the world keeps the constraints for later use, and the destructor frees them.
 */
#include "engine/physics2d/PhysicsJoint.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <typeinfo>

#include "engine/foundation/ScriptEngine.h"

#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/Node.h"

namespace ge {

using physics::toCP;
using physics::toVec2;

namespace {

// Keeps the solver's correction as slow as the engine always had it.
constexpr double kErrorBias = 5.822859e-5;

// Accessors read the built constraint, or the parameter before the build.
float readF(cpConstraint* c, float field, cpFloat (*get)(const cpConstraint*))
{
    // The constraint comes first because the library may change a value by itself, as it does with
    // a ratchet's angle.
    return c ? static_cast<float>(get(c)) : field;
}

// The library aborts on undefined values, or steps into undefined velocities:
// such a value is refused, and so is a joint made with one.
bool allFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// A value that isn't finite leaves both the field and the constraint as they were. Before the
// build only the field changes, and createConstraints picks it up from there.
void writeF(cpConstraint* c, float& field, float value, void (*set)(cpConstraint*, cpFloat))
{
    if (!std::isfinite(value))
        return;
    field = value;
    if (c)
        set(c, value);
}

Vec2 readV(cpConstraint* c, const Vec2& field, cpVect (*get)(const cpConstraint*))
{
    return c ? toVec2(get(c)) : field;
}

// Works as writeF does, and one bad component is enough to refuse the whole vector.
void writeV(cpConstraint* c, Vec2& field, const Vec2& value, void (*set)(cpConstraint*, cpVect))
{
    if (!allFinite({value.x, value.y}))
        return;
    field = value;
    if (c)
        set(c, toCP(value));
}

} // namespace

PhysicsJoint::~PhysicsJoint()
{
    _collisionEnable = true;
    // Freeing doesn't unlink a constraint from its space or bodies, so the joint must be out of
    // the world before it is destroyed.
    for (cpConstraint* constraint : _cpConstraints)
        cpConstraintFree(constraint);
    // Not a Ref: a script still holding the joint must be told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(PhysicsJoint).name());
}

// Registers the joint with each body that is given, even when the other is null, so a false result
// doesn't mean that nothing was linked.
bool PhysicsJoint::init(PhysicsBody* a, PhysicsBody* b)
{
    _bodyA = a;
    _bodyB = b;
    if (a)
        a->_joints.push_back(this);
    // A body given twice lists the joint once; initJoint later refuses such a pair.
    if (b && b != a)
        b->_joints.push_back(this);
    return a && b;
}

// Takes ownership: the destructor frees whatever is stored here. The null test lets callers pass
// the result of a library constructor straight in.
bool PhysicsJoint::addConstraint(cpConstraint* constraint)
{
    if (!constraint)
        return false;
    _cpConstraints.push_back(constraint);
    return true;
}

// Needs _world to be set already. It may be called again for a joint that is already built, and
// then only the space is brought up to date.
bool PhysicsJoint::initJoint()
{
    if (_initDirty) {
        // Two distinct bodies are needed; the library would link a body to itself.
        if (!_bodyA || !_bodyB || _bodyA == _bodyB || !createConstraints())
            return false;
        for (cpConstraint* constraint : _cpConstraints) {
            // A limit given to setMaxForce before the build reaches the constraints here.
            cpConstraintSetMaxForce(constraint, _maxForce);
            cpConstraintSetErrorBias(constraint, kErrorBias);
        }
        // Cleared only after a successful build, so later calls reuse the constraints and don't
        // create a second set.
        _initDirty = false;
    }
    // A joint taken out and added again brings its constraints back.
    cpSpace* space = _world->getCPSpace();
    // The library asserts if a constraint is added twice, hence the test for each one.
    for (cpConstraint* constraint : _cpConstraints)
        if (!cpSpaceContainsConstraint(space, constraint))
            cpSpaceAddConstraint(space, constraint);
    return true;
}

void PhysicsJoint::setEnable(bool enable)
{
    // Stops a repeated call from adding or removing the joint twice.
    if (enable == _enable)
        return;
    _enable = enable;
    // Without a world only the flag changes.
    if (_world) {
        if (enable)
            _world->addJoint(this);
        else
            _world->removeJoint(this, false);
    }
}

void PhysicsJoint::setMaxForce(float force)
{
    // Written this way round to catch NaN too: NaN >= 0 is false, so it is refused along with
    // negatives. Infinity passes and means no limit.
    if (!(force >= 0))
        return;
    _maxForce = force;
    // Does nothing before the build, when the list is empty; initJoint applies the field then.
    for (cpConstraint* constraint : _cpConstraints)
        cpConstraintSetMaxForce(constraint, force);
}

void PhysicsJoint::removeFormWorld()
{
    if (_world)
        _world->removeJoint(this, false);
}

// --- kinds

namespace {
struct JointBuild {
    cpBody* a;
    cpBody* b;
};
// Dereferences both bodies, so it is for createConstraints only, which initJoint calls after
// checking that neither is null.
JointBuild bodiesOf(PhysicsBody* a, PhysicsBody* b)
{
    return {a->getCPBody(), b->getCPBody()};
}
} // namespace

PhysicsJointFixed* PhysicsJointFixed::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr)
{
    if (!allFinite({anchr.x, anchr.y}))
        return nullptr;
    // The nothrow new can give null, and linked can too, so the fields are set only after a test.
    // The other kinds follow the same pattern.
    auto* joint = linked(new (std::nothrow) PhysicsJointFixed(), a, b);
    if (joint) {
        joint->_anchr = anchr;
    }
    return joint;
}

bool PhysicsJointFixed::createConstraints()
{
    // Both bodies snap to the anchor, a world point: each node takes it in
    // its parent's space, each library body at once so the pivot starts true.
    for (PhysicsBody* body : {_bodyA, _bodyB}) {
        // A body without a node has only its library position to move.
        if (Node* node = body->getNode()) {
            Node* parent = node->getParent();
            node->setPosition(parent ? parent->convertToNodeSpace(_anchr) : _anchr);
        }
        // The library's position includes the body's offset: an anchor of (100, 50) with an offset
        // of (0, 10) puts the library body at (100, 60).
        cpBodySetPosition(body->getCPBody(), toCP(_anchr + body->getPositionOffset()));
    }
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    // cpPivotJointNew turns the world point into a local anchor on each body from where the bodies
    // are now, so it has to come after the move above.
    if (!addConstraint(cpPivotJointNew(bodies.a, bodies.b, toCP(_anchr))))
        return false;
    // The pivot alone would let the bodies turn about the anchor. A gear with phase 0 and ratio 1
    // holds their angles equal.
    if (!addConstraint(cpGearJointNew(bodies.a, bodies.b, 0, 1)))
        return false;
    // Both bodies now sit at the same anchor, where contacts between them would work against the
    // pivot.
    _collisionEnable = false;
    return true;
}

// Here _anchr1 holds a world point, while in the overload with two anchors it is local to body A.
// _useSpecificAnchr records which meaning applies.
PhysicsJointPin* PhysicsJointPin::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& pivot)
{
    if (!allFinite({pivot.x, pivot.y}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointPin(), a, b);
    if (joint) {
        joint->_anchr1 = pivot;
    }
    return joint;
}

PhysicsJointPin* PhysicsJointPin::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2)
{
    if (!allFinite({anchr1.x, anchr1.y, anchr2.x, anchr2.y}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointPin(), a, b);
    if (joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
        joint->_useSpecificAnchr = true;
    }
    return joint;
}

bool PhysicsJointPin::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    // cpPivotJointNew2 takes one local anchor for each body, and cpPivotJointNew takes a single
    // world point and derives both anchors from it.
    return addConstraint(_useSpecificAnchr ? cpPivotJointNew2(bodies.a, bodies.b, toCP(_anchr1), toCP(_anchr2))
                                           : cpPivotJointNew(bodies.a, bodies.b, toCP(_anchr1)));
}

PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                                float min, float max)
{
    if (!allFinite({anchr1.x, anchr1.y, anchr2.x, anchr2.y, min, max}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointLimit(), a, b);
    if (joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
        joint->_min = min;
        joint->_max = max;
    }
    return joint;
}

// Takes the present distance between the anchors as the maximum, so the bodies may come closer but
// not move further apart. Anchors at world points (0, 0) and (30, 40) give a maximum of 50. With a
// null body the distance can't be measured and 0 is passed on.
PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2)
{
    const float max = a && b ? a->local2World(anchr1).distance(b->local2World(anchr2)) : 0.0f;
    return construct(a, b, anchr1, anchr2, 0, max);
}

// The slide joint leaves the anchors free while their distance is between _min and _max, and acts
// only at the ends of that range.
bool PhysicsJointLimit::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    return addConstraint(cpSlideJointNew(bodies.a, bodies.b, toCP(_anchr1), toCP(_anchr2), _min, _max));
}

// Like the other accessors built on the helpers, it works both before and after the build: a null
// constraint makes the helper use the field.
Vec2 PhysicsJointLimit::getAnchr1() const
{
    return readV(first(), _anchr1, cpSlideJointGetAnchorA);
}
void PhysicsJointLimit::setAnchr1(const Vec2& anchr)
{
    writeV(first(), _anchr1, anchr, cpSlideJointSetAnchorA);
}
Vec2 PhysicsJointLimit::getAnchr2() const
{
    return readV(first(), _anchr2, cpSlideJointGetAnchorB);
}
void PhysicsJointLimit::setAnchr2(const Vec2& anchr)
{
    writeV(first(), _anchr2, anchr, cpSlideJointSetAnchorB);
}
float PhysicsJointLimit::getMin() const
{
    return readF(first(), _min, cpSlideJointGetMin);
}
void PhysicsJointLimit::setMin(float min)
{
    writeF(first(), _min, min, cpSlideJointSetMin);
}
float PhysicsJointLimit::getMax() const
{
    return readF(first(), _max, cpSlideJointGetMax);
}
void PhysicsJointLimit::setMax(float max)
{
    writeF(first(), _max, max, cpSlideJointSetMax);
}

PhysicsJointDistance* PhysicsJointDistance::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1,
                                                      const Vec2& anchr2)
{
    if (!allFinite({anchr1.x, anchr1.y, anchr2.x, anchr2.y}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointDistance(), a, b);
    if (joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
    }
    return joint;
}

bool PhysicsJointDistance::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    if (!addConstraint(cpPinJointNew(bodies.a, bodies.b, toCP(_anchr1), toCP(_anchr2))))
        return false;
    // cpPinJointNew has already measured the distance between the anchors. A negative _distance
    // keeps that length, and zero or more replaces it.
    if (_distance >= 0)
        cpPinJointSetDist(first(), _distance);
    return true;
}

// Once built, the pin knows its length. Before that, a distance of zero or more is returned as it
// is, and a negative one is replaced by the present distance between the anchors, which is what
// the build would measure. With a body missing, a negative value reads as 0.
float PhysicsJointDistance::getDistance() const
{
    if (first())
        return static_cast<float>(cpPinJointGetDist(first()));
    if (_distance >= 0 || !_bodyA || !_bodyB)
        return std::max(_distance, 0.0f);
    return _bodyA->local2World(_anchr1).distance(_bodyB->local2World(_anchr2));
}
void PhysicsJointDistance::setDistance(float distance)
{
    writeF(first(), _distance, distance, cpPinJointSetDist);
}

PhysicsJointSpring* PhysicsJointSpring::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1,
                                                  const Vec2& anchr2, float stiffness, float damping)
{
    // The finite test is needed beside the sign tests, because NaN < 0 is false and would slip
    // past them.
    if (!allFinite({anchr1.x, anchr1.y, anchr2.x, anchr2.y, stiffness, damping}) || stiffness < 0 || damping < 0)
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointSpring(), a, b);
    if (joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
        joint->_stiffness = stiffness;
        joint->_damping = damping;
    }
    return joint;
}

bool PhysicsJointSpring::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    // A negative _restLength means the present distance between the anchors, so the spring starts
    // relaxed and doesn't pull or push until something moves.
    const float restLength =
        _restLength >= 0 ? _restLength : _bodyA->local2World(_anchr1).distance(_bodyB->local2World(_anchr2));
    return addConstraint(
        cpDampedSpringNew(bodies.a, bodies.b, toCP(_anchr1), toCP(_anchr2), restLength, _stiffness, _damping));
}

Vec2 PhysicsJointSpring::getAnchr1() const
{
    return readV(first(), _anchr1, cpDampedSpringGetAnchorA);
}
void PhysicsJointSpring::setAnchr1(const Vec2& anchr)
{
    writeV(first(), _anchr1, anchr, cpDampedSpringSetAnchorA);
}
Vec2 PhysicsJointSpring::getAnchr2() const
{
    return readV(first(), _anchr2, cpDampedSpringGetAnchorB);
}
void PhysicsJointSpring::setAnchr2(const Vec2& anchr)
{
    writeV(first(), _anchr2, anchr, cpDampedSpringSetAnchorB);
}
float PhysicsJointSpring::getRestLength() const
{
    // Before the build a negative field reads as 0; afterwards the length comes from the spring
    // itself, measured or given.
    return readF(first(), std::max(_restLength, 0.0f), cpDampedSpringGetRestLength);
}
void PhysicsJointSpring::setRestLength(float restLength)
{
    writeF(first(), _restLength, restLength, cpDampedSpringSetRestLength);
}
float PhysicsJointSpring::getStiffness() const
{
    return readF(first(), _stiffness, cpDampedSpringGetStiffness);
}
void PhysicsJointSpring::setStiffness(float stiffness)
{
    // A negative one pushes the bodies apart ever faster.
    if (stiffness < 0)
        return;
    // NaN gets past the sign test above, and writeF refuses it.
    writeF(first(), _stiffness, stiffness, cpDampedSpringSetStiffness);
}
float PhysicsJointSpring::getDamping() const
{
    return readF(first(), _damping, cpDampedSpringGetDamping);
}
void PhysicsJointSpring::setDamping(float damping)
{
    // A negative one pushes the bodies apart ever faster.
    if (damping < 0)
        return;
    writeF(first(), _damping, damping, cpDampedSpringSetDamping);
}

PhysicsJointGroove* PhysicsJointGroove::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& grooveA,
                                                  const Vec2& grooveB, const Vec2& anchr2)
{
    if (!allFinite({grooveA.x, grooveA.y, grooveB.x, grooveB.y, anchr2.x, anchr2.y}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointGroove(), a, b);
    if (joint) {
        joint->_grooveA = grooveA;
        joint->_grooveB = grooveB;
        joint->_anchr2 = anchr2;
    }
    return joint;
}

// The groove runs between two points local to body A, and the anchor local to body B slides along
// it.
bool PhysicsJointGroove::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    return addConstraint(cpGrooveJointNew(bodies.a, bodies.b, toCP(_grooveA), toCP(_grooveB), toCP(_anchr2)));
}

Vec2 PhysicsJointGroove::getGrooveA() const
{
    return readV(first(), _grooveA, cpGrooveJointGetGrooveA);
}
void PhysicsJointGroove::setGrooveA(const Vec2& groove)
{
    // The library also recomputes the groove's direction from the new end, so an end has to be
    // changed through its setter.
    writeV(first(), _grooveA, groove, cpGrooveJointSetGrooveA);
}
Vec2 PhysicsJointGroove::getGrooveB() const
{
    return readV(first(), _grooveB, cpGrooveJointGetGrooveB);
}
void PhysicsJointGroove::setGrooveB(const Vec2& groove)
{
    writeV(first(), _grooveB, groove, cpGrooveJointSetGrooveB);
}
Vec2 PhysicsJointGroove::getAnchr2() const
{
    return readV(first(), _anchr2, cpGrooveJointGetAnchorB);
}
void PhysicsJointGroove::setAnchr2(const Vec2& anchr)
{
    writeV(first(), _anchr2, anchr, cpGrooveJointSetAnchorB);
}

PhysicsJointRotarySpring* PhysicsJointRotarySpring::construct(PhysicsBody* a, PhysicsBody* b, float stiffness,
                                                              float damping)
{
    if (!allFinite({stiffness, damping}) || stiffness < 0 || damping < 0)
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointRotarySpring(), a, b);
    if (joint) {
        joint->_stiffness = stiffness;
        joint->_damping = damping;
    }
    return joint;
}

bool PhysicsJointRotarySpring::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    // The library's relative angle is A's less B's, counter-clockwise in
    // radians; engine rotations are degrees clockwise: B's less A's, in radians.
    const double restAngle = _restAngleSet
                                 ? _restAngle
                                 : (static_cast<double>(_bodyB->getRotation()) - _bodyA->getRotation()) * M_PI / 180.0;
    return addConstraint(cpDampedRotarySpringNew(bodies.a, bodies.b, restAngle, _stiffness, _damping));
}

float PhysicsJointRotarySpring::getRestAngle() const
{
    return readF(first(), _restAngle, cpDampedRotarySpringGetRestAngle);
}
void PhysicsJointRotarySpring::setRestAngle(float restAngle)
{
    // A flag is needed because a negative or zero angle is a real value and can't stand for "not
    // given", as a negative length does for the linear spring. The angle goes to the library
    // unconverted, so it is in radians, A's less B's.
    _restAngleSet = true;
    writeF(first(), _restAngle, restAngle, cpDampedRotarySpringSetRestAngle);
}
float PhysicsJointRotarySpring::getStiffness() const
{
    return readF(first(), _stiffness, cpDampedRotarySpringGetStiffness);
}
void PhysicsJointRotarySpring::setStiffness(float stiffness)
{
    // A negative one pushes the bodies apart ever faster.
    if (stiffness < 0)
        return;
    writeF(first(), _stiffness, stiffness, cpDampedRotarySpringSetStiffness);
}
float PhysicsJointRotarySpring::getDamping() const
{
    return readF(first(), _damping, cpDampedRotarySpringGetDamping);
}
void PhysicsJointRotarySpring::setDamping(float damping)
{
    // A negative one pushes the bodies apart ever faster.
    if (damping < 0)
        return;
    writeF(first(), _damping, damping, cpDampedRotarySpringSetDamping);
}

PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b, float min, float max)
{
    if (!allFinite({min, max}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointRotaryLimit(), a, b);
    if (joint) {
        joint->_min = min;
        joint->_max = max;
    }
    return joint;
}

// A range from 0 to 0 leaves no play, so the joint holds the two angles equal.
PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b)
{
    return construct(a, b, 0, 0);
}

// The limits are in radians on B's angle less A's, the opposite sign to the rotary spring's
// relative angle.
bool PhysicsJointRotaryLimit::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    return addConstraint(cpRotaryLimitJointNew(bodies.a, bodies.b, _min, _max));
}

float PhysicsJointRotaryLimit::getMin() const
{
    return readF(first(), _min, cpRotaryLimitJointGetMin);
}
void PhysicsJointRotaryLimit::setMin(float min)
{
    writeF(first(), _min, min, cpRotaryLimitJointSetMin);
}
float PhysicsJointRotaryLimit::getMax() const
{
    return readF(first(), _max, cpRotaryLimitJointGetMax);
}
void PhysicsJointRotaryLimit::setMax(float max)
{
    writeF(first(), _max, max, cpRotaryLimitJointSetMax);
}

PhysicsJointRatchet* PhysicsJointRatchet::construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet)
{
    if (!allFinite({phase, ratchet}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointRatchet(), a, b);
    if (joint) {
        joint->_phase = phase;
        joint->_ratchet = ratchet;
    }
    return joint;
}

// The library lets the bodies turn one way and catches them at steps of _ratchet, offset by
// _phase. With a ratchet of 0.5 and a phase of 0, turning B to 1.2 radians ahead of A moves the
// catch to floor(1.2 / 0.5) * 0.5 = 1.0, and B can't turn back past that.
bool PhysicsJointRatchet::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    if (!addConstraint(cpRatchetJointNew(bodies.a, bodies.b, _phase, _ratchet)))
        return false;
    // The library starts the catch at the bodies' present relative angle; this copies it into the
    // field.
    _angle = static_cast<float>(cpRatchetJointGetAngle(first()));
    return true;
}

float PhysicsJointRatchet::getAngle() const
{
    // The catch moves on as the bodies turn, so after the build the value can differ from the last
    // one set.
    return readF(first(), _angle, cpRatchetJointGetAngle);
}
void PhysicsJointRatchet::setAngle(float angle)
{
    writeF(first(), _angle, angle, cpRatchetJointSetAngle);
}
float PhysicsJointRatchet::getPhase() const
{
    return readF(first(), _phase, cpRatchetJointGetPhase);
}
void PhysicsJointRatchet::setPhase(float phase)
{
    writeF(first(), _phase, phase, cpRatchetJointSetPhase);
}
float PhysicsJointRatchet::getRatchet() const
{
    return readF(first(), _ratchet, cpRatchetJointGetRatchet);
}
void PhysicsJointRatchet::setRatchet(float ratchet)
{
    writeF(first(), _ratchet, ratchet, cpRatchetJointSetRatchet);
}

PhysicsJointGear* PhysicsJointGear::construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratio)
{
    // The library divides by the ratio.
    if (!allFinite({phase, ratio}) || ratio == 0)
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointGear(), a, b);
    if (joint) {
        joint->_phase = phase;
        joint->_ratio = ratio;
    }
    return joint;
}

// The gear keeps B's angle times _ratio, less A's angle, equal to _phase. With a ratio of 2 and a
// phase of 0, B turns 0.5 radians while A turns 1.
bool PhysicsJointGear::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    return addConstraint(cpGearJointNew(bodies.a, bodies.b, _phase, _ratio));
}

float PhysicsJointGear::getPhase() const
{
    return readF(first(), _phase, cpGearJointGetPhase);
}
void PhysicsJointGear::setPhase(float phase)
{
    writeF(first(), _phase, phase, cpGearJointSetPhase);
}
float PhysicsJointGear::getRatio() const
{
    return readF(first(), _ratio, cpGearJointGetRatio);
}
void PhysicsJointGear::setRatio(float ratio)
{
    // Refused for the same reason as in construct: the library's setter stores the inverse of the
    // ratio.
    if (ratio == 0)
        return;
    writeF(first(), _ratio, ratio, cpGearJointSetRatio);
}

PhysicsJointMotor* PhysicsJointMotor::construct(PhysicsBody* a, PhysicsBody* b, float rate)
{
    if (!allFinite({rate}))
        return nullptr;
    auto* joint = linked(new (std::nothrow) PhysicsJointMotor(), a, b);
    if (joint) {
        joint->_rate = rate;
    }
    return joint;
}

// The motor drives A to turn _rate radians per second faster than B, counter-clockwise for a
// positive rate. The maximum force from initJoint caps the torque it may use to get there.
bool PhysicsJointMotor::createConstraints()
{
    const JointBuild bodies = bodiesOf(_bodyA, _bodyB);
    return addConstraint(cpSimpleMotorNew(bodies.a, bodies.b, _rate));
}

float PhysicsJointMotor::getRate() const
{
    return readF(first(), _rate, cpSimpleMotorGetRate);
}
void PhysicsJointMotor::setRate(float rate)
{
    // The library's setter also wakes the two bodies, so a new rate takes effect on a sleeping
    // pair.
    writeF(first(), _rate, rate, cpSimpleMotorSetRate);
}

} // namespace ge
