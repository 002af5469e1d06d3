/*
 * Sets up the root of a node tree, steps its physics and navigation, and draws the tree once for
 * each visible camera. The camera list is sorted only when read, and a frame walks a retained
 * copy, since drawing can change the list. A pass makes its camera the visiting one, loads that
 * camera's matrix, visits the tree to queue commands, and has the renderer draw them before the
 * next camera takes over. The scene holds references to its worlds, mesh, listener and cameras
 * across frames, and the destructor gives them back in a fixed order.
 */
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Vector.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"

namespace ge {

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;

    _defaultCamera = Camera::create();
    if (_defaultCamera) {
        _defaultCamera->retain();
        addChild(_defaultCamera);
    }
    // Kept, so that the listener leaves the dispatcher it joined, whatever
    // dispatcher this node is given later and whenever the director goes.
    _projectionDispatcher = _director ? _director->getEventDispatcher() : nullptr;
    if (_projectionDispatcher) {
        _projectionDispatcher->retain();
        _projectionListener = _projectionDispatcher->addCustomEventListener(
            Director::EVENT_PROJECTION_CHANGED, [this](EventCustom* event) { onProjectionChanged(event); });
        if (_projectionListener)
            _projectionListener->retain();
    }
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene()
{
    // First, while the bodies' nodes are still children.
    delete _physicsWorld;
    if (_physics3DWorld)
        _physics3DWorld->release();
    if (_physics3DDebugCamera)
        _physics3DDebugCamera->release();
    if (_navMesh)
        _navMesh->release();
    _navMesh = nullptr; // a child's component may still ask for it on its way out
    if (_projectionListener) {
        // The listener's callback captures this scene, so it has to leave the dispatcher before
        // the scene is gone. A listener exists only if there was a dispatcher to join, so the
        // dispatcher needs no check.
        _projectionDispatcher->removeEventListener(_projectionListener);
        _projectionListener->release();
    }
    if (_projectionDispatcher)
        _projectionDispatcher->release();
    // The cameras outlive the list (they are children): cut their back links.
    for (Camera* camera : _cameras)
        camera->_scene = nullptr;
    if (_defaultCamera)
        _defaultCamera->release();
}

Scene* Scene::create()
{
    return initAndAutorelease(new (std::nothrow) Scene(), [&](Scene* scene) { return scene->init(); });
}

Scene* Scene::createWithSize(const Size& size)
{
    return initAndAutorelease(new (std::nothrow) Scene(), [&](Scene* scene) {
        scene->initWithSize(size);
        return true;
    });
}

bool Scene::init()
{
    return initWithSize(Director::getInstance()->getWinSize());
}

bool Scene::initWithSize(const Size& size)
{
    setContentSize(size);
    return true;
}

Scene* Scene::createWithPhysics()
{
    return initAndAutorelease(new (std::nothrow) Scene(), [](Scene* scene) { return scene->initWithPhysics(); });
}

bool Scene::initWithPhysics()
{
    // A world that exists already is kept, so a second call makes only what is missing and sets
    // the size again.
    if (!_physicsWorld)
        _physicsWorld = PhysicsWorld::construct(*this);
    if (!_physics3DWorld) {
        Physics3DWorldInfo info;
        info.debugDrawEnabled = false;
        info.gravity = Vec3(0.0f, -9.8f, 0.0f);
        _physics3DWorld = Physics3DWorld::create(&info);
        if (_physics3DWorld)
            _physics3DWorld->retain();
    }
    // On failure, a world that was made stays in its member and is given back by the destructor.
    if (!_physicsWorld || !_physics3DWorld || !_director)
        return false;
    setContentSize(_director->getWinSize());
    return true;
}

void Scene::stepPhysicsAndNavigation(float deltaTime)
{
    // A script can call this with any number; no world steps by NaN or infinity.
    if (!std::isfinite(deltaTime))
        return;
    const KeepAlive keep(this); // contact listeners run scripts, which may drop the scene
    // A world with auto step off is skipped. The navigation mesh has no such switch and is updated
    // last, after the bodies have moved.
    if (_physicsWorld && _physicsWorld->isAutoStep())
        _physicsWorld->update(deltaTime, false);
    if (_physics3DWorld && _physics3DWorld->isAutoStep())
        _physics3DWorld->stepSimulate(deltaTime);
    if (_navMesh)
        _navMesh->update(deltaTime);
}

void Scene::setNavMesh(NavMesh* navMesh)
{
    if (navMesh == _navMesh)
        return;
    // The new mesh is retained first, because releasing the old one might drop the last other
    // reference to it.
    if (navMesh)
        navMesh->retain();
    if (_navMesh)
        _navMesh->release();
    _navMesh = navMesh;
}

void Scene::setNavMeshDebugCamera(Camera* camera)
{
    _navMeshDebugCamera = camera;
}

void Scene::setPhysics3DDebugCamera(Camera* camera)
{
    // Retaining before releasing lets the camera already set be passed again: a count of 1 goes to
    // 2 and back to 1, not through 0.
    if (camera)
        camera->retain();
    if (_physics3DDebugCamera)
        _physics3DDebugCamera->release();
    _physics3DDebugCamera = camera;
}

std::string Scene::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<Scene | tag = %d>", _tag);
    return text;
}

const std::vector<Camera*>& Scene::getCameras()
{
    // However many changes were flagged, one sort at the next read covers them. The caller gets
    // the live list, so one that runs callbacks while walking it must copy it first, as render
    // does.
    if (_cameraOrderDirty) {
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::onProjectionChanged(EventCustom* event)
{
    // Only the default camera is set up again; the other cameras are left as they are.
    if (_defaultCamera)
        _defaultCamera->initDefault();
}

void Scene::doRemoveEveryChild()
{
    // Node's removal takes the default camera out with the other children, so it is held meanwhile
    // and added back.
    const KeepAlive keepCamera(_defaultCamera);
    Node::doRemoveEveryChild();
    if (_defaultCamera)
        addChild(_defaultCamera);
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection)
{
    const Mat4 transform = getNodeToParentTransform();
    const Mat4 eyeInverse = eyeTransform.getInversed();
    // Each pass draws at once, under its camera's projection, frame buffer and
    // viewport; without GL the commands are only queued and dropped.
    const bool drawPasses = renderer && renderer->isGLViewAttached();
    // A retained copy: a visit or a draw may add, remove or destroy cameras.
    Vector<Camera*> cameras(_cameras.size());
    for (Camera* camera : getCameras())
        cameras.pushBack(camera);
    Camera* lastDefaultCamera = nullptr;
    for (Camera* camera : cameras) {
        // An earlier pass may have hidden this camera or moved it out of the scene. The copy keeps
        // it alive, but its back link then no longer names this scene.
        if (!camera->isVisible() || camera->_scene != this)
            continue;
        if (camera->getCameraFlag() == static_cast<unsigned short>(Camera::CameraFlag::DEFAULT))
            lastDefaultCamera = camera;
        Camera::setVisitingCamera(camera);
        // With P as the camera's own projection, eye * inverse(P) * P leaves just the eye
        // projection, provided the camera puts this extra matrix in front of P.
        if (eyeProjection)
            camera->setAdditionalProjection(*eyeProjection * camera->getProjectionMatrix().getInversed());
        camera->setEyeTransformInverse(eyeInverse);
        _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
        _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, camera->getViewProjectionMatrix());
        if (drawPasses) {
            camera->apply();
            camera->clearBackground();
        }
        visit(renderer, transform, 0);
        // Queued before the render call below, so the debug view is drawn in this camera's pass.
        if (_navMesh && camera == _navMeshDebugCamera)
            _navMesh->debugDraw(renderer);
        if (drawPasses) {
            // The queue has to be drawn while this camera's frame buffer and viewport are applied,
            // so before restore and before the next camera.
            renderer->render();
            camera->restore();
        }
        _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    }
    Camera::setVisitingCamera(nullptr);
    // The last default camera may have left the scene during its pass; the retained copy keeps it
    // valid until this function returns.
    Camera* debugCamera = _physics3DDebugCamera ? _physics3DDebugCamera : lastDefaultCamera;
    if (_physics3DWorld && _physics3DWorld->isDebugDrawEnabled() && debugCamera) {
        _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
        _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, debugCamera->getViewProjectionMatrix());
        _physics3DWorld->debugDraw(renderer);
        if (drawPasses)
            renderer->render();
        _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    }
}

} // namespace ge
