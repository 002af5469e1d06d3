/*
 * Moves transforms between a scene node and a 3D physics object, and puts that object into the
 * scene's 3D world or takes it out. Entering, exiting, enabling and removing lead to
 * addToPhysicsWorld() or leaveWorld(), which change two separate memberships: the object in the
 * world, and this component in the world's _physicsComponents list. That list holds plain
 * pointers, so a component must leave it before it dies. syncBeforeStep() and syncAfterStep() test
 * the sync flags, then copy node to body or body to node through the offset matrix or its cached
 * inverse.
 */
#include "engine/physics3d/Physics3DComponent.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/Log.h"
#include "engine/physics3d/Physics3DHelper.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/physics3d/PhysicsSprite3D.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace ge {

namespace {

// Normalises the three axis columns; translation and bottom row stay.
void removeScale(Mat4& m)
{
    for (int column = 0; column < 3; ++column) {
        // Each axis takes four floats, so column 1 starts at m[4]. An axis of (0, 3, 4) has length
        // 5 and becomes (0, 0.6, 0.8).
        float* c = m.m + 4 * column;
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // An axis scaled to zero stays zero; dividing by its length would fill the matrix with
        // NaN.
        if (length > 0.0f) {
            c[0] /= length;
            c[1] /= length;
            c[2] /= length;
        }
    }
}

bool syncable(const Physics3DObject* object)
{
    return object && (object->getObjType() == Physics3DObject::ObjType::RIGID_BODY ||
                      object->getObjType() == Physics3DObject::ObjType::GHOST_OBJECT);
}

} // namespace

const std::string& Physics3DComponent::getPhysics3DComponentName()
{
    static const std::string name = "___Physics3DComponent___";
    return name;
}

Physics3DComponent* Physics3DComponent::create()
{
    auto* component = new (std::nothrow) Physics3DComponent();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

Physics3DComponent* Physics3DComponent::create(Physics3DObject* physicsObj, const Vec3& translateInPhysics,
                                               const Quaternion& rotInPhsyics)
{
    Physics3DComponent* component = create();
    if (component) {
        component->setPhysics3DObject(physicsObj);
        component->setOffsetTransform(translateInPhysics, rotInPhsyics);
    }
    return component;
}

bool Physics3DComponent::init()
{
    setName(getPhysics3DComponentName());
    return Component::init();
}

Physics3DComponent::~Physics3DComponent()
{
    // This must come before the release, because leaveWorld() still uses the object.
    leaveWorld();
    if (_physics3DObj)
        _physics3DObj->release();
}

void Physics3DComponent::setPhysics3DObject(Physics3DObject* physicsObj)
{
    // Retaining first keeps the object alive when the same one is set again and this component
    // holds its last reference.
    if (physicsObj)
        physicsObj->retain();
    if (_physics3DObj)
        _physics3DObj->release();
    _physics3DObj = physicsObj;
}

void Physics3DComponent::setOffsetTransform(const Vec3& translateInPhysics, const Quaternion& rotInPhsyics)
{
    Mat4::createRotation(rotInPhsyics, &_transformInPhysics);
    _transformInPhysics.m[12] = translateInPhysics.x;
    _transformInPhysics.m[13] = translateInPhysics.y;
    _transformInPhysics.m[14] = translateInPhysics.z;
    // The inverse is kept because syncNodeToPhysics() needs it on every call; the two matrices
    // must change together.
    _invTransformInPhysics = _transformInPhysics.getInversed();
}

void Physics3DComponent::syncNodeToPhysics()
{
    if (!syncable(_physics3DObj) || !_owner)
        return;
    Mat4 m = _owner->getNodeToWorldTransform();
    removeScale(m);
    // With node = body x offset, the body is node x inverse offset. For an offset of (0, 1, 0), an
    // unrotated node at (0, 5, 0) puts its body at (0, 4, 0).
    m.multiply(_invTransformInPhysics);
    // A node moved to an undefined place keeps its body where it was.
    if (!isFinite(m))
        return;
    const btTransform transform = toBulletTransform(m);
    if (_physics3DObj->getObjType() == Physics3DObject::ObjType::RIGID_BODY) {
        btRigidBody* body = static_cast<Physics3DRigidBody*>(_physics3DObj)->getRigidBody();
        btMotionState* motionState = body->getMotionState();
        motionState->setWorldTransform(transform);
        // Re-attaching makes the body read its transform from the motion state.
        body->setMotionState(motionState);
    } else if (btCollisionObject* object = _physics3DObj->getCollisionObject()) {
        object->setWorldTransform(transform);
    }
}

void Physics3DComponent::syncPhysicsToNode()
{
    if (!syncable(_physics3DObj) || !_owner)
        return;
    Node* parent = _owner->getParent();
    const Mat4 parentToWorld = parent ? parent->getNodeToWorldTransform() : Mat4::IDENTITY;
    // World to parent space: with an unrotated, unscaled parent at (10, 0, 0) and the body at (12,
    // 0, 0), this gives (2, 0, 0), and an offset of (0, 1, 0) then makes it (2, 1, 0).
    Mat4 m = parentToWorld.getInversed() * _physics3DObj->getWorldTransform();
    removeScale(m);
    m.multiply(_transformInPhysics);
    Vec3 scale, translation;
    Quaternion rotation;
    // The scale is split off but not written back, so the node keeps its own.
    m.decompose(&scale, &rotation, &translation);
    _owner->setPosition3D(translation);
    rotation.normalize();
    _owner->setRotationQuat(rotation);
}

void Physics3DComponent::syncBeforeStep()
{
    if ((_syncFlag & NODE_TO_PHYSICS) && _physics3DObj && _owner)
        syncNodeToPhysics();
}

void Physics3DComponent::syncAfterStep()
{
    if ((_syncFlag & PHYSICS_TO_NODE) && _physics3DObj && _owner)
        syncPhysicsToNode();
}

void Physics3DComponent::addToPhysicsWorld(Physics3DWorld* world)
{
    if (!_physics3DObj || !world)
        return;
    // An object belongs to one world at a time, so it leaves the old one before its world pointer
    // is changed.
    if (_physics3DObj->getPhysicsWorld() && _physics3DObj->getPhysicsWorld() != world)
        _physics3DObj->getPhysicsWorld()->removePhysics3DObject(_physics3DObj);
    _physics3DObj->setPhysicsWorld(world);
    world->addPhysics3DObject(_physics3DObj);
    // A component already listed here keeps its place.
    if (_listedIn == world)
        return;
    leaveList();
    // Parents are synced after their children: each component goes just
    // before the one of its nearest listed ancestor.
    std::vector<Physics3DComponent*>& list = world->_physicsComponents;
    // Without a listed ancestor the component goes first. If the list is [B, A] and A is B's
    // parent, a child C of B gives [C, B, A].
    auto place = list.begin();
    for (Node* ancestor = _owner ? _owner->getParent() : nullptr; ancestor; ancestor = ancestor->getParent()) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [ancestor](Physics3DComponent* c) { return c->getOwner() == ancestor; });
        if (found != list.end()) {
            place = found;
            break;
        }
    }
    list.insert(place, this);
    _listedIn = world;
}

// Clearing _listedIn makes a repeated call do nothing, so onExit(), onRemove() and the destructor
// can each call leaveWorld().
void Physics3DComponent::leaveList()
{
    if (!_listedIn)
        return;
    std::vector<Physics3DComponent*>& list = _listedIn->_physicsComponents;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
    _listedIn = nullptr;
}

void Physics3DComponent::leaveWorld()
{
    leaveList();
    if (_physics3DObj && _physics3DObj->getPhysicsWorld())
        _physics3DObj->getPhysicsWorld()->removePhysics3DObject(_physics3DObj);
}

Physics3DWorld* Physics3DComponent::sceneWorld() const
{
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    return scene ? scene->getPhysics3DWorld() : nullptr;
}

void Physics3DComponent::setEnabled(bool enabled)
{
    // Read before the base call, which may change _enabled. Enabling joins at once only if the
    // owner is running; otherwise onEnter() does it later.
    const bool wasEnabled = _enabled;
    Component::setEnabled(enabled);
    if (!_physics3DObj || wasEnabled == enabled)
        return;
    if (!enabled)
        leaveWorld();
    else if (_owner && _owner->isRunning())
        addToPhysicsWorld(sceneWorld());
}

void Physics3DComponent::onEnter()
{
    Component::onEnter();
    // An object that is already in a world stays there, and a disabled component waits for
    // setEnabled(true).
    if (!_enabled || !_physics3DObj || _physics3DObj->getPhysicsWorld())
        return;
    if (Physics3DWorld* world = sceneWorld())
        addToPhysicsWorld(world);
    else if (_owner && _owner->getScene())
        sayNoWorld();
}

void Physics3DComponent::sayNoWorld() const
{
    // Named as a script made it: the sprite, or the node the component is on.
    const bool sprite = dynamic_cast<const PhysicsSprite3D*>(_owner) != nullptr;
    // The owner is not tested here: onEnter() has done so before calling.
    const std::string& name = _owner->getName();
    // The quoted name is a temporary string that lives until the end of this statement, so its
    // c_str() is valid during the call but must not be stored.
    logOnce("%s %s: its scene has no 3D physics world, so its body never moves (make the scene with "
            "ge.Scene:createWithPhysics())",
            sprite ? "PhysicsSprite3D" : "Physics3DComponent on node",
            name.empty() ? "(no name)" : ("'" + name + "'").c_str());
}

void Physics3DComponent::onExit()
{
    Component::onExit();
    leaveWorld();
}

void Physics3DComponent::onRemove()
{
    Component::onRemove();
    leaveWorld();
}

} // namespace ge
