/*
 * Builds a model node, hangs a rigid body on it through a component, and forwards sync calls to
 * that component. The component is looked up by name on each call, so once it is gone
 * getPhysicsObj returns null and the setter and sync calls do nothing.
 */
#include "engine/physics3d/PhysicsSprite3D.h"

#include <new>

#include "engine/physics3d/Physics3DObject.h"

namespace ge {

PhysicsSprite3D* PhysicsSprite3D::create(const std::string& modelPath, Physics3DRigidBodyInfo* rigidInfo,
                                         const Vec3& translateInPhysics, const Quaternion& rotInPhsyics)
{
    auto* sprite = new (std::nothrow) PhysicsSprite3D();
    if (!sprite)
        return nullptr;
    // The sprite is not yet in the autorelease pool, so a failed load is undone with a plain
    // delete.
    if (!sprite->initWithFile(modelPath)) {
        delete sprite;
        return nullptr;
    }
    Physics3DRigidBody* body = Physics3DRigidBody::create(rigidInfo);
    sprite->addComponent(Physics3DComponent::create(body, translateInPhysics, rotInPhsyics));
    // The box's size as it is, without the setter's recalculations.
    sprite->_contentSize = sprite->getBoundingBox().size;
    sprite->autorelease();
    return sprite;
}

Physics3DComponent* PhysicsSprite3D::physicsComponent() const
{
    // The const_cast lets the const getter use this lookup too. The dynamic_cast yields null if
    // something of another type sits under that name.
    auto* self = const_cast<PhysicsSprite3D*>(this);
    return dynamic_cast<Physics3DComponent*>(self->getComponent(Physics3DComponent::getPhysics3DComponentName()));
}

Physics3DObject* PhysicsSprite3D::getPhysicsObj() const
{
    Physics3DComponent* component = physicsComponent();
    return component ? component->getPhysics3DObject() : nullptr;
}

void PhysicsSprite3D::setSyncFlag(Physics3DComponent::SyncFlag syncFlag)
{
    if (Physics3DComponent* component = physicsComponent())
        component->setSyncFlag(syncFlag);
}

void PhysicsSprite3D::syncNodeToPhysics()
{
    if (Physics3DComponent* component = physicsComponent())
        component->syncNodeToPhysics();
}

void PhysicsSprite3D::syncPhysicsToNode()
{
    if (Physics3DComponent* component = physicsComponent())
        component->syncPhysicsToNode();
}

} // namespace ge
