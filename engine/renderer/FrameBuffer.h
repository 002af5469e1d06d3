#pragma once
// A GL frame-buffer object with the values it is cleared with, and the
// registry of all frame buffers that the director clears every frame. Only
// the default one (the view's own binding) exists in this system.
#include "engine/foundation/Color.h"
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <set>

namespace ge {

class GLView;

namespace experimental {

struct Viewport {
    Viewport() = default;
    Viewport(float left, float bottom, float width, float height)
        : _left(left), _bottom(bottom), _width(width), _height(height)
    {}
    float _left = 0.0f;
    float _bottom = 0.0f;
    float _width = 1.0f;
    float _height = 1.0f;
};

class FrameBuffer : public Ref {
public:
    // The frame buffer the view had bound; null without a view.
    static FrameBuffer* getDefaultFrameBuffer(GLView* view);
    static void clearAllFBOs();

    ~FrameBuffer() override;

    void apply();
    void restore();
    void clearFBO();

    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    float getClearDepth() const { return _clearDepth; }
    void setClearStencil(std::int8_t stencil) { _clearStencil = stencil; }
    std::int8_t getClearStencil() const { return _clearStencil; }
    std::uint32_t getFBO() const { return _fbo; }
    // Size in pixels of what is drawn into (the view's frame for the default one).
    std::uint32_t getWidth() const { return _width; }
    std::uint32_t getHeight() const { return _height; }
    // Orders cameras by the frame buffer they draw into.
    std::uint8_t getFID() const { return _fid; }
    bool isDefaultFBO() const { return _isDefault; }

private:
    FrameBuffer();

    std::uint32_t _fbo = 0;
    std::int32_t _previousFBO = 0;
    Color4F _clearColor;
    float _clearDepth = 1.0f;
    std::int8_t _clearStencil = 0;
    bool _isDefault = false;
    std::uint32_t _width = 0;
    std::uint32_t _height = 0;
    std::uint8_t _fid = 0;

    static FrameBuffer* s_defaultFBO;
    static std::set<FrameBuffer*>& registry();
};

} // namespace experimental
} // namespace ge
