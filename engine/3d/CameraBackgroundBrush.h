#pragma once
// What a camera clears before its pass. The base brush clears nothing; the
// depth brush clears the depth buffer to its depth.
#include "engine/foundation/Ref.h"

namespace ge {

class Camera;

class CameraBackgroundBrush : public Ref {
public:
    static CameraBackgroundBrush* createNoneBrush();
    static CameraBackgroundBrush* createDepthBrush(float depth = 1.0f);

    virtual void drawBackground(Camera* camera) {}
    virtual bool isValid() { return true; }

protected:
    CameraBackgroundBrush() = default;
};

class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    explicit CameraBackgroundDepthBrush(float depth) : _depth(depth) {}
    float getDepth() const { return _depth; }
    void setDepth(float depth) { _depth = depth; }
    // Restores the depth mask and clear depth it changed.
    void drawBackground(Camera* camera) override;

private:
    float _depth;
};

} // namespace ge
