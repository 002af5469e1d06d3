#pragma once
// The 2D rigid-body world of a physics scene. It holds the scene's bodies and
// joints, defers changes while the library is busy, steps the library space
// at a variable or fixed rate, keeps node and body transforms in step, turns
// the library's collision callbacks into contact events and answers queries.
#include <functional>
#include <list>
#include <vector>

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"
#include "engine/physics2d/PhysicsBody.h"

struct cpSpace;
struct cpArbiter;

namespace ge {

class DrawNode;
class EventDispatcher;
class Node;
class PhysicsContact;
class PhysicsJoint;
class PhysicsShape;
class PhysicsWorld;
class Scene;

struct PhysicsRayCastInfo {
    PhysicsShape* shape = nullptr;
    Vec2 start;
    Vec2 end;
    Vec2 contact;
    Vec2 normal;
    float fraction = 0.0f;
    void* data = nullptr;
};

using PhysicsRayCastCallbackFunc = std::function<bool(PhysicsWorld&, const PhysicsRayCastInfo&, void*)>;
using PhysicsQueryRectCallbackFunc = std::function<bool(PhysicsWorld&, PhysicsShape&, void*)>;
using PhysicsQueryPointCallbackFunc = PhysicsQueryRectCallbackFunc;

class PhysicsWorld {
public:
    static const int DEBUGDRAW_NONE;
    static const int DEBUGDRAW_SHAPE;
    static const int DEBUGDRAW_JOINT;
    static const int DEBUGDRAW_CONTACT;
    static const int DEBUGDRAW_ALL;

    // Null when the library space cannot be made.
    static PhysicsWorld* construct(Scene& scene);
    virtual ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    virtual void addJoint(PhysicsJoint* joint);
    virtual void removeJoint(PhysicsJoint* joint, bool destroy = true);
    virtual void removeAllJoints(bool destroy = true);
    virtual void removeBody(PhysicsBody* body);
    virtual void removeBody(int tag);
    virtual void removeAllBodies();
    // Adding always waits for the next update.
    virtual void addBody(PhysicsBody* body);
    const Vector<PhysicsBody*>& getAllBodies() const { return _bodies; }
    PhysicsBody* getBody(int tag) const;
    const std::list<PhysicsJoint*>& getJoints() const { return _joints; }

    void rayCast(const PhysicsRayCastCallbackFunc& func, const Vec2& point1, const Vec2& point2, void* data);
    void queryRect(const PhysicsQueryRectCallbackFunc& func, const Rect& rect, void* data);
    void queryPoint(const PhysicsQueryPointCallbackFunc& func, const Vec2& point, void* data);
    Vector<PhysicsShape*> getShapes(const Vec2& point) const;
    PhysicsShape* getShape(const Vec2& point) const;

    Scene& getScene() const { return *_scene; }
    void setGravity(const Vec2& gravity);
    const Vec2& getGravity() const { return _gravity; }
    void setSpeed(float speed);
    float getSpeed() const { return _speed; }
    void setUpdateRate(int rate);
    int getUpdateRate() const { return _updateRate; }
    void setFixedUpdateRate(int rate);
    int getFixedUpdateRate() const { return _fixedUpdateRate; }
    void setSubsteps(int steps);
    int getSubsteps() const { return _substeps; }
    void setDebugDrawMask(int mask);
    int getDebugDrawMask() const { return _debugDrawMask; }
    void setAutoStep(bool autoStep) { _autoStep = autoStep; }
    bool isAutoStep() const { return _autoStep; }
    // A step of exactly delta, only while automatic stepping is off.
    void step(float delta);

    virtual void update(float delta, bool userCall = false);
    // Redraws the debug view; update() runs it after each step while the mask is set.
    virtual void debugDraw();

    // The library space is inside a step or a query: changes must wait.
    bool isLocked() const;
    // Runs f once the space is unlocked (at once when it is not locked).
    void runWhenUnlocked(std::function<void()> f);
    // The world of a space that is locked now, else null. A body or shape
    // that has left its world may still sit in its space until the next update.
    static PhysicsWorld* lockedWorldOf(cpSpace* space);
    cpSpace* getCPSpace() const { return _cpSpace; }
    DrawNode* getDebugDrawNode() const { return _debugDraw; }

protected:
    explicit PhysicsWorld(Scene& scene);
    bool init();

    virtual void addShape(PhysicsShape* shape);
    virtual void removeShape(PhysicsShape* shape);

    virtual bool collisionBeginCallback(PhysicsContact& contact);
    virtual bool collisionPreSolveCallback(PhysicsContact& contact);
    virtual void collisionPostSolveCallback(PhysicsContact& contact);
    virtual void collisionSeparateCallback(PhysicsContact& contact);

    virtual void doAddBody(PhysicsBody* body);
    virtual void doRemoveBody(PhysicsBody* body);
    virtual void doRemoveJoint(PhysicsJoint* joint);
    virtual void addBodyOrDelay(PhysicsBody* body);
    virtual void removeBodyOrDelay(PhysicsBody* body);
    virtual void updateBodies();
    virtual void updateJoints();

private:
    friend class PhysicsBody;
    friend class PhysicsJoint;
    friend struct PhysicsWorldCallbacks;

    // Takes the joint out of every list and the space without deleting it.
    void forgetJoint(PhysicsJoint* joint);
    void unlinkJoint(PhysicsJoint* joint);
    // Whether the joint's bodies let it be built in this world (logged when not).
    bool admitJointBodies(PhysicsJoint* joint) const;
    void dispatch(PhysicsContact& contact, int eventCode);
    void adviseOnUnheardContact();
    void syncBeforeStep(Node* node, const Mat4& parentToWorld, float scaleX, float scaleY, float rotation);
    void syncAfterStep(Node* node, const Mat4& parentToWorld, float parentRotation);
    void stepSpace(float dt);
    // Takes the constraints the library cannot solve out of the space for the
    // step, and brings back those it can again.
    void benchUnsolvableJoints();
    void runDeferred();

    // The library tells the listeners of a separation from inside its
    // removal of a shape, and runs what they queued before that removal is
    // complete. While the world (or a body) edits the space, queued changes
    // wait for the outermost edit to end.
    class SpaceEdit {
    public:
        explicit SpaceEdit(PhysicsWorld* world);
        ~SpaceEdit();
        SpaceEdit(const SpaceEdit&) = delete;
        SpaceEdit& operator=(const SpaceEdit&) = delete;

    private:
        PhysicsWorld* _world; // not reference counted; outlives the scope
    };

    Vec2 _gravity = Vec2(0.0f, -98.0f);
    float _speed = 1.0f;
    int _updateRate = 1;
    int _updateRateCount = 0;
    float _updateTime = 0.0f;
    int _substeps = 1;
    int _fixedUpdateRate = 0;
    cpSpace* _cpSpace = nullptr;
    Vector<PhysicsBody*> _bodies;
    std::list<PhysicsJoint*> _joints;
    Scene* _scene;
    bool _autoStep = true;
    DrawNode* _debugDraw = nullptr;
    int _debugDrawMask = 0;
    EventDispatcher* _eventDispatcher = nullptr;
    Vector<PhysicsBody*> _delayAddBodies;
    Vector<PhysicsBody*> _delayRemoveBodies;
    std::vector<PhysicsJoint*> _delayAddJoints;
    std::vector<PhysicsJoint*> _delayRemoveJoints;
    std::vector<std::function<void()>> _deferred;
    int _edits = 0;
    bool _draining = false;
    bool _destroying = false;
    bool _contactAdviceGiven = false;
};

} // namespace ge
