#pragma once

#include <string>
#include <vector>

#include "engine/foundation/Retained.h"
#include "engine/scene/Node.h"

namespace ge {

class BaseLight;
class Camera;
class EventCustom;
class EventDispatcher;
class EventListenerCustom;
class NavMesh;
class Physics3DWorld;
class PhysicsWorld;
class Renderer;

// The root of a node tree that the director runs. It renders its tree once
// per visible camera, in camera order; the default camera is created with
// the scene and joins the camera list when the scene starts running.
class Scene : public Node {
public:
    // Content size = the director's window size.
    static Scene* create();
    static Scene* createWithSize(const Size& size);
    // A scene with a 2D and a 3D physics world; null when either cannot be made.
    static Scene* createWithPhysics();

    bool init() override;
    bool initWithSize(const Size& size);
    bool initWithPhysics();
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld; }
    Physics3DWorld* getPhysics3DWorld() const { return _physics3DWorld; }
    // The camera whose view the 3D physics debug drawing uses; without one,
    // the last default camera rendered.
    void setPhysics3DDebugCamera(Camera* camera);
    std::string getDescription() const override;

    Camera* getDefaultCamera() const { return _defaultCamera; }
    // Sorted by render order (stable) when the order was marked changed.
    const std::vector<Camera*>& getCameras();
    void setCameraOrderDirty() { _cameraOrderDirty = true; }
    void onProjectionChanged(EventCustom* event);
    // The lights that have entered this scene, in order of entry (not retained).
    const std::vector<BaseLight*>& getLights() const { return _lights; }

    // Visits the tree with every visible camera; the GL view passes the
    // identity eye transform and no eye projection.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);
    // Steps the scene's 2D physics world when it steps itself, then its 3D
    // world, then the navigation mesh.
    void stepPhysicsAndNavigation(float deltaTime);

    NavMesh* getNavMesh() const { return _navMesh; }
    // Retains the new mesh and releases the old one.
    void setNavMesh(NavMesh* navMesh);
    // The camera whose pass draws the navigation debug view.
    void setNavMeshDebugCamera(Camera* camera);

protected:
    // Keeps the default camera as the one child left.
    void doRemoveEveryChild() override;
    Scene();
    ~Scene() override;

private:
    friend class BaseLight;
    friend class Camera;

    std::vector<Camera*> _cameras; // not retained: cameras join and leave as they enter and exit
    Camera* _defaultCamera = nullptr; // retained, so that it can never dangle
    bool _cameraOrderDirty = true;
    std::vector<BaseLight*> _lights;
    EventListenerCustom* _projectionListener = nullptr; // retained
    EventDispatcher* _projectionDispatcher = nullptr; // retained: where the listener is registered
    PhysicsWorld* _physicsWorld = nullptr; // owned
    NavMesh* _navMesh = nullptr; // retained
    // Retained: a camera made later at a freed one's address must not draw the view.
    Retained<Camera> _navMeshDebugCamera;
    Physics3DWorld* _physics3DWorld = nullptr; // retained
    Camera* _physics3DDebugCamera = nullptr; // retained
};

} // namespace ge
