#pragma once
// The six planes of a camera's view volume, for culling boxes.
#include "engine/foundation/Vec3.h"

namespace ge {

class AABB;
class Camera;

class Frustum {
public:
    // Rebuilds the planes from the camera's view-projection matrix.
    bool initFrustum(const Camera* camera);
    // True when the box lies entirely outside one of the planes.
    bool isOutOfFrustum(const AABB& box) const;
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isClipZ() const { return _clipZ; }

private:
    struct Plane {
        Vec3 normal; // pointing into the volume
        float distance = 0.0f;
    };
    Plane _planes[6]; // left, right, bottom, top, near, far
    bool _initialized = false;
    bool _clipZ = true;
};

} // namespace ge
