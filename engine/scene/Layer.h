/*
 * Keeps a node's input switches next to the listeners that go with them, and builds three kinds of
 * layer on that base. Touch, key and acceleration events have virtual callbacks for subclasses to
 * override, while flags such as _touchEnabled record what is switched on. LayerColor adds four
 * corners, four colours and a blend setting, with draw() and onDraw() for output. LayerGradient
 * inherits that drawing and supplies its own updateColor(). LayerMultiplex holds a list of
 * retained layers and the index of the current one.
 */
#pragma once
// Window-sized nodes that take input (Layer), a plain colour fill
// (LayerColor), a four-corner gradient (LayerGradient) and a switcher that
// shows one layer of a list (LayerMultiplex).
#include <cstdint>
#include <vector>

#include "engine/foundation/Event.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class Acceleration;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;

class Layer : public Node {
public:
    // Touch modes: every touch of an event at once, or one touch at a time.
    enum : int {
        ALL_AT_ONCE = 0,
        ONE_BY_ONE = 1
    };

    static Layer* create();
    bool init() override;
    std::string getDescription() const override;

    // The result tells whether the layer claims the touch. Menu, for example, returns true only
    // when an enabled item was hit.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // The list callbacks go with ALL_AT_ONCE. They return nothing, so unlike onTouchBegan they
    // have no way to claim a single touch.
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);

    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return _touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {}
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);
    // Keypad and keyboard share one flag: switching either on or off does the same to the other.
    virtual bool isKeypadEnabled() const { return _keyboardEnabled; }
    virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }

    bool isTouchEnabled() const { return _touchEnabled; }
    void setTouchEnabled(bool enabled);

    EventListener* getTouchListener() const { return _touchListener; }

    Layer();
    ~Layer() override;

protected:
    // All three switches start off, so a new layer has to be told which input it wants.
    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    // Menu adds a listener of its own in initWithArray without storing it here, so do not count on
    // this field to find a menu's listener.
    EventListener* _touchListener = nullptr; // held by the dispatcher
    EventListenerKeyboard* _keyboardListener = nullptr;
    EventListenerAcceleration* _accelerationListener = nullptr;
    int _touchMode = ALL_AT_ONCE;
    bool _swallowsTouches = true;

private:
    // Takes the pointer by reference so that the caller's field itself can be changed. A field of
    // type EventListenerKeyboard* does not bind to this parameter; it needs a variable of the base
    // pointer type.
    void removeListener(EventListener*& listener);
    void sendTouchScriptEvent(int code, Touch* touch, Event* event, std::int32_t* result);
    void sendTouchesScriptEvent(int code, const std::vector<Touch*>& touches, Event* event);
};

class LayerColor : public Layer, public BlendProtocol {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);
    std::string getDescription() const override;

    void setContentSize(const Size& size) override;
    void changeWidthAndHeight(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // Only stores the pair; nothing is redrawn or recomputed by this call.
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // Points at the layer's own array of four entries, so it must not be used after the layer is
    // gone.
    const Color4F* getSquareColors() const { return _squareColors; }

    LayerColor() = default;

protected:
    void updateColor() override;
    void onDraw(const Mat4& transform, std::uint32_t flags);
    bool clearsView() const;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];
};

class LayerGradient : public LayerColor {
public:
    static LayerGradient* create();
    // Declaring create() here hides the LayerColor versions, so LayerGradient::create(color) with
    // a single colour does not compile.
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    bool init() override;
    // These overloads would hide the single-colour ones of LayerColor by name; the
    // using-declaration below keeps those callable on a gradient.
    virtual bool initWithColor(const Color4B& start, const Color4B& end);
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);
    using LayerColor::initWithColor;
    std::string getDescription() const override;

    // The start colour is the node colour itself, so a plain setColor() on a gradient moves its
    // start too. The end colour has its own field.
    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return getColor(); }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(std::uint8_t opacity);
    std::uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(std::uint8_t opacity);
    std::uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

    LayerGradient() = default;

protected:
    void updateColor() override;

    Color3B _startColor{0, 0, 0};
    Color3B _endColor{0, 0, 0};
    // Each end has its own opacity, held apart from the node's; both begin fully opaque.
    std::uint8_t _startOpacity = 255;
    std::uint8_t _endOpacity = 255;
    // The default has no sideways part and points straight down, as y grows upwards.
    Vec2 _alongVector{0, -1};
    bool _compressedInterpolation = true;
};

class LayerMultiplex : public Layer {
public:
    static LayerMultiplex* create();
    static LayerMultiplex* createWithArray(const Vector<Layer*>& layers);

    bool init() override;
    bool initWithArray(const Vector<Layer*>& layers);
    std::string getDescription() const override;

    // A layer that holds the multiplex (itself included) is refused with a
    // log line: the two would keep each other alive.
    void addLayer(Layer* layer);
    // An index outside the list, or a slot emptied by switchToAndReleaseMe,
    // is refused with a log line and nothing changes.
    void switchTo(int n);
    // The slot is emptied, not erased, so the other layers keep their indexes, but an index that
    // worked before can be refused afterwards.
    void switchToAndReleaseMe(int n);
    int getEnabledLayer() const { return static_cast<int>(_enabledLayer); }

    LayerMultiplex() = default;
    ~LayerMultiplex() override;

protected:
    // The layers it holds, shown or not.
    int tallestPart(const Node* node) const override;

    // Starts at 0 even while the list is empty, so a 0 from getEnabledLayer() does not prove that
    // a layer is there.
    std::uint32_t _enabledLayer = 0;
    // Plain pointers do not count references by themselves: code that adds or drops an entry must
    // pair retain and release, and code that walks the list must expect null.
    std::vector<Layer*> _layers; // retained; a released slot holds null

private:
    // Takes a signed index so that a negative one can be told apart and refused; _enabledLayer is
    // unsigned.
    bool canSwitchTo(int n) const;
};

} // namespace ge
