/*
 * Builds a 3D sprite whose movement is tied to a rigid body through a physics component. Creation
 * loads the model, makes the body and attaches the component; the other methods forward to that
 * component.
 */
#include "engine/physics-navigation/PhysicsSprite3D.h"

#include <new>

#include "engine/physics-navigation/Physics3DObject.h"

namespace ge {

PhysicsSprite3D* PhysicsSprite3D::create(const std::string& modelPath, Physics3DRigidBodyInfo* rigidInfo,
                                         const Vec3& translateInPhysics, const Quaternion& rotInPhsyics)
{
    auto* sprite = new (std::nothrow) PhysicsSprite3D();
    if (!sprite)
        return nullptr;
    // Loading comes first, so a bad model path leaves no physics objects behind. The sprite is not
    // autoreleased yet, so it is deleted directly.
    if (!sprite->initWithFile(modelPath)) {
        delete sprite;
        return nullptr;
    }
    Physics3DRigidBody* body = Physics3DRigidBody::create(rigidInfo);
    sprite->_physicsComponent = Physics3DComponent::create(body, translateInPhysics, rotInPhsyics);
    sprite->addComponent(sprite->_physicsComponent);
    // The box's size as it is, without the setter's recalculations.
    sprite->_contentSize = sprite->getBoundingBox().size;
    // The caller must retain the sprite or add it to a parent to keep it.
    sprite->autorelease();
    return sprite;
}

Physics3DObject* PhysicsSprite3D::getPhysicsObj() const
{
    // Null without a component, in which case the methods below do nothing.
    return _physicsComponent ? _physicsComponent->getPhysics3DObject() : nullptr;
}

void PhysicsSprite3D::setSyncFlag(Physics3DComponent::SyncFlag syncFlag)
{
    if (_physicsComponent)
        _physicsComponent->setSyncFlag(syncFlag);
}

void PhysicsSprite3D::syncNodeToPhysics()
{
    if (_physicsComponent)
        _physicsComponent->syncNodeToPhysics();
}

void PhysicsSprite3D::syncPhysicsToNode()
{
    if (_physicsComponent)
        _physicsComponent->syncPhysicsToNode();
}

} // namespace ge
