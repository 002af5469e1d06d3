/*
 * Turns a node's place in the scene into view and projection matrices and points GL at the target
 * a pass draws to. The init methods fix only the projection, while the view is the inverse of the
 * node's world transform, taken again when getViewMatrix finds that transform changed. That check
 * also marks the view-projection product and the frustum stale, so projecting, unprojecting and
 * culling go through it first and nobody has to announce a move. A pass is bracketed by apply and
 * restore, which share one saved viewport. Camera and scene point at each other without owning,
 * and setScene keeps both ends in step.
 */
#include "engine/scene/Camera.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <GLES2/gl2.h>

#include "engine/3d/AABB.h"
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/3d/Frustum.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Scene.h"

namespace ge {

const Camera* Camera::s_visitingCamera = nullptr;
std::uint32_t Camera::s_visitingSerial = 0;
experimental::Viewport Camera::s_defaultViewport;
bool Camera::s_hasDefaultViewport = false;

namespace {

// Cameras drawing to the screen come after those of every frame buffer.
constexpr int kScreenRenderOrder = 32512;

// Where a world point falls in the window, each axis from 0 to 1, y upward.
Vec2 normalisedWindowPoint(const Camera& camera, const Vec3& src)
{
    Vec4 clip;
    camera.getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.0f), &clip);
    // Dividing by w gives -1 to 1 across the view, which is then moved to 0 to 1: a clip x of 2
    // with w 4 is 0.5, so 0.75 of the window's width.
    return Vec2((clip.x / clip.w + 1.0f) * 0.5f, (clip.y / clip.w + 1.0f) * 0.5f);
}

} // namespace

Camera::Camera() : _frustum(new Frustum())
{
    setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(1.0f));
}

Camera::~Camera()
{
    // A script may have named the scene without the camera entering it: the
    // scene's list must not keep a camera that is gone.
    setScene(nullptr);
    if (_frameBuffer)
        _frameBuffer->release();
    if (_clearBrush)
        _clearBrush->release();
}

template <class Init>
Camera* Camera::createWith(Init init)
{
    // What init returns is dropped, so a camera is not refused for its parameters.
    return initAndAutorelease(new (std::nothrow) Camera(), [&](Camera* camera) {
        init(camera);
        return true;
    });
}

Camera* Camera::create()
{
    Camera* camera = createWith([](Camera* c) { c->initDefault(); });
    // A new camera has depth -1, which the other two factories keep. On the same target they
    // therefore render before one made here, until setDepth says otherwise.
    if (camera)
        camera->setDepth(0);
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    return createWith([=](Camera* c) { c->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane); });
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    return createWith([=](Camera* c) { c->initOrthographic(zoomX, zoomY, nearPlane, farPlane); });
}

bool Camera::initDefault()
{
    Director* director = Director::getInstance();
    const Size& size = director->getWinSize();
    switch (director->getProjection()) {
    case Director::Projection::_3D: {
        const float zEye = director->getZEye();
        // The far plane lies half a window height behind the plane z = 0. With zEye 550 and height
        // 640 it is 870 away, so things down to z -320 are still seen.
        initPerspective(60.0f, size.width / size.height, 10.0f, zEye + size.height / 2.0f);
        setPosition3D(Vec3(size.width / 2.0f, size.height / 2.0f, zEye));
        // The position must be set first, since lookAt reads it to find the direction.
        lookAt(Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
        break;
    }
    case Director::Projection::_2D:
        // With the eye at the origin, world x and y from 0 to the window size fill the view, one
        // unit to a window point.
        initOrthographic(size.width, size.height, -1024.0f, 1024.0f);
        setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    default: // a custom projection is the application's to set
        break;
    }
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    _type = Type::PERSPECTIVE;
    _fieldOfView = fieldOfView;
    _aspectRatio = aspectRatio;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane, &_projection);
    // The view does not depend on the projection and stays cached; only what is built from both
    // goes stale.
    _viewProjectionDirty = _frustumDirty = true;
    return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    _type = Type::ORTHOGRAPHIC;
    _zoom[0] = zoomX;
    _zoom[1] = zoomY;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    // The volume starts at 0 and is not centred, so the camera's place is the lower left corner of
    // what it sees: at x 100 with zoomX 960 it shows x from 100 to 1060.
    Mat4::createOrthographicOffCenter(0.0f, zoomX, 0.0f, zoomY, nearPlane, farPlane, &_projection);
    _viewProjectionDirty = _frustumDirty = true;
    return true;
}

const Mat4& Camera::getViewMatrix() const
{
    const Mat4 world = getNodeToWorldTransform();
    // The world transform is compared with the one the cached view was made from, so a move of an
    // ancestor is noticed as well as the camera's own, and the inversion is spared while nothing
    // moves.
    if (std::memcmp(world.m, _viewInv.m, sizeof world.m) != 0) {
        _viewProjectionDirty = _frustumDirty = true;
        _viewInv = world;
        _view = world.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const
{
    // Must come before the flag is tested, because a moved camera sets the flag in this call.
    getViewMatrix();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        _viewProjection = _projection * _view;
    }
    return _viewProjection;
}

void Camera::setAdditionalProjection(const Mat4& mat)
{
    // The matrix is applied after the present projection, and repeated calls add up; either init
    // method starts afresh.
    _projection = mat * _projection;
    // The product must show the new projection at once.
    _viewProjectionDirty = true;
    getViewProjectionMatrix();
}

void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    // The view matrix turns world into camera space: its rotation, transposed,
    // is the camera's own orientation.
    Mat4 rotation;
    Mat4::createLookAt(getPosition3D(), target, up, &rotation);
    // The translation is dropped before transposing, which would otherwise carry it into the
    // bottom row and spoil the rotation.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    rotation.transpose();
    Quaternion quaternion;
    Quaternion::createFromRotationMatrix(rotation, &quaternion);
    quaternion.normalize();
    setRotationQuat(quaternion);
}

Vec2 Camera::project(const Vec3& src) const
{
    const Size& size = Director::getInstance()->getWinSize();
    const Vec2 n = normalisedWindowPoint(*this, src);
    // The fraction counts from the bottom and the result from the top: 0.25 of a height of 640
    // gives y 480.
    return Vec2(n.x * size.width, (1.0f - n.y) * size.height);
}

Vec2 Camera::projectGL(const Vec3& src) const
{
    const Size& size = Director::getInstance()->getWinSize();
    const Vec2 n = normalisedWindowPoint(*this, src);
    return Vec2(n.x * size.width, n.y * size.height);
}

Vec3 Camera::unprojectWith(const Vec3& src, float width, float normalisedY) const
{
    // Undoes the window mapping, turning each fraction from 0 to 1 into -1 to 1: x 720 of 960 is
    // 0.75, so 0.5. A z of 0 becomes -1, the near plane, and 1 the far plane.
    const Vec4 screen(src.x / width * 2.0f - 1.0f, normalisedY * 2.0f - 1.0f, src.z * 2.0f - 1.0f, 1.0f);
    Vec4 world;
    getViewProjectionMatrix().getInversed().transformVector(screen, &world);
    // The inverse of a perspective leaves a w other than 1 that must be divided out. With w 0
    // there is no finite point, and the undivided values are returned.
    if (world.w != 0.0f) {
        world.x /= world.w;
        world.y /= world.w;
        world.z /= world.w;
    }
    return Vec3(world.x, world.y, world.z);
}

Vec3 Camera::unproject(const Vec3& src) const
{
    const Size& size = Director::getInstance()->getWinSize();
    return unprojectWith(src, size.width, (size.height - src.y) / size.height);
}

void Camera::unproject(const Size& viewport, const Vec3* src, Vec3* dst) const
{
    // With either pointer null nothing is written. Both may name the same vector, since the result
    // is complete before it is stored.
    if (src && dst)
        *dst = unprojectWith(*src, viewport.width, (viewport.height - src->y) / viewport.height);
}

Vec3 Camera::unprojectGL(const Vec3& src) const
{
    const Size& size = Director::getInstance()->getWinSize();
    return unprojectWith(src, size.width, src.y / size.height);
}

float Camera::getDepthInView(const Mat4& transform) const
{
    const Mat4 view = getNodeToWorldTransform().getInversed();
    const float* v = view.m;
    const float* t = transform.m;
    // Only the third row of view times translation is worked out. It is negated because a camera
    // looks along its negative z: unrotated at z 500, it gives -(100 - 500) = 400 for something at
    // z 100.
    return -(v[2] * t[12] + v[6] * t[13] + v[10] * t[14] + v[14]);
}

void Camera::setDepth(std::int8_t depth)
{
    if (_depth == depth)
        return;
    _depth = depth;
    if (_scene)
        _scene->setCameraOrderDirty();
}

int Camera::getRenderOrder() const
{
    // Depth runs from -128 to 127, so steps of 256 keep the targets apart: frame buffer 1 ends at
    // 383 and frame buffer 2 begins at 384.
    return (_frameBuffer ? _frameBuffer->getFID() * 256 : kScreenRenderOrder) + _depth;
}

bool Camera::isVisibleInFrustum(const AABB* box) const
{
    if (!box)
        return false;
    getViewMatrix(); // a moved camera marks its frustum dirty here
    if (_frustumDirty) {
        // Built only when a box is asked about after a change, so cameras that cull nothing do not
        // pay for it.
        _frustum->initFrustum(this);
        _frustumDirty = false;
    }
    return !_frustum->isOutOfFrustum(*box);
}

void Camera::setFrameBufferObject(experimental::FrameBuffer* frameBuffer)
{
    assignRetained(_frameBuffer, frameBuffer);
    // The frame buffer's id is part of the render order, so a new target can move the camera among
    // the others.
    if (_scene)
        _scene->setCameraOrderDirty();
}

void Camera::apply()
{
    // Pair each call with one restore. There is room for a single saved viewport, so a second
    // apply in between would overwrite the one to go back to.
    applyFrameBufferObject();
    applyViewport();
}

void Camera::restore()
{
    restoreFrameBufferObject();
    restoreViewport();
}

void Camera::applyFrameBufferObject()
{
    if (_frameBuffer)
        _frameBuffer->apply();
}

void Camera::restoreFrameBufferObject()
{
    if (_frameBuffer)
        _frameBuffer->restore();
}

void Camera::applyViewport()
{
    glGetIntegerv(GL_VIEWPORT, _oldViewport);
    // Scripts set both viewports: any float reaches here.
    auto apply = [](float left, float bottom, float width, float height) {
        // GL rejects a negative width or height and would keep the previous viewport, hence the
        // clamp to zero.
        glViewport(wholeNumber(left, 0), wholeNumber(bottom, 0), std::max(wholeNumber(width, 0), 0),
                   std::max(wholeNumber(height, 0), 0));
    };
    if (_frameBuffer) {
        const auto width = static_cast<float>(_frameBuffer->getWidth());
        const auto height = static_cast<float>(_frameBuffer->getHeight());
        // Fractions of the frame buffer's size: left 0.5 and width 0.5 of a buffer 1024 wide give
        // pixels 512 to 1024.
        apply(_viewport._left * width, _viewport._bottom * height, width * _viewport._width,
              height * _viewport._height);
    } else if (s_hasDefaultViewport) {
        apply(s_defaultViewport._left, s_defaultViewport._bottom, s_defaultViewport._width, s_defaultViewport._height);
    }
}

void Camera::restoreViewport()
{
    glViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]);
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* brush)
{
    assignRetained(_clearBrush, brush);
}

void Camera::clearBackground()
{
    if (_clearBrush)
        _clearBrush->drawBackground(this);
}

bool Camera::isBrushValid() const
{
    return _clearBrush && _clearBrush->isValid();
}

void Camera::setScene(Scene* scene)
{
    if (_scene == scene)
        return;
    if (_scene) {
        auto& cameras = _scene->_cameras;
        auto it = std::find(cameras.begin(), cameras.end(), this);
        // Taking one out leaves the rest in order, so only an addition asks for a new sort.
        if (it != cameras.end())
            cameras.erase(it);
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = scene->_cameras;
        // A camera listed twice would leave an entry behind, because removal erases just one.
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
            scene->setCameraOrderDirty();
        }
    }
}

void Camera::onEnter()
{
    // A scene named earlier through setScene is kept. The camera is listed before the base class
    // runs, so enter handlers find it there.
    if (!_scene)
        if (Scene* scene = getScene())
            setScene(scene);
    Node::onEnter();
}

void Camera::onExit()
{
    setScene(nullptr);
    Node::onExit();
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    // Copied before the base visit, so it tells whether the transform had changed when the visit
    // began.
    _viewProjectionUpdated = _transformUpdated;
    Node::visit(renderer, parentTransform, parentFlags);
}

void Camera::setEyeTransformInverse(const Mat4& eyeInverse)
{
    if (!_additionalTransform || !(_additionalTransform[0] == eyeInverse))
        setAdditionalTransform(&eyeInverse);
}

const Camera* Camera::getDefaultCamera()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? scene->getDefaultCamera() : nullptr;
}

} // namespace ge
