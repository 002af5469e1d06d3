/*
 * Declares a base class for links between two bodies and one subclass for each kind of link. The
 * base holds what the kinds share: both bodies, the world, the flags, the force limit and the list
 * of library constraints. A subclass adds its own parameters and overrides createConstraints, the
 * step that hands constraints to addConstraint. Making a joint and building it are separate
 * stages: a static construct function takes the bodies and parameters, and initJoint comes later,
 * once a world is involved.
 */
#pragma once
// Links between two 2D bodies. Each kind is a recipe that turns its
// parameters into library constraints when the world first builds the joint;
// until then its accessors read and write the parameters themselves.
#include <vector>

#include "engine/foundation/Vec2.h"

// Only pointers to the library type appear here, so a forward declaration is enough and files that
// include this header don't pull in the library's own headers.
struct cpConstraint;

namespace ge {

class PhysicsBody;
class PhysicsWorld;

class PhysicsJoint {
public:
    // Pure virtual to keep the base abstract, yet it still needs a definition, because each
    // subclass destructor calls it.
    virtual ~PhysicsJoint() = 0;
    // A copy would hold the same constraint pointers as its source, leaving two joints with one
    // set of library objects.
    PhysicsJoint(const PhysicsJoint&) = delete;
    PhysicsJoint& operator=(const PhysicsJoint&) = delete;

    PhysicsBody* getBodyA() const { return _bodyA; }
    PhysicsBody* getBodyB() const { return _bodyB; }
    PhysicsWorld* getWorld() const { return _world; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    bool isEnabled() const { return _enable; }
    void setEnable(bool enable);
    bool isCollisionEnabled() const { return _collisionEnable; }
    // Only stores the flag and touches no constraint, so a change takes effect when something next
    // reads isCollisionEnabled().
    void setCollisionEnable(bool enable) { _collisionEnable = enable; }
    float getMaxForce() const { return _maxForce; }
    void setMaxForce(float force);
    void removeFormWorld();
    // Returns a reference to the live list, not a snapshot. It is empty until addConstraint has
    // put something in, so callers must not assume a front element.
    const std::vector<cpConstraint*>& getCPConstraints() const { return _cpConstraints; }

    // Called by the world: builds the constraints once and puts them into its
    // space (again, after a removal that kept the joint).
    bool initJoint();

protected:
    PhysicsJoint() = default;
    bool init(PhysicsBody* a, PhysicsBody* b);
    // A joint is deleted with its bodies; one made without both would belong
    // to no one, so it is deleted at once and null returned.
    template <class Joint>
    static Joint* linked(Joint* joint, PhysicsBody* a, PhysicsBody* b)
    {
        // A null joint falls through both tests and comes back as null, so a caller can pass the
        // result of a failed non-throwing allocation straight in.
        if (joint && (!a || !b)) {
            delete joint;
            return nullptr;
        }
        // The cast picks the base init by type, so a subclass that declares its own init doesn't
        // hide it here.
        if (joint)
            static_cast<PhysicsJoint*>(joint)->init(a, b);
        return joint;
    }
    // A kind without an override builds nothing and reports false.
    virtual bool createConstraints() { return false; }
    // Appends a new constraint; false when the library made none.
    bool addConstraint(cpConstraint* constraint);
    // Null while the list is empty, which lets a caller tell an unbuilt joint from a built one
    // without indexing an empty vector.
    cpConstraint* first() const { return _cpConstraints.empty() ? nullptr : _cpConstraints.front(); }

    // A list, since one kind may need several constraints. Order matters: first() returns the one
    // added earliest.
    std::vector<cpConstraint*> _cpConstraints;
    PhysicsBody* _bodyA = nullptr;
    PhysicsBody* _bodyB = nullptr;
    PhysicsWorld* _world = nullptr;
    bool _enable = false;
    bool _collisionEnable = true;
    bool _destroyMark = false;
    int _tag = 0;
    // The same value as PHYSICS_INFINITY, the float maximum, so the force is in effect unlimited
    // until a lower limit is set.
    float _maxForce = 3.4028235e38f;
    // Starts true because a new joint has no constraints yet.
    bool _initDirty = true;

private:
    // Both friends can write the protected state above, so a change to _world, _destroyMark or
    // _initDirty must be checked against their code too. Friendship isn't inherited: the fields
    // that subclasses add stay closed to them.
    friend class PhysicsBody;
    friend class PhysicsWorld;
};

// The pattern for every kind: a static construct with the two bodies first, a createConstraints
// override, and fields that keep the parameters until the build needs them.
class PhysicsJointFixed : public PhysicsJoint {
public:
    static PhysicsJointFixed* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr);

protected:
    bool createConstraints() override;
    Vec2 _anchr;
};

class PhysicsJointPin : public PhysicsJoint {
public:
    static PhysicsJointPin* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& pivot);
    static PhysicsJointPin* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
    bool _useSpecificAnchr = false;
};

class PhysicsJointLimit : public PhysicsJoint {
public:
    static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                        float min, float max);
    static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);
    Vec2 getAnchr1() const;
    void setAnchr1(const Vec2& anchr);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr);
    float getMin() const;
    void setMin(float min);
    float getMax() const;
    void setMax(float max);

protected:
    bool createConstraints() override;
    // These fields speak for the joint only until it is built, so use the accessors rather than
    // the fields to learn the current values.
    Vec2 _anchr1;
    Vec2 _anchr2;
    float _min = 0.0f;
    float _max = 0.0f;
};

class PhysicsJointDistance : public PhysicsJoint {
public:
    static PhysicsJointDistance* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);
    float getDistance() const;
    void setDistance(float distance);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
    // The marker has to be negative because 0 is already a real distance, with both anchors on one
    // spot.
    float _distance = -1.0f; // below 0: the distance the anchors have when built
};

class PhysicsJointSpring : public PhysicsJoint {
public:
    static PhysicsJointSpring* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                         float stiffness, float damping);
    Vec2 getAnchr1() const;
    void setAnchr1(const Vec2& anchr);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr);
    float getRestLength() const;
    void setRestLength(float restLength);
    float getStiffness() const;
    void setStiffness(float stiffness);
    float getDamping() const;
    void setDamping(float damping);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
    float _stiffness = 0.0f;
    float _damping = 0.0f;
    float _restLength = -1.0f; // below 0: the anchors' distance when built
};

class PhysicsJointGroove : public PhysicsJoint {
public:
    static PhysicsJointGroove* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& grooveA, const Vec2& grooveB,
                                         const Vec2& anchr2);
    Vec2 getGrooveA() const;
    void setGrooveA(const Vec2& groove);
    Vec2 getGrooveB() const;
    void setGrooveB(const Vec2& groove);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr);

protected:
    bool createConstraints() override;
    Vec2 _grooveA;
    Vec2 _grooveB;
    Vec2 _anchr2;
};

class PhysicsJointRotarySpring : public PhysicsJoint {
public:
    static PhysicsJointRotarySpring* construct(PhysicsBody* a, PhysicsBody* b, float stiffness, float damping);
    // Radians, counter-clockwise, as the library keeps it.
    float getRestAngle() const;
    void setRestAngle(float restAngle);
    float getStiffness() const;
    void setStiffness(float stiffness);
    float getDamping() const;
    void setDamping(float damping);

protected:
    bool createConstraints() override;
    float _stiffness = 0.0f;
    float _damping = 0.0f;
    float _restAngle = 0.0f;
    // A separate flag is needed because any number, negative ones included, can be a real angle.
    // The below-0 marker that serves for lengths would not work here.
    bool _restAngleSet = false;
};

class PhysicsJointRotaryLimit : public PhysicsJoint {
public:
    static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b, float min, float max);
    static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b);
    float getMin() const;
    void setMin(float min);
    float getMax() const;
    void setMax(float max);

protected:
    bool createConstraints() override;
    float _min = 0.0f;
    float _max = 0.0f;
};

class PhysicsJointRatchet : public PhysicsJoint {
public:
    static PhysicsJointRatchet* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet);
    float getAngle() const;
    void setAngle(float angle);
    float getPhase() const;
    void setPhase(float phase);
    float getRatchet() const;
    void setRatchet(float ratchet);

protected:
    bool createConstraints() override;
    float _phase = 0.0f;
    float _ratchet = 0.0f;
    float _angle = 0.0f;
};

class PhysicsJointGear : public PhysicsJoint {
public:
    static PhysicsJointGear* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratio);
    float getPhase() const;
    void setPhase(float phase);
    float getRatio() const;
    void setRatio(float ratio);

protected:
    bool createConstraints() override;
    float _phase = 0.0f;
    float _ratio = 0.0f;
};

class PhysicsJointMotor : public PhysicsJoint {
public:
    static PhysicsJointMotor* construct(PhysicsBody* a, PhysicsBody* b, float rate);
    float getRate() const;
    void setRate(float rate);

protected:
    bool createConstraints() override;
    float _rate = 0.0f;
};

} // namespace ge
