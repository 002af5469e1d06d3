/*
 * Builds nodes that take input, fill a rectangle with one colour or a gradient, or show one layer
 * out of a set. Enabling touch, keys or acceleration registers a listener with the event
 * dispatcher, and the script engine receives input from the handlers as a ScriptEvent. The
 * coloured layers keep four corner positions and four corner colours: setContentSize and
 * updateColor maintain them, draw transforms the positions and queues a command, and onDraw issues
 * the GL calls or replaces them with a clear. The multiplexing layer keeps a reference to each
 * layer it holds, so that a layer survives while it is not a child.
 */
#include "engine/scene/Layer.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/Device.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/TouchHandlerListener.h"

namespace ge {

namespace {

// The format must take exactly one int. The longest one used here needs 35 characters with the
// lowest 32-bit tag, so 64 bytes hold it; snprintf would cut a longer text rather than overrun.
std::string describe(const char* format, int tag)
{
    char text[64];
    std::snprintf(text, sizeof text, format, tag);
    return text;
}

} // namespace

// ---------------------------------------------------------------- Layer

Layer::Layer()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer()
{
    // The dispatcher may hold a listener longer than the node would (a
    // fixed-priority registration): take every one out before the callbacks
    // could reach a destroyed layer.
    removeListener(_touchListener);
    // removeListener clears the pointer it is given, which here is a local copy. The field keeps
    // its old value, and nothing in this destructor reads it afterwards.
    EventListener* keyboard = _keyboardListener;
    removeListener(keyboard);
    EventListener* acceleration = _accelerationListener;
    removeListener(acceleration);
}

Layer* Layer::create()
{
    return createNode<Layer>([](Layer* l) { return l->init(); });
}

bool Layer::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

std::string Layer::getDescription() const
{
    return describe("<Layer | Tag = %d>", _tag);
}

// Takes the pointer by reference so that it is null afterwards, which makes a second call do
// nothing. Without a dispatcher the pointer is simply dropped.
void Layer::removeListener(EventListener*& listener)
{
    if (!listener)
        return;
    if (_eventDispatcher)
        _eventDispatcher->removeEventListener(listener);
    listener = nullptr;
}

void Layer::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (!enabled) {
        removeListener(_touchListener);
        return;
    }
    if (_touchListener || !_eventDispatcher)
        return;
    // The mode and the swallow flag are handed over here, as the listener is made, so they are
    // best set before touch is enabled.
    _touchListener = createTouchHandlerListener(this, _touchMode == ALL_AT_ONCE, _swallowsTouches);
    if (!_touchListener)
        return;
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::setTouchMode(int mode)
{
    changeTouchSetting(this, _touchMode, mode, _touchEnabled);
}

void Layer::setSwallowsTouches(bool swallowsTouches)
{
    changeTouchSetting(this, _swallowsTouches, swallowsTouches, _touchEnabled);
}

void Layer::setAccelerometerEnabled(bool enabled)
{
    if (enabled == _accelerometerEnabled)
        return;
    _accelerometerEnabled = enabled;
    Device::setAccelerometerEnabled(enabled);
    EventListener* old = _accelerationListener;
    removeListener(old);
    // The call above cleared only the local copy, so the field is reset by hand. Otherwise, after
    // disabling, it would still name the removed listener and the destructor would remove it
    // again.
    _accelerationListener = nullptr;
    if (enabled && _eventDispatcher) {
        // The callback holds a bare pointer to the layer and does not keep it alive, which is why
        // the destructor has to take the listener out.
        _accelerationListener =
            EventListenerAcceleration::create([this](Acceleration* a, Event* e) { onAcceleration(a, e); });
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
    }
}

// The interval is not stored: a call made while the accelerometer is off or the layer is not
// running has no effect, and has to be repeated once both hold.
void Layer::setAccelerometerInterval(double interval)
{
    if (_accelerometerEnabled && _running)
        Device::setAccelerometerInterval(static_cast<float>(interval));
}

void Layer::setKeyboardEnabled(bool enabled)
{
    if (enabled == _keyboardEnabled)
        return;
    _keyboardEnabled = enabled;
    EventListener* old = _keyboardListener;
    removeListener(old);
    _keyboardListener = nullptr;
    if (enabled && _eventDispatcher) {
        auto* listener = EventListenerKeyboard::create();
        listener->keyPressed = [this](EventKeyboard::KeyCode k, Event* e) { onKeyPressed(k, e); };
        listener->keyReleased = [this](EventKeyboard::KeyCode k, Event* e) { onKeyReleased(k, e); };
        _keyboardListener = listener;
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    }
}

// The codes are 0 for began, 1 for moved, 2 for ended and 3 for cancelled, the same as in
// sendTouchesScriptEvent. Both structs live on this stack frame, so the receiver may use their
// pointers only during sendEvent. A null result means that the caller does not need the script's
// answer.
void Layer::sendTouchScriptEvent(int code, Touch* touch, Event* event, std::int32_t* result)
{
    TouchScriptData data{code, this, touch, event};
    ScriptEvent scriptEvent{kTouchEvent, &data};
    const std::int32_t answer = ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
    if (result)
        *result = answer;
}

// Tests for Lua itself, so the four onTouches handlers need no check of their own. The
// single-touch handlers do check, because onTouchBegan must still answer when there is no script.
void Layer::sendTouchesScriptEvent(int code, const std::vector<Touch*>& touches, Event* event)
{
    if (_scriptType != kScriptEngineLua)
        return;
    TouchesScriptData data{code, this, &touches, event};
    ScriptEvent scriptEvent{kTouchesEvent, &data};
    ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
}

// Without Lua the touch is accepted. With Lua the script decides: 0 refuses it and every other
// value accepts it.
bool Layer::onTouchBegan(Touch* touch, Event* event)
{
    if (_scriptType != kScriptEngineLua)
        return true;
    std::int32_t result = 0;
    sendTouchScriptEvent(0, touch, event, &result);
    return result != 0;
}

void Layer::onTouchMoved(Touch* touch, Event* event)
{
    if (_scriptType == kScriptEngineLua)
        sendTouchScriptEvent(1, touch, event, nullptr);
}

void Layer::onTouchEnded(Touch* touch, Event* event)
{
    if (_scriptType == kScriptEngineLua)
        sendTouchScriptEvent(2, touch, event, nullptr);
}

void Layer::onTouchCancelled(Touch* touch, Event* event)
{
    if (_scriptType == kScriptEngineLua)
        sendTouchScriptEvent(3, touch, event, nullptr);
}

void Layer::onTouchesBegan(const std::vector<Touch*>& touches, Event* event)
{
    sendTouchesScriptEvent(0, touches, event);
}

void Layer::onTouchesMoved(const std::vector<Touch*>& touches, Event* event)
{
    sendTouchesScriptEvent(1, touches, event);
}

void Layer::onTouchesEnded(const std::vector<Touch*>& touches, Event* event)
{
    sendTouchesScriptEvent(2, touches, event);
}

void Layer::onTouchesCancelled(const std::vector<Touch*>& touches, Event* event)
{
    sendTouchesScriptEvent(3, touches, event);
}

// Unlike the touch handlers, this one and onKeyReleased turn away only a layer with no script type
// at all, so a binding other than Lua gets these events too.
void Layer::onAcceleration(Acceleration* acceleration, Event* event)
{
    if (_scriptType == kScriptEngineNone)
        return;
    ObjectScriptData data{this, acceleration};
    ScriptEvent scriptEvent{kAccelerometerEvent, &data};
    ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
}

void Layer::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event)
{
    if (_scriptType == kScriptEngineNone)
        return;
    KeypadScriptData data{static_cast<std::int32_t>(keyCode), this};
    ScriptEvent scriptEvent{kKeypadEvent, &data};
    ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
}

// ---------------------------------------------------------------- LayerColor

LayerColor* LayerColor::create()
{
    return createNode<LayerColor>([](LayerColor* l) { return l->init(); });
}

LayerColor* LayerColor::create(const Color4B& color)
{
    return createNode<LayerColor>([&](LayerColor* l) { return l->initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createNode<LayerColor>([&](LayerColor* l) { return l->initWithColor(color, width, height); });
}

bool LayerColor::init()
{
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

// The reset of the corners has to come before setContentSize, which never writes corner 0, the y
// of corner 1 or the x of corner 2 and relies on their being zero. Real and displayed colour start
// out equal, and updateColor reads the displayed one.
bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Layer::init())
        return false;
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    for (Vec2& v : _squareVertices)
        v = Vec2(0, 0);
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor_noMVP"));
    return true;
}

std::string LayerColor::getDescription() const
{
    return describe("<LayerColor | Tag = %d>", _tag);
}

// Keeps the corners in step with the content size, in the order bottom-left, bottom-right,
// top-left, top-right. A size of 200 by 100 gives (0, 0), (200, 0), (0, 100) and (200, 100). The
// changeWidth and changeHeight methods go through here for the same reason.
void LayerColor::setContentSize(const Size& size)
{
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}

void LayerColor::updateColor()
{
    const Color4F c(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors)
        corner = c;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value, since the reference may be gone when the command runs.
    // The layer is captured as a bare pointer and must outlive the queued command.
    _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand, this);
    // Applies the transform on the CPU, so the vertices given to GL need only the projection.
    // onDraw reads this array, so the command must not run before the loop has finished.
    for (int i = 0; i < 4; ++i) {
        Vec4 p(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1);
        transform.transformVector(&p);
        _noMVPVertices[i] = Vec3(p.x / p.w, p.y / p.w, p.z / p.w);
    }
}

namespace {

// Whether the four corners, taken through the projection, cover every pixel
// centre of the viewport.
bool coversViewport(const Vec3 (&corners)[4], const Mat4& projection)
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    const float width = static_cast<float>(view[2]), height = static_cast<float>(view[3]);
    Vec2 window[4];
    for (int i = 0; i < 4; ++i) {
        Vec4 p(corners[i].x, corners[i].y, corners[i].z, 1);
        projection.transformVector(&p);
        // Written as a negation so that a NaN is refused as well as a corner at or behind the eye,
        // for which the division below would give no usable position.
        if (!(p.w > 0))
            return false;
        // Maps -1..1 to pixels counted from the viewport's own corner, which is why its x and y
        // are not used. With a width of 800, -1 becomes 0, 0 becomes 400 and 1 becomes 800.
        window[i] = Vec2((p.x / p.w + 1) * 0.5f * width, (p.y / p.w + 1) * 0.5f * height);
    }
    // Corners 0 and 3 face each other: an upright rectangle on the screen
    // when each shares a side with the two others, which a turned, skewed or
    // tilted layer does not.
    const auto same = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
    if (!same(window[0].x, window[2].x) || !same(window[1].x, window[3].x) || !same(window[0].y, window[1].y) ||
        !same(window[2].y, window[3].y))
        return false;
    // A quarter pixel past the edges: the centres lie half a pixel in.
    const float left = std::min(window[0].x, window[1].x), right = std::max(window[0].x, window[1].x);
    // Taking the smaller and larger value lets a mirrored layer, whose corner 0 is at the right or
    // the top, pass as well.
    const float bottom = std::min(window[0].y, window[2].y), top = std::max(window[0].y, window[2].y);
    return left <= 0.25f && bottom <= 0.25f && right >= width - 0.25f && top >= height - 0.25f;
}

} // namespace

void LayerColor::onDraw(const Mat4& transform, std::uint32_t)
{
    // Opaque corners under a blend that then writes the source unchanged:
    // the same pixels without reading the ones below, which for a layer
    // behind everything is a whole view's worth.
    const bool opaque =
        std::all_of(std::begin(_squareColors), std::end(_squareColors), [](const Color4F& c) { return c.a >= 1.0f; });
    // With a source alpha of 1, GL_ONE_MINUS_SRC_ALPHA is 0 and GL_SRC_ALPHA is 1, so both alpha
    // blends reduce to source times one plus destination times zero. GL_ONE with GL_ZERO is that
    // already.
    const bool replaces =
        (_blendFunc.dst == GL_ONE_MINUS_SRC_ALPHA && (_blendFunc.src == GL_SRC_ALPHA || _blendFunc.src == GL_ONE)) ||
        (_blendFunc.src == GL_ONE && _blendFunc.dst == GL_ZERO);
    // Counted before the choice below, so a layer drawn as a clear is included; drawCalls goes up
    // only for a real glDrawArrays.
    draw::countDrawn(1, 4);
    if (opaque && replaces && clearsView()) {
        Director::getInstance()->getRenderer()->clearViewportColor(_squareColors[0]);
        return;
    }
    draw::useProgram(getGLProgram(), &transform);
    GL::enableVertexAttribs(draw::kAttribPosition | draw::kAttribColor);
    // With no buffer bound, GL takes the pointers below as addresses in client memory. With one
    // bound it would read them as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    if (opaque && replaces)
        GL::blendFunc(GL_ONE, GL_ZERO);
    else
        GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    // A strip of four vertices makes the triangles 0-1-2 and 1-2-3 (in strip winding), which fill
    // the rectangle only in the corner order that setContentSize keeps.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++GL::callCounts().drawCalls;
}

// A layer of one colour over the whole view, drawn by the layer's own
// program with no test that could keep a pixel, is a clear of the view: the
// same pixels, filled rather than shaded one by one.
bool LayerColor::clearsView() const
{
    // The comparison is exact, since a clear has a single colour. A gradient whose corners all
    // come out the same qualifies too.
    const Color4F& first = _squareColors[0];
    const bool oneColour = std::all_of(std::begin(_squareColors), std::end(_squareColors), [&](const Color4F& c) {
        return c.r == first.r && c.g == first.g && c.b == first.b && c.a == first.a;
    });
    GLProgramCache* programs = GLProgramCache::getInstance();
    // Another program might compute different pixels from the same corners, so only the cache's
    // own one qualifies. The cheap tests come first and spare the GL state queries when they fail.
    if (!oneColour || !programs || getGLProgram() != programs->getGLProgram("ShaderPositionColor_noMVP") ||
        glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_CULL_FACE))
        return false;
    return coversViewport(_noMVPVertices,
                          Director::getInstance()->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION));
}

// ---------------------------------------------------------------- LayerGradient

LayerGradient* LayerGradient::create()
{
    return createNode<LayerGradient>([](LayerGradient* l) { return l->init(); });
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    return createNode<LayerGradient>([&](LayerGradient* l) { return l->initWithColor(start, end); });
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    return createNode<LayerGradient>([&](LayerGradient* l) { return l->initWithColor(start, end, vector); });
}

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

// The default direction points down: the start colour lies along the top edge and the end colour
// along the bottom.
bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end)
{
    return initWithColor(start, end, Vec2(0, -1));
}

// The gradient's fields are filled before the base initialiser because that one calls updateColor,
// which reads them. The start colour goes in as the layer's own colour with alpha 255; its real
// alpha is kept in _startOpacity, so that it is not multiplied in twice.
bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

std::string LayerGradient::getDescription() const
{
    return describe("<LayerGradient | Tag = %d>", _tag);
}

void LayerGradient::setEndColor(const Color3B& color)
{
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(std::uint8_t opacity)
{
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(std::uint8_t opacity)
{
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector)
{
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed)
{
    _compressedInterpolation = compressed;
    updateColor();
}

// The base call first gives every corner the flat displayed colour. A zero vector has no direction
// and would divide by zero below, so it leaves that flat fill in place.
void LayerGradient::updateColor()
{
    LayerColor::updateColor();
    const float h = _alongVector.length();
    if (h == 0)
        return;
    const float c = std::sqrt(2.0f);
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    if (_compressedInterpolation) {
        // Stretches u until |u.x| + |u.y| equals c, so that the corner weights reach exactly 0 and
        // 1. For (0, -1), k is 1.414 and the weights are 0, 0, 1, 1; without the stretch they
        // would be about 0.146 and 0.854, and neither pure colour would appear. For (1, 1), k is
        // already 1.
        const float k = c / (std::fabs(u.x) + std::fabs(u.y));
        u = Vec2(u.x * k, u.y * k);
    }
    const float opacity = _displayedOpacity / 255.0f;
    // The layer's opacity scales both ends. A displayed opacity of 128 with a start opacity of 128
    // gives an alpha of about 0.25.
    const Color4F S(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    opacity * _startOpacity / 255.0f);
    const Color4F E(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f, opacity * _endOpacity / 255.0f);
    // The share of the start colour at each corner, in the order of _squareVertices: 1 is all
    // start, 0 all end. A compressed (1, 1) gives 1, 0.5, 0.5, 0, so the start colour sits at the
    // bottom-left.
    const float f[4] = {(c + u.x + u.y) / (2 * c), (c - u.x + u.y) / (2 * c), (c + u.x - u.y) / (2 * c),
                        (c - u.x - u.y) / (2 * c)};
    for (int i = 0; i < 4; ++i)
        _squareColors[i] = Color4F(E.r + (S.r - E.r) * f[i], E.g + (S.g - E.g) * f[i], E.b + (S.b - E.b) * f[i],
                                   E.a + (S.a - E.a) * f[i]);
}

// ---------------------------------------------------------------- LayerMultiplex

LayerMultiplex* LayerMultiplex::create()
{
    return createNode<LayerMultiplex>([](LayerMultiplex* l) { return l->init(); });
}

LayerMultiplex* LayerMultiplex::createWithArray(const Vector<Layer*>& layers)
{
    return createNode<LayerMultiplex>([&](LayerMultiplex* l) { return l->initWithArray(layers); });
}

LayerMultiplex::~LayerMultiplex()
{
    // Gives back the references taken in addLayer. Slots emptied by switchToAndReleaseMe are null
    // and are skipped.
    for (Layer* layer : _layers)
        if (layer) {
            layer->cleanup();
            layer->release();
        }
}

bool LayerMultiplex::init()
{
    if (!Layer::init())
        return false;
    _enabledLayer = 0;
    return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers)
{
    if (!Layer::init())
        return false;
    _layers.reserve(layers.size());
    // addLayer leaves out null or refused layers, so later ones move down: if the second of three
    // is refused, the third gets index 1.
    for (Layer* layer : layers)
        addLayer(layer);
    _enabledLayer = 0;
    if (!_layers.empty() && _layers[0])
        addChild(_layers[0]);
    return true;
}

std::string LayerMultiplex::getDescription() const
{
    char text[80];
    std::snprintf(text, sizeof text, "<LayerMultiplex | Tag = %d, Layers = %d", _tag,
                  static_cast<int>(_children.size()));
    return text;
}

// Takes a reference of its own, separate from the child list, so a layer stays alive while another
// is shown. The layer is not attached here; switchTo does that.
void LayerMultiplex::addLayer(Layer* layer)
{
    if (!layer || !mayHold(layer, "LayerMultiplex::addLayer"))
        return;
    layer->retain();
    _layers.push_back(layer);
}

// Counts the held layers as well as the attached children, because switchTo can later make any of
// them a child.
int LayerMultiplex::tallestPart(const Node* node) const
{
    int tallest = Node::tallestPart(node);
    for (const Layer* layer : _layers)
        if (layer)
            tallest = taller(tallest, layer->treeHeight(node));
    return tallest;
}

// The range tests must come before _layers[n] is read. A slot emptied by switchToAndReleaseMe also
// counts as no layer, though the logged total still includes it.
bool LayerMultiplex::canSwitchTo(int n) const
{
    if (n < 0 || static_cast<std::size_t>(n) >= _layers.size() || !_layers[n]) {
        log("LayerMultiplex: no layer at index %d (%d layers)", n, static_cast<int>(_layers.size()));
        return false;
    }
    return true;
}

// A refused index changes nothing. Switching to the layer already shown removes it with cleanup
// and adds it again; the reference in _layers keeps it alive in between.
void LayerMultiplex::switchTo(int n)
{
    if (!canSwitchTo(n))
        return;
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer])
        removeChild(_layers[_enabledLayer], true);
    _enabledLayer = static_cast<std::uint32_t>(n);
    addChild(_layers[n]);
}

void LayerMultiplex::switchToAndReleaseMe(int n)
{
    // Switching to the current layer is refused here, unlike in switchTo: its slot would be
    // emptied first, and addChild would then get null.
    if (!canSwitchTo(n) || static_cast<std::uint32_t>(n) == _enabledLayer)
        return;
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer]) {
        removeChild(_layers[_enabledLayer], true);
        _layers[_enabledLayer]->release();
        // The slot is emptied rather than erased, so the other indices stay valid. After going
        // from 0 to 2 among three layers, 1 and 2 still work and 0 is refused from then on.
        _layers[_enabledLayer] = nullptr;
    }
    _enabledLayer = static_cast<std::uint32_t>(n);
    addChild(_layers[n]);
}

} // namespace ge
