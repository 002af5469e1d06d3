#pragma once
// The six planes of a camera's view volume, for culling boxes.
#include "engine/3d/Plane.h"

namespace ge {

class AABB;
class Camera;

class Frustum {
public:
    // Rebuilds the planes from the camera's view-projection matrix.
    bool initFrustum(const Camera* camera);
    // True when the box lies entirely in front of one of the planes (whose
    // normals point out of the volume); never before the first build.
    bool isOutOfFrustum(const AABB& box) const;
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isClipZ() const { return _clipZ; }
    // Left, right, bottom, top, near, far.
    const Plane& getPlane(int index) const { return _planes[index]; }

private:
    Plane _planes[6];
    bool _initialized = false;
    bool _clipZ = true;
};

} // namespace ge
