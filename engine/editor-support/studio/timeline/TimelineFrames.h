#pragma once
// Key frames of studio timelines: each kind writes one property of a node when
// its timeline enters it, and the tweening kinds interpolate towards the next
// key frame on the frames between.
#include "engine/foundation/Color.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {
class Node;
class Sprite;
class SpriteFrame;
} // namespace ge

namespace ge::studio::timeline {

class Timeline;
class ActionTimeline;

class Frame : public Ref {
public:
    ~Frame() override;

    virtual void setFrameIndex(unsigned int frameIndex) { _frameIndex = frameIndex; }
    virtual unsigned int getFrameIndex() const { return _frameIndex; }
    // The timeline holding the frame; set by the timeline, cleared when it lets go.
    virtual void setTimeline(Timeline* timeline) { _timeline = timeline; }
    virtual Timeline* getTimeline() const { return _timeline; }
    // The frame keeps its node alive while it may still write into it.
    virtual void setNode(Node* node);
    virtual Node* getNode() const { return _node; }
    virtual void setTween(bool tween) { _tween = tween; }
    virtual bool isTween() const { return _tween; }
    virtual void setTweenType(const int& tweenType) { _tweenType = tweenType; }
    virtual int getTweenType() const { return _tweenType; }
    virtual void setEasingParams(const std::vector<float>& params) { _easingParams = params; }
    virtual const std::vector<float>& getEasingParams() const { return _easingParams; }
    virtual bool isEnterWhenPassed() const { return _enterWhenPassed; }

    // Writes the frame's value into the node; `nextFrame` is the key frame the
    // span tweens towards (the frame itself when it is the last).
    virtual void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) = 0;
    virtual void apply(float percent);
    virtual Frame* clone() = 0;

protected:
    Frame() = default;

    virtual void applyTweenedValue(float percent) {}
    virtual float easePercent(float percent);
    virtual void fireFrameEvent();
    virtual void copyFrameProperties(Frame* source);

    unsigned int _frameIndex = 0;
    bool _tween = true;
    bool _enterWhenPassed = false;
    int _tweenType = 0;
    std::vector<float> _easingParams;
    Timeline* _timeline = nullptr;
    // The node it drives, held by the tree: an action kept elsewhere (the
    // cache's prototype) must not keep it alive.
    WeakHandle<Node> _node;
};

class VisibleFrame : public Frame {
public:
    static VisibleFrame* create();
    void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

private:
    bool _visible = true;
};

class TextureFrame : public Frame {
public:
    static TextureFrame* create();
    ~TextureFrame() override;
    void setNode(Node* node) override;
    // A name set alone is read when the frame is entered, as a sprite's
    // would be.
    void setTextureName(const std::string& textureName);
    const std::string& getTextureName() const { return _textureName; }
    // A frame read from a layout: entering it reads no file. The picture is
    // its file's, decoded within the layout's load; null for a sheet's frame
    // (found by name when entered) or a picture the load refused (the sprite
    // is left as it is).
    void setLoadedPicture(const std::string& textureName, SpriteFrame* picture);
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

private:
    WeakHandle<Sprite> _sprite; // the node, when it is a sprite
    std::string _textureName;
    Retained<SpriteFrame> _picture;
    bool _loaded = false;
};

class RotationFrame : public Frame {
public:
    static RotationFrame* create();
    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    float _rotation = 0;
    float _betweenRotation = 0;
};

class SkewFrame : public Frame {
public:
    static SkewFrame* create();
    void setSkewX(float skewX) { _skewX = skewX; }
    float getSkewX() const { return _skewX; }
    void setSkewY(float skewY) { _skewY = skewY; }
    float getSkewY() const { return _skewY; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;
    // The node setters the kind writes through.
    virtual void writeSkew(float x, float y);

    float _skewX = 0;
    float _skewY = 0;
    float _betweenSkewX = 0;
    float _betweenSkewY = 0;
};

// Skews whose two values are the node's rotation-skew X and Y.
class RotationSkewFrame : public SkewFrame {
public:
    static RotationSkewFrame* create();
    Frame* clone() override;

protected:
    void writeSkew(float x, float y) override;
};

class PositionFrame : public Frame {
public:
    static PositionFrame* create();
    void setPosition(const Vec2& position) { _position = position; }
    const Vec2& getPosition() const { return _position; }
    void setX(float x) { _position.x = x; }
    float getX() const { return _position.x; }
    void setY(float y) { _position.y = y; }
    float getY() const { return _position.y; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    Vec2 _position;
    float _betweenX = 0;
    float _betweenY = 0;
};

class ScaleFrame : public Frame {
public:
    static ScaleFrame* create();
    void setScale(float scale) { _scaleX = _scaleY = scale; }
    void setScaleX(float scaleX) { _scaleX = scaleX; }
    float getScaleX() const { return _scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleY() const { return _scaleY; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    float _scaleX = 1;
    float _scaleY = 1;
    float _betweenScaleX = 0;
    float _betweenScaleY = 0;
};

class AnchorPointFrame : public Frame {
public:
    static AnchorPointFrame* create();
    void setAnchorPoint(const Vec2& point) { _anchorPoint = point; }
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    Vec2 _betweenAnchorPoint;
    Vec2 _anchorPoint{0.5f, 0.5f};
};

enum InnerActionType {
    LoopAction = 0,
    NoLoopAction = 1,
    SingleFrame = 2
};

// Plays the timeline action that runs on the frame's node itself.
class InnerActionFrame : public Frame {
public:
    static InnerActionFrame* create();
    void setInnerActionType(InnerActionType type) { _innerActionType = type; }
    InnerActionType getInnerActionType() const { return _innerActionType; }
    void setStartFrameIndex(int index);
    int getStartFrameIndex() const { return _startFrameIndex; }
    void setEndFrameIndex(int index);
    int getEndFrameIndex() const { return _endFrameIndex; }
    void setSingleFrameIndex(int index) { _singleFrameIndex = index; }
    int getSingleFrameIndex() const { return _singleFrameIndex; }
    void setEnterWithName(bool enterWithName) { _enterWithName = enterWithName; }
    void setAnimationName(const std::string& name);
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    // The animation name that plays the whole inner action.
    static const char* const AnimationAllName;

private:
    InnerActionType _innerActionType = SingleFrame;
    int _startFrameIndex = 0;
    int _endFrameIndex = 0;
    int _singleFrameIndex = 0;
    std::string _animationName;
    bool _enterWithName = false;
};

class ColorFrame : public Frame {
public:
    static ColorFrame* create();
    void setColor(const Color3B& color) { _color = color; }
    Color3B getColor() const { return _color; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    Color3B _color{255, 255, 255};
    int _betweenRed = 0;
    int _betweenGreen = 0;
    int _betweenBlue = 0;
};

class AlphaFrame : public Frame {
public:
    static AlphaFrame* create();
    void setAlpha(std::uint8_t alpha) { _alpha = alpha; }
    std::uint8_t getAlpha() const { return _alpha; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTweenedValue(float percent) override;

private:
    std::uint8_t _alpha = 255;
    int _betweenAlpha = 0;
};

// Raises a frame event on its action when the timeline enters it, also when
// a step jumps over it.
class EventFrame : public Frame {
public:
    static EventFrame* create();
    void init();
    void setEvent(const std::string& event) { _event = event; }
    const std::string& getEvent() const { return _event; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

private:
    std::string _event;
};

class ZOrderFrame : public Frame {
public:
    static ZOrderFrame* create();
    void setZOrder(int zOrder) { _zOrder = zOrder; }
    int getZOrder() const { return _zOrder; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

private:
    int _zOrder = 0;
};

class BlendFuncFrame : public Frame {
public:
    static BlendFuncFrame* create();
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    BlendFunc getBlendFunc() const { return _blendFunc; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

private:
    BlendFunc _blendFunc{1, 771};
};

// Starts or stops the node (or its "playable_extension" component).
class PlayableFrame : public Frame {
public:
    static PlayableFrame* create();
    void setPlayableAct(const std::string& act) { _playableAct = act; }
    const std::string& getPlayableAct() const { return _playableAct; }
    void enterKeyFrame(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    static const char* const PlayableExtensionName;

private:
    std::string _playableAct;
};

} // namespace ge::studio::timeline
