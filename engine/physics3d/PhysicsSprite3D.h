#pragma once
// A 3D model node made together with a rigid body and the component that
// keeps them in step.
#include <string>

#include "engine/3d/Sprite3D.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/physics3d/Physics3DComponent.h"

namespace ge {

class Physics3DObject;
struct Physics3DRigidBodyInfo;

class PhysicsSprite3D : public Sprite3D {
public:
    // Null when the model cannot be loaded (no body is made then).
    static PhysicsSprite3D* create(const std::string& modelPath, Physics3DRigidBodyInfo* rigidInfo,
                                   const Vec3& translateInPhysics = Vec3::ZERO,
                                   const Quaternion& rotInPhsyics = Quaternion::zero());

    Physics3DObject* getPhysicsObj() const;
    void setSyncFlag(Physics3DComponent::SyncFlag syncFlag);
    void syncNodeToPhysics();
    void syncPhysicsToNode();

    PhysicsSprite3D() = default;
    ~PhysicsSprite3D() override = default;

private:
    // Looked up on each call: scripts can remove or replace the node's components.
    Physics3DComponent* physicsComponent() const;
};

} // namespace ge
