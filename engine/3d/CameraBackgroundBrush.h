#pragma once
// What a camera draws before its pass. The base brush draws nothing; the
// depth brush writes a fixed depth over the viewport, the colour brush a
// colour and a depth, the sky-box brush a cube map behind everything.
#include <cstdint>
#include <string>

#include "engine/3d/SkyboxCube.h"
#include "engine/foundation/Ref.h"
#include "engine/renderer/RenderTypes.h"

namespace ge {

class Camera;
class GLProgramState;
class TextureCube;

class CameraBackgroundBrush : public Ref {
public:
    enum class BrushType : std::int32_t {
        NONE = 0,
        DEPTH = 1,
        COLOR = 2,
        SKYBOX = 3,
    };

    static CameraBackgroundBrush* createNoneBrush();
    static CameraBackgroundBrush* createDepthBrush(float depth = 1.0f);
    static CameraBackgroundBrush* createColorBrush(const Color4F& color, float depth);
    // Null when a face cannot be read.
    static CameraBackgroundBrush* createSkyboxBrush(const std::string& positiveX, const std::string& negativeX,
                                                    const std::string& positiveY, const std::string& negativeY,
                                                    const std::string& positiveZ, const std::string& negativeZ);

    ~CameraBackgroundBrush() override;
    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera) {}
    virtual bool isValid() { return true; }
    virtual bool init() { return true; }

    CameraBackgroundBrush() = default;

protected:
    GLProgramState* _glProgramState = nullptr; // retained
};

class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    static CameraBackgroundDepthBrush* create(float depth);

    BrushType getBrushType() const override { return BrushType::DEPTH; }
    float getDepth() const { return _depth; }
    void setDepth(float depth) { _depth = depth; }
    // Clears the viewport (inside the scissor box, when the test is on) to the
    // depth, a clip-space z, through the renderer, and to the colour brush's
    // colour too; nothing when the depth is outside -1..1. Leaves the depth
    // test, function and write mask, the stencil, the scissor and the clear
    // values as it found them; the colour brush leaves the colour mask on.
    void drawBackground(Camera* camera) override;

    CameraBackgroundDepthBrush() = default;

protected:
    float _depth = 0.0f;
    bool _clearColor = false;
    Color4F _color{0.0f, 0.0f, 0.0f, 1.0f}; // the colour brush's
};

class CameraBackgroundColorBrush : public CameraBackgroundDepthBrush {
public:
    static CameraBackgroundColorBrush* create(const Color4F& color, float depth);

    BrushType getBrushType() const override { return BrushType::COLOR; }
    bool init() override;
    void setColor(const Color4F& color);

    CameraBackgroundColorBrush() = default;
};

class CameraBackgroundSkyBoxBrush : public CameraBackgroundBrush {
public:
    // Null when a face cannot be read.
    static CameraBackgroundSkyBoxBrush* create(const std::string& positiveX, const std::string& negativeX,
                                               const std::string& positiveY, const std::string& negativeY,
                                               const std::string& positiveZ, const std::string& negativeZ);
    // Without a texture.
    static CameraBackgroundSkyBoxBrush* create();

    ~CameraBackgroundSkyBoxBrush() override;
    BrushType getBrushType() const override { return BrushType::SKYBOX; }
    bool init() override;
    void drawBackground(Camera* camera) override;
    bool isValid() override { return _actived; }

    void setTexture(TextureCube* texture);
    bool isActived() const { return _actived; }
    void setActived(bool actived) { _actived = actived; }
    void setTextureValid(bool valid) { _textureValid = valid; }

    CameraBackgroundSkyBoxBrush() = default;

protected:
    SkyboxCube _cube;
    TextureCube* _texture = nullptr; // retained
    bool _actived = true;
    bool _textureValid = true;
};

} // namespace ge
