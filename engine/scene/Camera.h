#pragma once

#include <cstdint>
#include <memory>

#include "engine/renderer/FrameBuffer.h"
#include "engine/scene/Node.h"

namespace ge {

class AABB;
class CameraBackgroundBrush;
class Frustum;
class Scene;

// A node whose place defines a view onto its scene and whose projection maps
// that view to the screen. While a camera renders it is the visiting camera,
// and nodes whose camera mask shares no bit with its flag are skipped.
class Camera : public Node {
public:
    enum class Type : std::int32_t {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2
    };
    // One bit per camera kind; DEFAULT is the default camera's flag.
    enum class CameraFlag : unsigned short {
        DEFAULT = 1,
        USER1 = 1 << 1,
        USER2 = 1 << 2,
        USER3 = 1 << 3
    };

    // From the director's projection; depth 0.
    static Camera* create();
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    bool initDefault();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    Type getType() const { return _type; }
    float getNearPlane() const { return _nearPlane; }
    float getFarPlane() const { return _farPlane; }

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    void setAdditionalProjection(const Mat4& mat);
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));

    // World point to window point, origin top left (project) or bottom left (projectGL).
    Vec2 project(const Vec3& src) const;
    Vec2 projectGL(const Vec3& src) const;
    // Window point (z -1 near plane, 1 far plane) back to the world.
    Vec3 unproject(const Vec3& src) const;
    // The same over a viewport of the given size instead of the window.
    void unproject(const Size& viewport, const Vec3* src, Vec3* dst) const;
    Vec3 unprojectGL(const Vec3& src) const;
    // Distance along the view direction of the transform's translation.
    float getDepthInView(const Mat4& transform) const;

    void setDepth(std::int8_t depth);
    std::int8_t getDepth() const { return _depth; }
    // Cameras render in ascending order of this value.
    int getRenderOrder() const;

    unsigned short getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(unsigned short flag) { _cameraFlag = flag; }
    bool isViewProjectionUpdated() const { return _viewProjectionUpdated; }

    // Lists the camera among the scene's (a camera entering a scene does
    // this); the scene does not hold it, and it leaves the list when it goes.
    void setScene(Scene* scene);

    // False when the box lies entirely outside the camera's view volume.
    bool isVisibleInFrustum(const AABB* box) const;

    // --- where the pass draws: a frame buffer (null: the screen) and the
    // part of it given as fractions
    void setFrameBufferObject(experimental::FrameBuffer* frameBuffer);
    experimental::FrameBuffer* getFrameBufferObject() const { return _frameBuffer; }
    void setViewport(const experimental::Viewport& viewport) { _viewport = viewport; }
    const experimental::Viewport& getViewport() const { return _viewport; }
    // The GL view's viewport in pixels, kept whenever the view sets it.
    static const experimental::Viewport& getDefaultViewport() { return s_defaultViewport; }
    static void setDefaultViewport(const experimental::Viewport& viewport)
    {
        s_defaultViewport = viewport;
        s_hasDefaultViewport = true;
    }
    // Binds the frame buffer and sets the viewport; restore undoes both.
    void apply();
    void restore();
    void applyFrameBufferObject();
    void restoreFrameBufferObject();
    void applyViewport();
    void restoreViewport();

    // --- what is cleared before the pass
    void setBackgroundBrush(CameraBackgroundBrush* brush);
    CameraBackgroundBrush* getBackgroundBrush() const { return _clearBrush; }
    void clearBackground();
    bool isBrushValid() const;

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

    // The running scene's default camera, or null when no scene runs.
    static const Camera* getDefaultCamera();
    // The camera whose pass is being rendered (or whose listeners are being
    // asked); null otherwise.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    static void setVisitingCamera(const Camera* camera)
    {
        s_visitingCamera = camera;
        ++s_visitingSerial;
    }
    // Changes whenever a camera starts or ends a pass: what is derived from
    // the visiting camera stays valid while it is the same.
    static std::uint32_t getVisitingSerial() { return s_visitingSerial; }

    ~Camera() override;

protected:
    Camera();

private:
    friend class Scene;

    template <class Init>
    static Camera* createWith(Init init);
    // The inverse of the view's eye transform, as the additional transform;
    // set only when it changed, so that an unmoved camera is not marked moved.
    void setEyeTransformInverse(const Mat4& eyeInverse);
    Vec3 unprojectWith(const Vec3& src, float width, float normalisedY) const;

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    Type _type = Type::ORTHOGRAPHIC;
    float _fieldOfView = 60.0f;
    float _zoom[2] = {0.0f, 0.0f};
    float _aspectRatio = 1.0f;
    float _nearPlane = -1024.0f;
    float _farPlane = 1024.0f;
    mutable bool _viewProjectionDirty = true;
    bool _viewProjectionUpdated = false;
    unsigned short _cameraFlag = 1;
    std::int8_t _depth = -1;
    std::unique_ptr<Frustum> _frustum;
    mutable bool _frustumDirty = true;
    CameraBackgroundBrush* _clearBrush = nullptr; // retained
    experimental::Viewport _viewport;
    experimental::FrameBuffer* _frameBuffer = nullptr; // retained
    int _oldViewport[4] = {0, 0, 0, 0};

    static const Camera* s_visitingCamera;
    static std::uint32_t s_visitingSerial;
    static experimental::Viewport s_defaultViewport;
    static bool s_hasDefaultViewport; // until a view sets one, screen passes keep GL's viewport
};

} // namespace ge
