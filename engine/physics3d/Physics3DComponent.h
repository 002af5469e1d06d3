#pragma once
// Ties a node to a 3D physics object: the object joins the scene's 3D world
// while the node is in the running scene, and node and body transforms are
// copied around every world step (node to body before, body to node after).
#include <string>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/scene/Component.h"

namespace ge {

class Physics3DObject;
class Physics3DWorld;

class Physics3DComponent : public Component {
public:
    enum SyncFlag : unsigned int {
        NONE = 0,
        NODE_TO_PHYSICS = 1,
        PHYSICS_TO_NODE = 2,
        BOTH = 3
    };

    static Physics3DComponent* create();
    // The rotation (0, 0, 0, 0) gives the identity offset.
    static Physics3DComponent* create(Physics3DObject* physicsObj, const Vec3& translateInPhysics = Vec3::ZERO,
                                      const Quaternion& rotInPhsyics = Quaternion::zero());
    static const std::string& getPhysics3DComponentName();

    bool init() override;
    void setPhysics3DObject(Physics3DObject* physicsObj);
    Physics3DObject* getPhysics3DObject() const { return _physics3DObj; }
    // node world = body world x offset
    void setOffsetTransform(const Vec3& translateInPhysics, const Quaternion& rotInPhsyics);
    void setSyncFlag(SyncFlag syncFlag) { _syncFlag = syncFlag; }
    SyncFlag getSyncFlag() const { return _syncFlag; }

    void syncNodeToPhysics();
    void syncPhysicsToNode();
    void syncBeforeStep();
    void syncAfterStep();

    // Joins the world and takes the component's place in its list: just
    // before the component of its nearest listed ancestor, else first.
    void addToPhysicsWorld(Physics3DWorld* world);
    // Enabled, the object is in the scene's world while the node runs; disabled,
    // it is out of every world.
    void setEnabled(bool enabled) override;
    void onEnter() override;
    // Leaves the world; the enabled state is kept, so re-entering rejoins.
    void onExit() override;
    void onRemove() override;

protected:
    Physics3DComponent() = default;
    ~Physics3DComponent() override;

private:
    friend class Physics3DWorld;

    void leaveList();
    void leaveWorld();
    Physics3DWorld* sceneWorld() const;
    // Entered a scene made without a 3D physics world: said once.
    void sayNoWorld() const;

    Mat4 _transformInPhysics;
    Mat4 _invTransformInPhysics;
    Physics3DObject* _physics3DObj = nullptr; // retained
    SyncFlag _syncFlag = BOTH;
    Physics3DWorld* _listedIn = nullptr; // the world whose list holds this component
};

} // namespace ge
