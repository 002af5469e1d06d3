/*
 * Joins a view, measured in points, to the GL surface it owns and to the director's GL view, which
 * gets its input in pixels. Window input enters through pollEvents(), where keys branch into key
 * codes and typed text, and pointer input becomes both touches and mouse events. Named keys and
 * simulated pointers from a caller join the same paths further in. The content scale sits between
 * the two units: it sizes the surface, is divided out of window positions and is multiplied back
 * in before anything reaches the GL view. Keyboard notifications take a separate route, through
 * the viewport and design scale, to a handler.
 */
#include "engine/platform/host/display/EGLView.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/display/EGLSurfaceContext.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace ge {
namespace host {

namespace {

// Unqualified kMoved in this code is this enumerator; the pointer phase of the same name is
// written with its class, EGLSurfaceContext::kMoved.
enum TouchKind {
    kBegan,
    kMoved,
    kEnded,
    kCancelled
};

// X11 key symbols and the key codes they arrive with: runs of symbols
// whose codes follow each other, first symbol, last symbol, first code.
using Key = EventKeyboard::KeyCode;
// Both ends are inclusive. A run can span several symbols only while the key codes follow each
// other in the same order as the symbols, so inserting a code into the middle of such a stretch of
// the enum means splitting the run.
struct KeyRun {
    unsigned long first, last;
    Key code;
};
const KeyRun kKeyRuns[] = {
    // Latin-1: space ! " # $ %, then & ' ( ) * + , - . / 0-9 : ; < = > ? @ A-Z [ \ ],
    // ^, and _ ` a-z { | } ~
    {0x20, 0x25, Key::KEY_SPACE},           {0x26, 0x5D, Key::KEY_AMPERSAND},
    {0x5E, 0x5E, Key::KEY_CIRCUMFLEX},      {0x5F, 0x7E, Key::KEY_UNDERSCORE},
    {0xA3, 0xA3, Key::KEY_POUND},           {0xA5, 0xA5, Key::KEY_YEN},
    {0xB7, 0xB7, Key::KEY_MIDDLE_DOT},      {0x20AC, 0x20AC, Key::KEY_EURO},
    {0xFFBE, 0xFFC9, Key::KEY_F1}, // F1-F12
    {0xFF08, 0xFF09, Key::KEY_BACKSPACE}, // BackSpace, Tab
    {0xFE20, 0xFE20, Key::KEY_BACK_TAB}, // ISO_Left_Tab (Shift+Tab)
    {0xFF0D, 0xFF0D, Key::KEY_RETURN},      {0xFF13, 0xFF14, Key::KEY_PAUSE}, // Pause, Scroll_Lock
    {0xFF15, 0xFF15, Key::KEY_SYSREQ},      {0xFF1B, 0xFF1B, Key::KEY_ESCAPE},
    {0xFF50, 0xFF50, Key::KEY_HOME},        {0xFF51, 0xFF51, Key::KEY_DPAD_LEFT}, // the arrows, as the directional pad
    {0xFF52, 0xFF52, Key::KEY_DPAD_UP},     {0xFF53, 0xFF53, Key::KEY_DPAD_RIGHT},
    {0xFF54, 0xFF54, Key::KEY_DPAD_DOWN},   {0xFF55, 0xFF55, Key::KEY_PG_UP}, // Prior
    {0xFF56, 0xFF56, Key::KEY_PG_DOWN}, // Next
    {0xFF57, 0xFF57, Key::KEY_END},         {0xFF61, 0xFF61, Key::KEY_PRINT},
    {0xFF63, 0xFF63, Key::KEY_INSERT},      {0xFF67, 0xFF67, Key::KEY_MENU},
    {0xFF6B, 0xFF6B, Key::KEY_BREAK},       {0xFF7F, 0xFF7F, Key::KEY_NUM_LOCK},
    {0xFF8D, 0xFF8D, Key::KEY_KP_ENTER},    {0xFF95, 0xFF95, Key::KEY_KP_HOME},
    {0xFF96, 0xFF96, Key::KEY_DPAD_LEFT}, // the keypad's arrows too
    {0xFF97, 0xFF97, Key::KEY_DPAD_UP},     {0xFF98, 0xFF98, Key::KEY_DPAD_RIGHT},
    {0xFF99, 0xFF99, Key::KEY_DPAD_DOWN},   {0xFF9A, 0xFF9A, Key::KEY_KP_PG_UP},
    {0xFF9B, 0xFF9B, Key::KEY_KP_PG_DOWN},  {0xFF9C, 0xFF9C, Key::KEY_KP_END},
    {0xFF9D, 0xFF9D, Key::KEY_KP_FIVE}, // KP_Begin
    {0xFF9E, 0xFF9F, Key::KEY_KP_INSERT}, // KP_Insert, KP_Delete
    {0xFFAA, 0xFFAA, Key::KEY_KP_MULTIPLY}, {0xFFAB, 0xFFAB, Key::KEY_KP_PLUS},
    {0xFFAD, 0xFFAD, Key::KEY_KP_MINUS},    {0xFFAF, 0xFFAF, Key::KEY_KP_DIVIDE},
    {0xFFB0, 0xFFB9, Key::KEY_0}, // the keypad's digits
    {0xFFE1, 0xFFE4, Key::KEY_SHIFT}, // Shift_L, Shift_R, Control_L, Control_R
    {0xFFE5, 0xFFE5, Key::KEY_CAPS_LOCK},   {0xFFE9, 0xFFEA, Key::KEY_ALT}, // Alt_L, Alt_R
    {0xFFEB, 0xFFEB, Key::KEY_HYPER}, // Super_L
    {0xFFEC, 0xFFEC, Key::KEY_HYPER}, // Super_R
    {0xFFFF, 0xFFFF, Key::KEY_DELETE},
};

// What a US keyboard types only with Shift, over the symbol of the key it
// is on: the window delivers such a key as Shift and that key.
const char kShifted[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:\"<>?";
// Paired with kShifted by position: '!' is at index 27 there, and index 27 here is '1'. An edit to
// one string needs the matching edit at the same place in the other.
const char kUnshifted[] = "abcdefghijklmnopqrstuvwxyz`1234567890-=[]\\;',./";
// This catches strings of different length, not two symbols swapped within one of them.
static_assert(sizeof kShifted == sizeof kUnshifted, "one key for each shifted symbol");
constexpr unsigned long kShiftL = 0xFFE1, kTab = 0xFF09, kLeftTab = 0xFE20;

// The symbol of the key that types keySym, and whether Shift is held for it.
unsigned long keyTyping(unsigned long keySym, bool& shift)
{
    // Shift is assumed first, so that the two early returns below report it, and is cleared only
    // when the symbol turns out to need none.
    shift = true;
    if (keySym == kLeftTab)
        return kTab;
    // strchr() narrows its argument to a char and also finds the terminator. Without the range
    // test 0x141 would be looked up as 'A' and 0 would match the end of the string.
    if (keySym > 0x20 && keySym < 0x7F)
        if (const char* at = std::strchr(kShifted, static_cast<int>(keySym)))
            return static_cast<unsigned char>(kUnshifted[at - kShifted]);
    shift = false;
    return keySym;
}

// The first run holding the symbol gives the code, offset by the symbol's place in it: 'a' is
// 0x61, in the run from 0x5F, so it becomes KEY_UNDERSCORE + 2. Symbol 0, which stands for an
// unknown name, lies in no run and yields KEY_NONE; the lookups by name rely on that.
int keyCodeOf(unsigned long keySym)
{
    for (const KeyRun& run : kKeyRuns)
        if (keySym >= run.first && keySym <= run.last)
            return static_cast<int>(run.code) + static_cast<int>(keySym - run.first);
    return static_cast<int>(Key::KEY_NONE);
}

bool isArrow(int keyCode)
{
    // The range test counts on the enum keeping the arrow codes together, with left first and down
    // last.
    return keyCode >= static_cast<int>(Key::KEY_DPAD_LEFT) && keyCode <= static_cast<int>(Key::KEY_DPAD_DOWN);
}

// The window's mouse buttons: X button, the mouse button it is, and the
// finger it also is (0 for none).
using Button = EventMouse::MouseButton;
// The position of an entry in the table below is also its bit in _buttonsHeld: left is 1, right 2,
// middle 4, back 8, forward 16. Fingers 1 and 2 are the touch ids that the left and right buttons
// produce, so both held at once act as two touches.
struct XButton {
    int x;
    Button button;
    std::intptr_t finger;
};
// The order matters for motion too: with several buttons held, the earliest one here is the button
// that the move event names.
const XButton kXButtons[] = {
    {1, Button::LEFT, 1}, {3, Button::RIGHT, 2}, {2, Button::MIDDLE, 0}, {8, Button::BACK, 0}, {9, Button::FORWARD, 0},
};

// The wheel's clicks: X button and the scroll it makes.
struct WheelClick {
    int x;
    float scrollX, scrollY;
};
const WheelClick kWheelClicks[] = {{4, 0, -1}, {5, 0, 1}, {6, -1, 0}, {7, 1, 0}};

// glGetError() needs a current context and clears the error it returns, so one reported here does
// not turn up again at a later check. The line is the caller's own __LINE__.
void printGLError(const char* operation, int line)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        std::printf("OpenGL error 0x%04X in %s %d\n", error, operation, line);
}

} // namespace

// The fields are filled in before setupSurface() because it reads the frame and the formats from
// them. A view whose surface cannot be made is destroyed here and the caller gets null.
// _originalRect keeps the frame as given, since the keyboard may later shift _frame.
std::unique_ptr<EGLView> EGLView::create(const Rect& frame, const std::string& pixelFormat, std::uint32_t depthFormat,
                                         bool preserveBackbuffer, bool multiSampling, unsigned int numberOfSamples)
{
    std::unique_ptr<EGLView> view(new EGLView());
    view->_frame = frame;
    view->_originalRect = frame;
    view->_pixelFormat = pixelFormat;
    view->_depthFormat = depthFormat;
    view->_preserveBackbuffer = preserveBackbuffer;
    view->_multiSampling = multiSampling;
    view->_requestedSamples = numberOfSamples;
    if (!view->setupSurface())
        return nullptr;
    return view;
}

EGLView::~EGLView() = default;

std::uint32_t EGLView::convertPixelFormat(const std::string& pixelFormat)
{
    // Any string other than kColorFormat565 counts as RGBA8, an empty or unknown one included.
    return pixelFormat == kColorFormat565 ? kRGB565 : kRGBA8;
}

bool EGLView::setupSurface()
{
    GLSurfaceAttributes attrs;
    if (convertPixelFormat(_pixelFormat) == kRGB565) {
        attrs.red = 5;
        attrs.green = 6;
        attrs.blue = 5;
        attrs.alpha = 0;
    }
    // Depth and stencil come as a pair: kDepth24Stencil8 asks for 24 and 8 bits, kDepth16 for 16
    // and 0, and any other value for neither buffer.
    attrs.depth = _depthFormat == kDepth24Stencil8 ? 24 : (_depthFormat == kDepth16 ? 16 : 0);
    attrs.stencil = _depthFormat == kDepth24Stencil8 ? 8 : 0;
    attrs.samples = 0;

    auto context = std::make_unique<EGLSurfaceContext>();
    // A frame without area still gets a surface of 1 x 1 pixel.
    if (!context->create(std::max(1, getWidth()), std::max(1, getHeight()), attrs)) {
        log("OpenGL ES 2.O is required.");
        return false;
    }
    // The context is stored only once it works, so a non-null _context means a usable surface.
    // After a failure setContentScaleFactor() finds none and tries the setup again.
    _context = std::move(context);
    // The size is read back from the context, which records it when the surface is made; the point
    // conversions below use it.
    _size = Size(static_cast<float>(_context->width()), static_cast<float>(_context->height()));
    printGLError("setupSurface", __LINE__);
    return true;
}

bool EGLView::makeCurrent()
{
    return _context && _context->makeCurrent();
}

void EGLView::swapBuffers()
{
    if (_context)
        _context->swapBuffers();
}

// Completes what swapBuffers() started. The context clears its pending flag on the first call, so
// a second call, or one with no swap before it, does nothing.
void EGLView::finishSwap()
{
    if (_context)
        _context->finishSwap();
}

int EGLView::getWidth() const
{
    // The frame is made whole before it is scaled, and the product again after: 100.5 points at
    // scale 2 give an even number of pixels, not 201. Multiplying as double keeps large products
    // exact where float would round them.
    return wholeNumber(wholeNumber(_frame.size.width, 0) * static_cast<double>(_contentScaleFactor), 0);
}

int EGLView::getHeight() const
{
    return wholeNumber(wholeNumber(_frame.size.height, 0) * static_cast<double>(_contentScaleFactor), 0);
}

// The surface follows the new pixel size within the same context, like a
// device view laying out its buffers again: textures and programs stay.
void EGLView::setContentScaleFactor(float scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    // An unchanged scale returns early and leaves the surface alone.
    if (!(scale > 0.0f) || !std::isfinite(scale) || scale == _contentScaleFactor)
        return;
    const float previous = _contentScaleFactor;
    // The new scale has to be in place before the resize, because getWidth() and getHeight()
    // compute the pixel size from it: a 320 x 480 frame going from scale 1 to 2 asks for 640 x
    // 960.
    _contentScaleFactor = scale;
    if (!_context) {
        setupSurface();
        return;
    }
    // A surface the driver cannot make leaves the view as it was.
    if (_context->resize(std::max(1, getWidth()), std::max(1, getHeight())))
        _size = Size(static_cast<float>(_context->width()), static_cast<float>(_context->height()));
    else
        _contentScaleFactor = previous;
}

// Takes a point in the coordinates the frame is placed in, so the frame's origin is removed first.
// With a 320 x 480 frame at the origin and a 640 x 960 surface, (160, 120) becomes (320, 240). The
// frame's sides are divisors and must not be zero.
Vec2 EGLView::convertPointFromViewToSurface(const Vec2& point) const
{
    return Vec2((point.x - _frame.origin.x) / _frame.size.width * _size.width,
                (point.y - _frame.origin.y) / _frame.size.height * _size.height);
}

Rect EGLView::convertRectFromViewToSurface(const Rect& rect) const
{
    // Only the origin goes through the point conversion; the size is scaled alone, as subtracting
    // the frame's origin from it would be wrong.
    const Vec2 origin = convertPointFromViewToSurface(rect.origin);
    return Rect(origin.x, origin.y, rect.size.width * _size.width / _frame.size.width,
                rect.size.height * _size.height / _frame.size.height);
}

// All four touch entry points end here, with positions in view points that leave as pixels: x 10
// at scale 2 is passed on as 20. Touches beyond kMaxTouchesPerBatch are dropped from the batch.
void EGLView::forward(int kind, int count, const std::intptr_t ids[], const float xs[], const float ys[],
                      const float forces[], const float maxForces[])
{
    // The callback runs before the touch is delivered, and also when there is no director to
    // deliver it to.
    if (kind == kBegan && _keyboardShown && _touchWhileKeyboardShown)
        _touchWhileKeyboardShown();

    std::intptr_t touchIds[kMaxTouchesPerBatch] = {};
    float pixelXs[kMaxTouchesPerBatch] = {};
    float pixelYs[kMaxTouchesPerBatch] = {};
    float touchForces[kMaxTouchesPerBatch] = {};
    float touchMaxForces[kMaxTouchesPerBatch] = {};
    const int n = std::min(count, kMaxTouchesPerBatch);
    for (int i = 0; i < n; ++i) {
        touchIds[i] = ids[i];
        pixelXs[i] = xs[i] * _contentScaleFactor;
        pixelYs[i] = ys[i] * _contentScaleFactor;
        // Only moves carry forces, and even there the arrays may be null; a missing force counts
        // as 0.
        touchForces[i] = forces ? forces[i] : 0.0f;
        touchMaxForces[i] = maxForces ? maxForces[i] : 0.0f;
    }
    if (!Director::hasInstance())
        return;
    GLView* glview = Director::getInstance()->getOpenGLView();
    if (!glview)
        return;
    switch (kind) {
    case kBegan: glview->handleTouchesBegin(n, touchIds, pixelXs, pixelYs); break;
    case kMoved: glview->handleTouchesMove(n, touchIds, pixelXs, pixelYs, touchForces, touchMaxForces); break;
    case kEnded: glview->handleTouchesEnd(n, touchIds, pixelXs, pixelYs); break;
    default: glview->handleTouchesCancel(n, touchIds, pixelXs, pixelYs); break;
    }
}

void EGLView::touchesBegan(int count, const std::intptr_t ids[], const float xs[], const float ys[])
{
    forward(kBegan, count, ids, xs, ys, nullptr, nullptr);
}

void EGLView::touchesMoved(int count, const std::intptr_t ids[], const float xs[], const float ys[],
                           const float forces[], const float maxForces[])
{
    forward(kMoved, count, ids, xs, ys, forces, maxForces);
}

void EGLView::touchesEnded(int count, const std::intptr_t ids[], const float xs[], const float ys[])
{
    forward(kEnded, count, ids, xs, ys, nullptr, nullptr);
}

void EGLView::touchesCancelled(int count, const std::intptr_t ids[], const float xs[], const float ys[])
{
    forward(kCancelled, count, ids, xs, ys, nullptr, nullptr);
}

// More than a query: asking also discards the composed text, without inserting it.
bool EGLView::canBecomeFirstResponder()
{
    _hasMarkedText = false;
    _markedText.clear();
    return !_useTextField;
}

bool EGLView::becomeFirstResponder()
{
    // This must come before the call below, which answers from _useTextField; cleared here, it
    // makes the answer true.
    _useTextField = false;
    _firstResponder = canBecomeFirstResponder();
    return _firstResponder;
}

bool EGLView::resignFirstResponder()
{
    // From now on canBecomeFirstResponder() answers false, until becomeFirstResponder() clears the
    // flag again.
    _useTextField = true;
    _firstResponder = false;
    return true;
}

// A key takes two routes: its code goes to the GL view as a key event, then a press may also edit
// text while this view is first responder. An auto-repeated press skips the first route but not
// the second, so a held letter is one key event and many characters.
void EGLView::keyEvent(unsigned long keySym, bool pressed, const std::string& text, bool repeated)
{
    GLView* glview = Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
    if (!glview)
        return;
    const int keyCode = keyCodeOf(keySym);
    if (keyCode != static_cast<int>(EventKeyboard::KeyCode::KEY_NONE) && !repeated)
        glview->handleKey(keyCode, pressed);
    // _firstResponder is read after handleKey(), so if a key handler changes it, the change
    // already applies to the text of this same press.
    if (!pressed || !_firstResponder || isArrow(keyCode))
        return;
    // These are matched by symbol because the window's text has no control characters:
    // EGLSurfaceContext::pollEvents() keeps printable ones only, so the text of these keys arrives
    // empty.
    constexpr unsigned long kBackSpace = 0xFF08, kReturn = 0xFF0D, kKeypadEnter = 0xFF8D;
    if (keySym == kBackSpace)
        deleteBackward();
    else if (keySym == kReturn || keySym == kKeypadEnter)
        insertText("\n");
    else if (!text.empty())
        insertText(text);
}

// False both for a name X11 does not know, which becomes symbol 0, and for one whose symbol is in
// no run of the table.
bool EGLView::hasKeyNamed(const std::string& name)
{
    return keyCodeOf(EGLSurfaceContext::keySymNamed(name)) != static_cast<int>(Key::KEY_NONE);
}

// Finds the proper spelling by comparing names without case and underscores: "CAPSLOCK" and
// "caps_lock" both fold to "capslock" and return "Caps_Lock". The first match in table order wins,
// so "a" returns "A", whose run comes earlier. An empty result means no key matched.
std::string EGLView::keyNameLike(const std::string& name)
{
    auto folded = [](const std::string& text) {
        std::string result;
        // The cast to unsigned char is required: tolower() is undefined for negative values, which
        // a plain char can hold.
        for (char c : text)
            if (c != '_')
                result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return result;
    };
    const std::string wanted = folded(name);
    for (const KeyRun& run : kKeyRuns)
        for (unsigned long keySym = run.first; keySym <= run.last; ++keySym) {
            const std::string candidate = EGLSurfaceContext::keySymName(keySym);
            if (!candidate.empty() && folded(candidate) == wanted)
                return candidate;
        }
    return std::string();
}

// Plays a named key as a keyboard would. "A" goes down as Shift, then the key 'a' with the text
// "A", and comes up in the reverse order. An unknown name returns false before anything is sent.
bool EGLView::holdKey(const std::string& name, bool down)
{
    const unsigned long keySym = EGLSurfaceContext::keySymNamed(name);
    if (keyCodeOf(keySym) == static_cast<int>(Key::KEY_NONE))
        return false;
    bool shift = false;
    const unsigned long key = keyTyping(keySym, shift);
    if (!down) {
        keyEvent(key, false);
        if (shift)
            keyEvent(kShiftL, false);
        return true;
    }
    if (shift)
        keyEvent(kShiftL, true);
    std::string text;
    // The text is taken from the symbol asked for, not from the key found for it, or "A" would
    // type "a". Symbols outside printable ASCII are sent without text.
    if (keySym >= 0x20 && keySym < 0x7F)
        text = static_cast<char>(keySym);
    keyEvent(key, true, text);
    return true;
}

bool EGLView::pressKey(const std::string& name)
{
    // An unknown name fails on the way down, and the release is then not attempted.
    return holdKey(name, true) && holdKey(name, false);
}

// Positions arrive in window pixels and are divided by the content scale here, since the touch and
// mouse calls below multiply by it again: at scale 2, x 300 becomes 150 and reaches the GL view as
// 300. A button in neither table is ignored.
void EGLView::pointerEvent(int button, EGLSurfaceContext::PointerPhase phase, float x, float y)
{
    using Type = EventMouse::MouseEventType;
    const float px = x / _contentScaleFactor, py = y / _contentScaleFactor;
    if (phase == EGLSurfaceContext::kMoved) {
        // A motion moves the finger of each held button that has one, but makes a single mouse
        // event, naming the first held button or NONE.
        Button first = Button::NONE;
        for (std::size_t i = 0; i < std::size(kXButtons); ++i) {
            if (!(_buttonsHeld & (1u << i)))
                continue;
            if (first == Button::NONE)
                first = kXButtons[i].button;
            if (kXButtons[i].finger)
                touchesMoved(1, &kXButtons[i].finger, &px, &py);
        }
        mouseEvent(Type::MOVE, first, px, py);
        return;
    }
    for (const WheelClick& click : kWheelClicks)
        if (click.x == button) {
            // X11 reports a wheel click as a press and a release; scrolling on the press alone
            // gives one step for each click. Wheel buttons return here and so never enter
            // _buttonsHeld.
            if (phase == EGLSurfaceContext::kPressed)
                mouseEvent(Type::SCROLL, Button::NONE, px, py, click.scrollX, click.scrollY);
            return;
        }
    for (std::size_t i = 0; i < std::size(kXButtons); ++i) {
        if (kXButtons[i].x != button)
            continue;
        const unsigned bit = 1u << i;
        // A press of a button already held, or a release of one that is not, changes nothing and
        // is dropped. The touches made from window buttons therefore keep each begin matched with
        // one end.
        if (((_buttonsHeld & bit) != 0) == (phase == EGLSurfaceContext::kPressed))
            return;
        _buttonsHeld ^= bit;
        fingerAndButton(kXButtons[i].finger, kXButtons[i].button, phase, px, py);
        return;
    }
}

// Sends one pointer change, in view points, as a touch and then as a mouse event, so touch
// listeners hear of it first. Finger 0 means no touch. _buttonsHeld is neither read nor changed
// here; pointerEvent() keeps it.
void EGLView::fingerAndButton(std::intptr_t finger, EventMouse::MouseButton button,
                              EGLSurfaceContext::PointerPhase phase, float x, float y)
{
    using Type = EventMouse::MouseEventType;
    switch (phase) {
    case EGLSurfaceContext::kPressed:
        if (finger)
            touchesBegan(1, &finger, &x, &y);
        mouseEvent(Type::DOWN, button, x, y);
        break;
    case EGLSurfaceContext::kMoved:
        if (finger)
            touchesMoved(1, &finger, &x, &y);
        mouseEvent(Type::MOVE, button, x, y);
        break;
    case EGLSurfaceContext::kReleased:
        if (finger)
            touchesEnded(1, &finger, &x, &y);
        mouseEvent(Type::UP, button, x, y);
        break;
    }
}

// Moving to where the pointer already is sends nothing. The last position comes from every mouse
// event, so a move to the spot just clicked is skipped too, while the first move goes out whatever
// its position.
void EGLView::movePointer(float x, float y)
{
    if (!_pointerSeen || _pointer != Vec2(x, y))
        mouseEvent(EventMouse::MouseEventType::MOVE, EventMouse::MouseButton::NONE, x, y);
}

// The common end of all mouse events. The position is remembered in points even when there is no
// GL view to tell, and is scaled to pixels only for the call; scroll amounts are passed on
// unscaled.
void EGLView::mouseEvent(EventMouse::MouseEventType kind, EventMouse::MouseButton button, float x, float y,
                         float scrollX, float scrollY)
{
    _pointerSeen = true;
    _pointer = Vec2(x, y);
    if (GLView* glview = Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr)
        glview->handleMouse(kind, button, x * _contentScaleFactor, y * _contentScaleFactor, scrollX, scrollY);
}

void EGLView::pollEvents()
{
    // The handlers run inside this call, one for each waiting event, so capturing this is enough.
    // Without a window the context returns at once.
    if (_context)
        _context->pollEvents([this](unsigned long keySym, bool pressed, const std::string& text,
                                    bool repeated) { keyEvent(keySym, pressed, text, repeated); },
                             [this](int button, EGLSurfaceContext::PointerPhase phase, float x, float y) {
                                 pointerEvent(button, phase, x, y);
                             });
}

// Composed text is dropped, not inserted: only the new text goes in.
void EGLView::insertText(const std::string& text)
{
    _hasMarkedText = false;
    _markedText.clear();
    // The length is that of the C string, so text holding a zero byte is passed on only up to it.
    if (_textInput.insertText)
        _textInput.insertText(text.c_str(), std::strlen(text.c_str()));
}

// Composed text is discarded here as well, and the deletion is still passed on.
void EGLView::deleteBackward()
{
    _hasMarkedText = false;
    _markedText.clear();
    if (_textInput.deleteBackward)
        _textInput.deleteBackward();
}

void EGLView::unmarkText()
{
    if (!_hasMarkedText)
        return;
    // The text is moved to a local and the marked state cleared before the callback, which may
    // come back into this view and must then find nothing marked. The local also keeps the
    // characters alive during the call. The explicit clear is needed because a moved-from string
    // has no specified content.
    const std::string text = std::move(_markedText);
    _hasMarkedText = false;
    _markedText.clear();
    if (_textInput.insertText)
        _textInput.insertText(text.c_str(), std::strlen(text.c_str()));
}

// Frames are portrait here; they become pixels, lose the part below a
// negative viewport origin, then become design points.
void EGLView::onKeyboardNotification(KeyboardEvent event, const Rect& beginFrame, const Rect& endFrame, double duration)
{
    constexpr float kSmallSystemFontSize = 12.0f;
    Rect begin(beginFrame.origin * _contentScaleFactor, beginFrame.size * _contentScaleFactor);
    Rect end(endFrame.origin * _contentScaleFactor, endFrame.size * _contentScaleFactor);
    // Without a GL view the rectangles stay in pixels, as there is no viewport or design scale to
    // apply.
    GLView* glview = Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
    if (glview) {
        const float viewportY = glview->getViewPortRect().origin.y;
        if (viewportY < 0) {
            begin.origin.y += viewportY;
            begin.size.height -= viewportY;
            end.size.height -= viewportY;
        }
        // The GL view's scales turn design points into pixels, so their inverses lead back: 300
        // pixels at a scale of 1.5 are 200 design points.
        const float sx = 1.0f / glview->getScaleX(), sy = 1.0f / glview->getScaleY();
        for (Rect* r : {&begin, &end}) {
            r->origin.x *= sx;
            r->size.width *= sx;
            r->origin.y *= sy;
            r->size.height *= sy;
        }
    }
    const KeyboardInfo info{begin, end, static_cast<float>(duration)};
    auto dispatch = [this, event, &info] {
        if (_keyboardHandler)
            _keyboardHandler(event, info);
    };
    switch (event) {
    case KeyboardEvent::WILL_SHOW:
        // The frames are kept as they came, in points, because a replay passes through the
        // conversion above again and would otherwise be scaled twice.
        _hasWillShow = true;
        _willShowBegin = beginFrame;
        _willShowEnd = endFrame;
        _willShowDuration = duration;
        dispatch();
        break;
    case KeyboardEvent::DID_SHOW:
        dispatch();
        _caretRect =
            Rect(end.origin.x,
                 _frame.size.height - (end.origin.y + end.size.height + static_cast<int>(kSmallSystemFontSize)),
                 end.size.width, 0);
        // The flag changes after the handler has returned, here and on DID_HIDE. forward() reads
        // it to decide whether a new touch calls _touchWhileKeyboardShown.
        _keyboardShown = true;
        break;
    case KeyboardEvent::WILL_HIDE: dispatch(); break;
    case KeyboardEvent::DID_HIDE:
        _caretRect = Rect();
        dispatch();
        _keyboardShown = false;
        break;
    }
}

// Replays the last WILL_SHOW for a handler that needs the keyboard's frame again, converted with
// the scales of now. Before the first such notification it does nothing.
void EGLView::doAnimationWhenAnotherEditBeClicked()
{
    if (_hasWillShow)
        onKeyboardNotification(KeyboardEvent::WILL_SHOW, _willShowBegin, _willShowEnd, _willShowDuration);
}

// Takes the distance in design points and moves the frame up by it in view points: 100 at a design
// scale of 1.5 is 150 pixels, which at content scale 2 is 75 points. Zero or a negative distance
// puts the frame back.
void EGLView::doAnimationWhenKeyboardMove(float duration, float distance)
{
    (void)duration; // no animation on this host: the frame moves at once
    if (distance < 0)
        distance = 0;
    float scaleY = 1.0f;
    if (Director::hasInstance())
        if (GLView* glview = Director::getInstance()->getOpenGLView())
            scaleY = glview->getScaleY();
    distance = distance * scaleY / _contentScaleFactor;
    // Starting from the original frame makes the distance absolute, so repeated calls do not add
    // up.
    _frame = _originalRect;
    _frame.origin.y -= distance;
}

} // namespace host
} // namespace ge
