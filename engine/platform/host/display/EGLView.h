#pragma once
// The device view of this host: owns the GL surface (an EGL pbuffer, headless)
// and takes touches and text input through the same entry points a device
// view would call.

#include "engine/foundation/Event.h"
#include "engine/foundation/Geometry.h"
#include "engine/platform/host/display/EGLSurfaceContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ge {
namespace host {

class EGLView {
public:
    static constexpr std::uint32_t kDepth16 = 0x81A5; // GL_DEPTH_COMPONENT16
    static constexpr std::uint32_t kDepth24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8_OES
    static constexpr std::uint32_t kRGB565 = 0x8D62; // GL_RGB565
    static constexpr std::uint32_t kRGBA8 = 0x8058; // GL_RGBA8_OES
    static constexpr const char* kColorFormat565 = "EAGLColorFormat565";
    static constexpr const char* kColorFormatRGBA8 = "EAGLColorFormatRGBA8";
    // Touches of one batch beyond this are ignored, as on the device.
    static constexpr int kMaxTouchesPerBatch = 10;

    // Null when the surface cannot be made. The frame is in view points.
    static std::unique_ptr<EGLView> create(const Rect& frame, const std::string& pixelFormat = kColorFormat565,
                                           std::uint32_t depthFormat = 0, bool preserveBackbuffer = false,
                                           bool multiSampling = false, unsigned int numberOfSamples = 0);
    ~EGLView();

    static std::uint32_t convertPixelFormat(const std::string& pixelFormat);

    // ---- surface
    bool makeCurrent();
    void swapBuffers();
    void finishSwap();
    int getWidth() const;
    int getHeight() const;
    Size surfaceSize() const { return _size; }
    const std::string& pixelFormat() const { return _pixelFormat; }
    std::uint32_t depthFormat() const { return _depthFormat; }
    // Multisample resolve is not available on this GL; the flag is kept only.
    bool multiSampling() const { return _multiSampling; }
    float contentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float scale);
    const Rect& frame() const { return _frame; }
    void setFrame(const Rect& frame) { _frame = frame; }
    const Rect& originalRect() const { return _originalRect; }
    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;

    // ---- touches, points in view points (top-left origin); forwarded in
    // pixels to the director's GL view
    void touchesBegan(int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    void touchesMoved(int count, const std::intptr_t ids[], const float xs[], const float ys[],
                      const float forces[] = nullptr, const float maxForces[] = nullptr);
    void touchesEnded(int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    void touchesCancelled(int count, const std::intptr_t ids[], const float xs[], const float ys[]);

    // ---- hardware keys as X11 key symbols: every key of the keyboard
    // enumeration (EventKeyboard::KeyCode) reaches the director's GL view with
    // its code, the arrow keys (and the keypad's) as the directional pad's;
    // symbols without a code are not delivered. A repeated press (the
    // keyboard's auto-repeat of a held key) reaches no listener. While the
    // view takes text, a press or repeat of Backspace also deletes, Return
    // types a line break and other keys but the arrows type their text (UTF-8).
    void keyEvent(unsigned long keySym, bool pressed, const std::string& text = std::string(), bool repeated = false);
    // Presses or releases the key of that X11 name as the window's keyboard
    // delivers it: a symbol that a (US) keyboard types only with Shift (A,
    // exclam, ISO_Left_Tab) is the key it is on with Shift held around it,
    // and a press of a Latin-1 symbol types its character. False, and nothing
    // sent, when the name has no key code.
    bool holdKey(const std::string& name, bool down);
    // A press and a release.
    bool pressKey(const std::string& name);
    static bool hasKeyNamed(const std::string& name);
    // A key name that differs from the given one only in case or underscores
    // ("escape" for "Escape"), empty for none.
    static std::string keyNameLike(const std::string& name);
    // ---- the mouse. Every press, release and motion of the window's mouse
    // (at window pixels, top-left origin) reaches the mouse listeners with
    // the cursor in view points: X buttons 1, 3, 2, 8 and 9 are the left,
    // right, middle, back and forward buttons, a motion carries the first
    // of them held (NONE without one), and each click of the wheel (4 up, 5
    // down, 6 left, 7 right) is a scroll of one step, positive down and
    // right as the view's points grow. The left button is also one finger
    // and the right button a second one, down on its press, moving while
    // held and up on its release. A second press, or a release without a
    // press, is dropped.
    void pointerEvent(int button, EGLSurfaceContext::PointerPhase phase, float x, float y);
    // A finger (by its id) and the mouse button that stands for it go down,
    // move or go up together at a point in view points, as the window's
    // left and right buttons do.
    void fingerAndButton(std::intptr_t finger, EventMouse::MouseButton button, EGLSurfaceContext::PointerPhase phase,
                         float x, float y);
    // The pointer comes to a point in view points with no button, as a
    // mouse moved there: a mouse move, unless it is there already.
    void movePointer(float x, float y);
    // A mouse event alone at a point in view points (top-left origin).
    void mouseEvent(EventMouse::MouseEventType kind, EventMouse::MouseButton button, float x, float y,
                    float scrollX = 0.0f, float scrollY = 0.0f);
    // Takes the window's pending keys and mouse (nothing for a pbuffer).
    void pollEvents();

    // ---- text input; the view takes text only after an explicit request
    struct TextInputHandler {
        std::function<void(const char* text, std::size_t length)> insertText;
        std::function<void()> deleteBackward;
    };
    void setTextInputHandler(TextInputHandler handler) { _textInput = std::move(handler); }
    bool canBecomeFirstResponder();
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }
    void insertText(const std::string& text);
    void deleteBackward();
    void setMarkedText(const std::string& text)
    {
        _markedText = text;
        _hasMarkedText = true;
    }
    void unmarkText();

    // ---- keyboard: the notifications of the on-screen keyboard, frames in
    // view points; they reach the handler in design coordinates
    enum class KeyboardEvent {
        WILL_SHOW,
        DID_SHOW,
        WILL_HIDE,
        DID_HIDE
    };
    struct KeyboardInfo {
        Rect begin;
        Rect end;
        float duration = 0;
    };
    using KeyboardHandler = std::function<void(KeyboardEvent, const KeyboardInfo&)>;
    void setKeyboardHandler(KeyboardHandler handler) { _keyboardHandler = std::move(handler); }
    void onKeyboardNotification(KeyboardEvent event, const Rect& beginFrame, const Rect& endFrame, double duration);
    // Sends the last will-show again (another edit field was tapped).
    void doAnimationWhenAnotherEditBeClicked();
    bool isKeyboardShown() const { return _keyboardShown; }
    const Rect& caretRect() const { return _caretRect; }
    // Called when a touch begins while the keyboard is up: the text control
    // being edited gives up the keyboard.
    void setTouchWhileKeyboardShownHandler(std::function<void()> handler)
    {
        _touchWhileKeyboardShown = std::move(handler);
    }
    // Slides the view up by the distance (design points) so an edit field stays visible.
    void doAnimationWhenKeyboardMove(float duration, float distance);

private:
    EGLView() = default;
    bool setupSurface();
    void forward(int kind, int count, const std::intptr_t ids[], const float xs[], const float ys[],
                 const float forces[], const float maxForces[]);

    std::unique_ptr<EGLSurfaceContext> _context;
    std::string _pixelFormat;
    std::uint32_t _depthFormat = 0;
    bool _preserveBackbuffer = false;
    bool _multiSampling = false;
    unsigned int _requestedSamples = 0;
    Size _size;
    Rect _frame;
    Rect _originalRect;
    float _contentScaleFactor = 1.0f;
    bool _useTextField = true;
    bool _firstResponder = false;
    bool _hasMarkedText = false;
    std::string _markedText;
    Rect _caretRect;
    bool _keyboardShown = false;
    KeyboardHandler _keyboardHandler;
    bool _hasWillShow = false;
    Rect _willShowBegin;
    Rect _willShowEnd;
    double _willShowDuration = 0;
    TextInputHandler _textInput;
    std::function<void()> _touchWhileKeyboardShown;
    bool _pointerSeen = false;
    Vec2 _pointer; // view points, at the last mouse event
    unsigned _buttonsHeld = 0; // a bit for each of the window's mouse buttons, in the order of their table
};

} // namespace host
} // namespace ge
