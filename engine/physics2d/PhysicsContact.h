/*
 * Carries a touching pair of shapes through its life as one event object and describes the
 * listeners that answer it. PhysicsWorld and PhysicsWorldCallbacks are friends, since the world,
 * the arbiter and the event code have no public setter. A listener takes a pair if its hitTest
 * accepts it: the base class accepts every pair, and the subclasses narrow that by bodies, shapes
 * or group. Begin and pre-solve callbacks return a verdict, while post-solve and separate only
 * observe. The pre-solve and post-solve wrappers borrow the arbiter for a callback and own
 * nothing.
 */
#pragma once
// A touching pair of shapes, dispatched as the custom event
// "PhysicsContactEvent" at each moment of its life, and the listeners that
// hear it, with the verdict they give for begin and pre-solve.
#include <functional>

#include "engine/foundation/Event.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Vec2.h"

struct cpArbiter;

namespace ge {

class PhysicsBody;
class PhysicsShape;
class PhysicsWorld;

// Only the first count entries of points hold contacts, so loops must run to count and not to
// POINT_MAX. A fresh one has count 0.
struct PhysicsContactData {
    static constexpr int POINT_MAX = 4;
    Vec2 points[POINT_MAX];
    int count = 0;
    Vec2 normal;
};

class PhysicsContact : public EventCustom {
public:
    static const char* const EVENT_NAME;

    enum class EventCode {
        NONE = 0,
        BEGIN = 1,
        PRESOLVE = 2,
        POSTSOLVE = 3,
        SEPARATE = 4,
    };

    // Null when a shape is missing. Owned by the world, never reference counted.
    static PhysicsContact* construct(PhysicsShape* a, PhysicsShape* b);
    ~PhysicsContact() override;

    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    EventCode getEventCode() const { return _eventCode; }
    // Starts out null, as does the pre-contact data, so test either pointer before reading through
    // it.
    const PhysicsContactData* getContactData() const { return _contactData; }
    const PhysicsContactData* getPreContactData() const { return _preContactData; }
    void* getData() const { return _data; }
    void setData(void* data) { _data = data; }
    PhysicsWorld* getWorld() const { return _world; }
    // Null until a friend sets it. Chipmunk owns the arbiter and reuses its memory, so don't keep
    // the pointer after the callback.
    cpArbiter* getArbiter() const { return _contactInfo; }
    bool getResult() const { return _result; }
    // The verdict starts as true, so a contact that nobody answers stays accepted.
    void setResult(bool result) { _result = result; }

    void generateContactData();

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldCallbacks;

    // Private, so outside code has to go through construct, which can refuse a missing shape by
    // returning null.
    PhysicsContact(PhysicsShape* a, PhysicsShape* b);

    PhysicsWorld* _world = nullptr;
    PhysicsShape* _shapeA;
    PhysicsShape* _shapeB;
    EventCode _eventCode = EventCode::NONE;
    bool _notificationEnable = true;
    bool _result = true;
    void* _data = nullptr;
    cpArbiter* _contactInfo = nullptr;
    PhysicsContactData* _contactData = nullptr;
    PhysicsContactData* _preContactData = nullptr;
};

// The library's surface values of a pair, for one pre-solve callback.
class PhysicsContactPreSolve {
public:
    explicit PhysicsContactPreSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}
    float getRestitution() const;
    float getFriction() const;
    Vec2 getSurfaceVelocity() const;
    // Chipmunk works these surface values out afresh at each step, so an override has to be
    // repeated in each pre-solve.
    void setRestitution(float restitution);
    void setFriction(float friction);
    void setSurfaceVelocity(const Vec2& velocity);
    // The library skips the pair until it separates.
    void ignore();

private:
    cpArbiter* _contactInfo;
};

// Has getters only: by post-solve the impulses are already applied, and a new value would come too
// late for the step.
class PhysicsContactPostSolve {
public:
    explicit PhysicsContactPostSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}
    float getRestitution() const;
    float getFriction() const;
    Vec2 getSurfaceVelocity() const;

private:
    cpArbiter* _contactInfo;
};

class EventListenerPhysicsContact : public EventListenerCustom {
public:
    EventListenerPhysicsContact() = default;
    static EventListenerPhysicsContact* create();
    bool init();
    bool checkAvailable() override;
    EventListenerPhysicsContact* clone() override;
    // The filter that subclasses override; the base lets every pair through.
    virtual bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) { return true; }

    // Any of these four may be left empty. Calling an empty std::function throws, so each needs a
    // test before its call.
    std::function<bool(PhysicsContact&)> onContactBegin;
    std::function<bool(PhysicsContact&, PhysicsContactPreSolve&)> onContactPreSolve;
    std::function<void(PhysicsContact&, const PhysicsContactPostSolve&)> onContactPostSolve;
    std::function<void(PhysicsContact&)> onContactSeparate;

protected:
    void onEvent(EventCustom* event);
    void copyCallbacksTo(EventListenerPhysicsContact* other) const;
};

// Only the filter differs from the base class; the four callbacks are inherited.
class EventListenerPhysicsContactWithBodies : public EventListenerPhysicsContact {
public:
    static EventListenerPhysicsContactWithBodies* create(PhysicsBody* bodyA, PhysicsBody* bodyB);
    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    // The return type narrows with the class, so a caller holding this type needs no cast on the
    // copy.
    EventListenerPhysicsContactWithBodies* clone() override;

protected:
    PhysicsBody* _a = nullptr;
    PhysicsBody* _b = nullptr;
};

class EventListenerPhysicsContactWithShapes : public EventListenerPhysicsContact {
public:
    static EventListenerPhysicsContactWithShapes* create(PhysicsShape* shapeA, PhysicsShape* shapeB);
    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    EventListenerPhysicsContactWithShapes* clone() override;

protected:
    PhysicsShape* _a = nullptr;
    PhysicsShape* _b = nullptr;
};

class EventListenerPhysicsContactWithGroup : public EventListenerPhysicsContact {
public:
    static EventListenerPhysicsContactWithGroup* create(int group);
    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    EventListenerPhysicsContactWithGroup* clone() override;

protected:
    int _group = 0;
};

} // namespace ge
