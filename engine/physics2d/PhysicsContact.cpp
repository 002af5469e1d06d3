/*
 * Carries a touching pair of shapes to script or game callbacks as a custom event, and lets a
 * pre-solve callback alter how the pair is solved. Listeners subscribe under one shared event
 * name; onEvent reads the contact's phase, asks hitTest whether the pair concerns this listener,
 * and only then calls the matching callback. Begin and pre-solve also refresh the contact points
 * first and store the callback's answer as the contact's result. The pre-solve and post-solve
 * records are thin views over the library's arbiter. The body, shape and group listeners differ in
 * their hitTest and share the rest.
 */
#include "engine/physics2d/PhysicsContact.h"

#include <new>

#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsShape.h"

namespace ge {

using physics::toCP;
using physics::toVec2;

const char* const PhysicsContact::EVENT_NAME = "PhysicsContactEvent";

PhysicsContact::PhysicsContact(PhysicsShape* a, PhysicsShape* b) : EventCustom(EVENT_NAME), _shapeA(a), _shapeB(b) {}

// The contact owns both records. They must never be the same object, which generateContactData
// ensures by moving the pointer before allocating a new one.
PhysicsContact::~PhysicsContact()
{
    delete _contactData;
    delete _preContactData;
}

// Gives null when either shape is missing or the allocation fails, so callers must check the
// result.
PhysicsContact* PhysicsContact::construct(PhysicsShape* a, PhysicsShape* b)
{
    if (!a || !b)
        return nullptr;
    return new (std::nothrow) PhysicsContact(a, b);
}

// Takes a snapshot of the arbiter's points and normal, keeping the one before it. The shift
// happens per call, not per step: a begin call followed by a pre-solve call leaves the begin
// points as the previous data. Without an arbiter both records stay as they were.
void PhysicsContact::generateContactData()
{
    if (!_contactInfo)
        return;
    // The oldest record goes first, since the next line overwrites the only pointer to it.
    delete _preContactData;
    _preContactData = _contactData;
    _contactData = new PhysicsContactData();
    const int count = cpArbiterGetCount(_contactInfo);
    _contactData->count = count;
    // The second bound keeps the writes inside the fixed array whatever count the library reports.
    for (int i = 0; i < count && i < PhysicsContactData::POINT_MAX; ++i)
        _contactData->points[i] = toVec2(cpArbiterGetPointA(_contactInfo, i));
    // With no points there is no meaningful normal, so it is set to zero.
    _contactData->normal = count > 0 ? toVec2(cpArbiterGetNormal(_contactInfo)) : Vec2::ZERO;
}

// --- surface values

// A record without a pair (one a script kept past its callback) reads zeros
// and changes nothing.

float PhysicsContactPreSolve::getRestitution() const
{
    return _contactInfo ? static_cast<float>(cpArbiterGetRestitution(_contactInfo)) : 0.0f;
}

float PhysicsContactPreSolve::getFriction() const
{
    return _contactInfo ? static_cast<float>(cpArbiterGetFriction(_contactInfo)) : 0.0f;
}

Vec2 PhysicsContactPreSolve::getSurfaceVelocity() const
{
    return _contactInfo ? toVec2(cpArbiterGetSurfaceVelocity(_contactInfo)) : Vec2::ZERO;
}

// Overrides the value the library mixed from the two shapes. It holds for the current step only,
// as the library computes it afresh when the pair is next collided.
void PhysicsContactPreSolve::setRestitution(float restitution)
{
    if (_contactInfo)
        cpArbiterSetRestitution(_contactInfo, restitution);
}

void PhysicsContactPreSolve::setFriction(float friction)
{
    if (_contactInfo)
        cpArbiterSetFriction(_contactInfo, friction);
}

void PhysicsContactPreSolve::setSurfaceVelocity(const Vec2& velocity)
{
    if (_contactInfo)
        cpArbiterSetSurfaceVelocity(_contactInfo, toCP(velocity));
}

// Lasts until the two shapes separate, unlike a rejection from the pre-solve callback, which
// covers a single step.
void PhysicsContactPreSolve::ignore()
{
    if (_contactInfo)
        cpArbiterIgnore(_contactInfo);
}

float PhysicsContactPostSolve::getRestitution() const
{
    return _contactInfo ? static_cast<float>(cpArbiterGetRestitution(_contactInfo)) : 0.0f;
}

float PhysicsContactPostSolve::getFriction() const
{
    return _contactInfo ? static_cast<float>(cpArbiterGetFriction(_contactInfo)) : 0.0f;
}

Vec2 PhysicsContactPostSolve::getSurfaceVelocity() const
{
    return _contactInfo ? toVec2(cpArbiterGetSurfaceVelocity(_contactInfo)) : Vec2::ZERO;
}

// --- listeners

namespace {

// Shared two-stage construction: the listener's own init() must succeed before the caller's
// functor fills in its filter. A failed init deletes the listener and gives null; deleting a null
// pointer from a failed allocation is harmless.
template <class T, class Init>
T* createListener(Init&& init)
{
    T* listener = new (std::nothrow) T();
    if (listener && listener->init()) {
        init(listener);
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

} // namespace

EventListenerPhysicsContact* EventListenerPhysicsContact::create()
{
    return createListener<EventListenerPhysicsContact>([](EventListenerPhysicsContact*) {});
}

// The callback captures this, so it is bound to one listener object. That is why the clone methods
// build a new listener through create instead of copying this one.
bool EventListenerPhysicsContact::init()
{
    return EventListenerCustom::init(PhysicsContact::EVENT_NAME, [this](EventCustom* event) { onEvent(event); });
}

// One callback out of the four is enough for the listener to be usable.
bool EventListenerPhysicsContact::checkAvailable()
{
    return onContactBegin || onContactPreSolve || onContactPostSolve || onContactSeparate;
}

void EventListenerPhysicsContact::copyCallbacksTo(EventListenerPhysicsContact* other) const
{
    // Lets the clone methods pass on a failed create and return null.
    if (!other)
        return;
    other->onContactBegin = onContactBegin;
    other->onContactPreSolve = onContactPreSolve;
    other->onContactPostSolve = onContactPostSolve;
    other->onContactSeparate = onContactSeparate;
}

EventListenerPhysicsContact* EventListenerPhysicsContact::clone()
{
    EventListenerPhysicsContact* copy = create();
    copyCallbacksTo(copy);
    return copy;
}

void EventListenerPhysicsContact::onEvent(EventCustom* event)
{
    // The event name alone does not prove the type: another custom event sent under the same name
    // is dropped here.
    auto* contact = dynamic_cast<PhysicsContact*>(event);
    if (!contact)
        return;
    // Only a listener that hears the pair gives a verdict: one without the
    // callback, or whose filter misses, leaves another listener's rejection.
    PhysicsShape* a = contact->getShapeA();
    PhysicsShape* b = contact->getShapeB();
    switch (contact->getEventCode()) {
    case PhysicsContact::EventCode::BEGIN:
        if (onContactBegin && hitTest(a, b)) {
            // The points must be filled in before the callback, which receives the contact and may
            // read them.
            contact->generateContactData();
            contact->setResult(onContactBegin(*contact));
        }
        break;
    case PhysicsContact::EventCode::PRESOLVE:
        if (onContactPreSolve && hitTest(a, b)) {
            PhysicsContactPreSolve preSolve(contact->getArbiter());
            contact->generateContactData();
            contact->setResult(onContactPreSolve(*contact, preSolve));
        }
        break;
    // Post-solve and separate neither refresh the contact data nor set a result, so callbacks here
    // see whatever data the contact last held.
    case PhysicsContact::EventCode::POSTSOLVE:
        if (onContactPostSolve && hitTest(a, b))
            onContactPostSolve(*contact, PhysicsContactPostSolve(contact->getArbiter()));
        break;
    case PhysicsContact::EventCode::SEPARATE:
        if (onContactSeparate && hitTest(a, b))
            onContactSeparate(*contact);
        break;
    default: break;
    }
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::create(PhysicsBody* bodyA,
                                                                                     PhysicsBody* bodyB)
{
    // Capturing by reference is fine because createListener runs the functor before this call
    // returns.
    return createListener<EventListenerPhysicsContactWithBodies>([&](EventListenerPhysicsContactWithBodies* l) {
        l->_a = bodyA;
        l->_b = bodyB;
    });
}

bool EventListenerPhysicsContactWithBodies::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    // Scripts may call it with nil: a missing shape touches nothing.
    if (!shapeA || !shapeB)
        return false;
    PhysicsBody* a = shapeA->getBody();
    PhysicsBody* b = shapeB->getBody();
    // The library may report the pair in either order, so both are tried: a listener made for (P,
    // Q) also hears (Q, P), but not (P, R).
    return (a == _a && b == _b) || (a == _b && b == _a);
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::clone()
{
    EventListenerPhysicsContactWithBodies* copy = create(_a, _b);
    copyCallbacksTo(copy);
    return copy;
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::create(PhysicsShape* shapeA,
                                                                                     PhysicsShape* shapeB)
{
    return createListener<EventListenerPhysicsContactWithShapes>([&](EventListenerPhysicsContactWithShapes* l) {
        l->_a = shapeA;
        l->_b = shapeB;
    });
}

// Compares addresses without reading through them, so null arguments need no guard. Either order
// matches.
bool EventListenerPhysicsContactWithShapes::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    return (shapeA == _a && shapeB == _b) || (shapeA == _b && shapeB == _a);
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::clone()
{
    EventListenerPhysicsContactWithShapes* copy = create(_a, _b);
    copyCallbacksTo(copy);
    return copy;
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::create(int group)
{
    return createListener<EventListenerPhysicsContactWithGroup>(
        [&](EventListenerPhysicsContactWithGroup* l) { l->_group = group; });
}

// One member of the group is enough, unlike the pair filters. For group 3, shapes in groups 3 and
// 0 match, while 0 and 5 do not.
bool EventListenerPhysicsContactWithGroup::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    return (shapeA && shapeA->getGroup() == _group) || (shapeB && shapeB->getGroup() == _group);
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::clone()
{
    EventListenerPhysicsContactWithGroup* copy = create(_group);
    copyCallbacksTo(copy);
    return copy;
}

} // namespace ge
