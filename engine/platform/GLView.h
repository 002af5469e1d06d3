#pragma once

#include "engine/foundation/Event.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class GLView;
class Renderer;
class Scene;
class Touch;

enum class ResolutionPolicy : std::int32_t {
    EXACT_FIT = 0,
    NO_BORDER = 1,
    SHOW_ALL = 2,
    FIXED_HEIGHT = 3,
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

// Bits of the GL surface the start-up code asks for.
struct GLContextAttrs {
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
};

// Draws a scene for a head-mounted display in place of the plain render.
class VRIRenderer {
public:
    virtual ~VRIRenderer() = default;
    virtual void setup(GLView* glview) = 0;
    virtual void cleanup() = 0;
    virtual void render(Scene* scene, Renderer* renderer) = 0;
};

// The bridge between the device's pixel surface and the engine's design
// coordinates: frame size, design resolution and policy, the scales and the
// centred viewport, and the routing of raw touches into touch events.
class GLView : public Ref {
public:
    GLView();
    ~GLView() override;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    // Ends a frame: its drawing is handed to the driver and goes on while
    // the next frame updates; finishSwap() then shows it, waiting for as
    // much of the drawing as the surface needs.
    virtual void swapBuffers() = 0;
    // Completes the last swapBuffers(), before the next frame draws.
    virtual void finishSwap() {}
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    virtual const Size& getFrameSize() const { return _screenSize; }
    // Does not recompute the scales; a zero design size follows the frame.
    virtual void setFrameSize(float width, float height);
    // The pixels the view draws into: what a screen capture can read back.
    virtual Size getSurfaceSize() const { return _screenSize; }
    virtual void setFrameZoomFactor(float) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool) {}
    virtual int getRetinaFactor() const { return 1; }
    virtual bool setContentScaleFactor(float) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    virtual void* getEAGLView() const { return nullptr; }

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    // Ignored when either side is 0.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(const std::string& name) { _viewName = name; }
    const std::string& getViewName() const { return _viewName; }

    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const Rect& getViewPortRect() const { return _viewPortRect; }

    // Touch batches from the platform: identities are the platform's own,
    // points are in pixels with the origin at the top left.
    virtual void handleTouchesBegin(int num, const std::intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int num, const std::intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int num, const std::intptr_t ids[], const float xs[], const float ys[],
                                   const float forces[], const float maxForces[]);
    virtual void handleTouchesEnd(int num, const std::intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int num, const std::intptr_t ids[], const float xs[], const float ys[]);
    // The touches of the used slots, in slot order.
    static std::vector<Touch*> getAllTouches();
    // A key of a hardware keyboard or directional pad, pressed or released,
    // dispatched as a keyboard event with the scripts' key code (the arrow
    // keys are 159 left, 160 right, 161 up, 162 down).
    void handleKey(int keyCode, bool pressed);
    // A desktop mouse's press, release, motion or wheel at a point in pixels
    // (origin at the top left), dispatched as a mouse event whose cursor is
    // in view points like a touch's. Its previous point is the cursor of the
    // view's last mouse event, so that getDelta is the motion since then.
    void handleMouse(EventMouse::MouseEventType kind, EventMouse::MouseButton button, float x, float y,
                     float scrollX = 0.0f, float scrollY = 0.0f);

    // Text entry from the platform keyboard, handed to the input-method
    // dispatcher: typed or committed UTF-8 bytes, a backspace, and the
    // keyboard's notifications with its frames in window pixels (origin at
    // the top left), delivered in design points with y up.
    enum class KeyboardNotification {
        WILL_SHOW,
        DID_SHOW,
        WILL_HIDE,
        DID_HIDE
    };
    void handleInsertText(const char* text, std::size_t length);
    void handleDeleteBackward();
    void handleKeyboardNotification(KeyboardNotification kind, const Rect& beginInWindow, const Rect& endInWindow,
                                    float duration);

    void renderScene(Scene* scene, Renderer* renderer);
    void setVR(VRIRenderer* vrRenderer);
    VRIRenderer* getVR() const { return _vrImpl; }

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    static constexpr int MAX_TOUCHES = 15;

protected:
    void updateDesignResolutionSize();
    void handleTouchesOfEndOrCancel(int eventCode, int num, const std::intptr_t ids[], const float xs[],
                                    const float ys[]);
    Vec2 toDesign(float x, float y) const;

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
    VRIRenderer* _vrImpl = nullptr;
    bool _mouseSeen = false;
    Vec2 _mouseAt; // view points, at the last mouse event
};

} // namespace ge
