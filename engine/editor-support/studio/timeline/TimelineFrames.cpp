/*
 * Key frames write one node property when entered, and the tweening kinds store the difference to
 * the next key so that later calls can blend between the two. Control runs from enterKeyFrame,
 * which writes the exact value and computes the differences, to apply, which eases the percent and
 * hands it to the kind's applyTweenedValue. That order matters, because apply works from what the
 * last entry stored. Kinds without an applyTweenedValue hold their value until another key is
 * entered. Clones carry the settings but no node or timeline, so they must be bound before they
 * have any effect.
 */
#include "engine/editor-support/studio/timeline/TimelineFrames.h"

#include "engine/actions/TweenFunction.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/PlayableProtocol.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TextureProtocol.h"

namespace ge::studio::timeline {

namespace {

// The init step has nothing to do and reports success; a kind that needs setup, such as
// EventFrame, runs it in its own create().
template <class T>
T* createFrame()
{
    return initAndAutorelease(new (std::nothrow) T(), [](T*) { return true; });
}

// The key frame a span tweens towards, read as the frame's own kind; a
// timeline a script filled with mixed kinds tweens towards the frame itself.
template <class T>
const T* nextOf(Frame* next, const T* self)
{
    // Falling back to self makes each difference zero, so the value holds through the span instead
    // of being read from a frame of another kind.
    const T* same = dynamic_cast<const T*>(next);
    return same ? same : self;
}

// The low 8 bits of the truncated value: an overshooting curve wraps.
std::uint8_t wrapByte(float value)
{
    // The step through int is needed because converting an out-of-range float straight to an
    // unsigned byte is undefined. 260.7 becomes 260 and then 4; -3.5 becomes -3 and then 253.
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

} // namespace

// Tested before the inner action's own animation names, so an animation registered under this same
// text can't be reached by name from a key frame.
const char* const InnerActionFrame::AnimationAllName = "-- ALL --";
// The component name PlayableFrame looks up when the node itself can't be started or stopped.
const char* const PlayableFrame::PlayableExtensionName = "playable_extension";

// ------------------------------------------------------------------ Frame

Frame::~Frame() = default;

void Frame::setNode(Node* node)
{
    // The handle is weak and does not keep the node alive, so code that writes through it tests it
    // for null first.
    _node = node;
}

// With tweening off the node keeps the value written on entry. With it on, percent is the position
// within the span, 0 at this key and 1 at the next, and easing may push it outside that range.
void Frame::apply(float percent)
{
    if (!_tween)
        return;
    // Types 0 and 10000 use the percent unchanged and skip the easing call.
    if (_tweenType != 0 && _tweenType != 10000)
        percent = easePercent(percent);
    applyTweenedValue(percent);
}

float Frame::easePercent(float percent)
{
    // The custom curve reads eight control values and the others at most one:
    // a frame carrying fewer eases by the curve's defaults instead of reading
    // past them.
    const std::size_t needed = _tweenType == -1 ? 8 : 1;
    // A null pointer asks for the curve's defaults. A type -1 frame with five values gets null,
    // while any other type with five values passes them on.
    const float* params = _easingParams.size() >= needed ? _easingParams.data() : nullptr;
    return easeByTweenType(_tweenType, params, percent);
}

// Does nothing for a frame that is in no timeline, or whose timeline is in no action.
void Frame::fireFrameEvent()
{
    if (_timeline && _timeline->getActionTimeline())
        _timeline->getActionTimeline()->dispatchFrameEvent(this);
}

// Copies only what all kinds share. The node, the timeline and the enter-when-passed flag stay as
// the new frame has them, so a kind that needs that flag must set it in its own creation.
void Frame::copyFrameProperties(Frame* source)
{
    _frameIndex = source->getFrameIndex();
    _tween = source->isTween();
    _tweenType = source->getTweenType();
    _easingParams = source->getEasingParams();
}

// ------------------------------------------------------------ VisibleFrame

VisibleFrame* VisibleFrame::create()
{
    return createFrame<VisibleFrame>();
}

void VisibleFrame::enterKeyFrame(Frame*, int)
{
    if (_node)
        _node->setVisible(_visible);
}

Frame* VisibleFrame::clone()
{
    VisibleFrame* frame = create();
    frame->setVisible(_visible);
    frame->copyFrameProperties(this);
    return frame;
}

// ------------------------------------------------------------ TextureFrame

TextureFrame* TextureFrame::create()
{
    return createFrame<TextureFrame>();
}

void TextureFrame::setNode(Node* node)
{
    Frame::setNode(node);
    // The cast is done once per binding. A node that is not a sprite leaves this null, and
    // entering the frame then does nothing.
    _sprite = dynamic_cast<Sprite*>(node);
}

TextureFrame::~TextureFrame() = default;

// Drops any picture held for the former name and clears the loaded mark, so the next entry
// resolves the new name afresh and may go to the texture by name.
void TextureFrame::setTextureName(const std::string& textureName)
{
    _textureName = textureName;
    _picture = nullptr;
    _loaded = false;
}

void TextureFrame::setLoadedPicture(const std::string& textureName, SpriteFrame* picture)
{
    _textureName = textureName;
    _picture = picture;
    // Set even when the picture is null: this mark is what stops enterKeyFrame from falling
    // through to setTexture for a picture that could not be loaded.
    _loaded = true;
}

void TextureFrame::enterKeyFrame(Frame*, int)
{
    if (!_sprite)
        return;
    // Remembered because changing the picture may also change the sprite's blend function, which
    // would undo a blend set by the user or by a BlendFuncFrame.
    const BlendFunc blend = _sprite->getBlendFunc();
    // The order decides the source: a cached sheet frame of this name wins over the held picture,
    // and the name is used as a texture only when no load has settled it.
    if (SpriteFrame* spriteFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName(_textureName))
        _sprite->setSpriteFrame(spriteFrame);
    else if (_picture)
        _sprite->setSpriteFrame(_picture.get());
    else if (!_loaded)
        _sprite->setTexture(_textureName);
    const BlendFunc now = _sprite->getBlendFunc();
    if (now.src != blend.src || now.dst != blend.dst)
        _sprite->setBlendFunc(blend);
}

Frame* TextureFrame::clone()
{
    TextureFrame* frame = create();
    // The fields are copied directly, since setTextureName would clear the picture and the loaded
    // mark.
    frame->_textureName = _textureName;
    frame->_picture = _picture;
    frame->_loaded = _loaded;
    frame->copyFrameProperties(this);
    return frame;
}

// ----------------------------------------------------------- RotationFrame

RotationFrame* RotationFrame::create()
{
    return createFrame<RotationFrame>();
}

void RotationFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    _node->setRotation(_rotation);
    // The plain difference is used, not the shorter way round: from 350 to 10 gives -340, so the
    // node turns back through 180.
    if (_tween)
        _betweenRotation = nextOf(nextFrame, this)->_rotation - _rotation;
}

void RotationFrame::applyTweenedValue(float percent)
{
    // From 10 to 50 the difference is 40, so a percent of 0.25 gives 20. A zero difference skips
    // the write, as the entry has already set the value.
    if (_node && _betweenRotation != 0)
        _node->setRotation(_rotation + _betweenRotation * percent);
}

Frame* RotationFrame::clone()
{
    RotationFrame* frame = create();
    frame->setRotation(_rotation);
    frame->copyFrameProperties(this);
    return frame;
}

// --------------------------------------------------------------- SkewFrame

SkewFrame* SkewFrame::create()
{
    return createFrame<SkewFrame>();
}

// The one step RotationSkewFrame replaces; entering and tweening are shared. It doesn't test the
// node, so callers must do so first.
void SkewFrame::writeSkew(float x, float y)
{
    _node->setSkewX(x);
    _node->setSkewY(y);
}

void SkewFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    writeSkew(_skewX, _skewY);
    if (_tween) {
        const SkewFrame* next = nextOf(nextFrame, this);
        _betweenSkewX = next->_skewX - _skewX;
        _betweenSkewY = next->_skewY - _skewY;
    }
}

void SkewFrame::applyTweenedValue(float percent)
{
    // Both values are written if either one changes, so the pair stays in step.
    if (_node && (_betweenSkewX != 0 || _betweenSkewY != 0))
        writeSkew(_skewX + _betweenSkewX * percent, _skewY + _betweenSkewY * percent);
}

Frame* SkewFrame::clone()
{
    SkewFrame* frame = create();
    frame->setSkewX(_skewX);
    frame->setSkewY(_skewY);
    frame->copyFrameProperties(this);
    return frame;
}

RotationSkewFrame* RotationSkewFrame::create()
{
    return createFrame<RotationSkewFrame>();
}

void RotationSkewFrame::writeSkew(float x, float y)
{
    _node->setRotationSkewX(x);
    _node->setRotationSkewY(y);
}

// Needs its own override: the inherited clone would create a plain SkewFrame, which writes to the
// other pair of node setters.
Frame* RotationSkewFrame::clone()
{
    RotationSkewFrame* frame = create();
    frame->setSkewX(_skewX);
    frame->setSkewY(_skewY);
    frame->copyFrameProperties(this);
    return frame;
}

// ----------------------------------------------------------- PositionFrame

PositionFrame* PositionFrame::create()
{
    return createFrame<PositionFrame>();
}

void PositionFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    _node->setPosition(_position);
    if (_tween) {
        auto* next = nextOf(nextFrame, this);
        _betweenX = next->_position.x - _position.x;
        _betweenY = next->_position.y - _position.y;
    }
}

void PositionFrame::applyTweenedValue(float percent)
{
    // Each write starts from the key's own position rather than the node's current one, so
    // rounding does not build up and moves made elsewhere during the span are overwritten.
    if (_node && (_betweenX != 0 || _betweenY != 0))
        _node->setPosition(Vec2(_position.x + _betweenX * percent, _position.y + _betweenY * percent));
}

Frame* PositionFrame::clone()
{
    PositionFrame* frame = create();
    frame->setPosition(_position);
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------------- ScaleFrame

ScaleFrame* ScaleFrame::create()
{
    return createFrame<ScaleFrame>();
}

void ScaleFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    _node->setScaleX(_scaleX);
    _node->setScaleY(_scaleY);
    if (_tween) {
        auto* next = nextOf(nextFrame, this);
        _betweenScaleX = next->_scaleX - _scaleX;
        _betweenScaleY = next->_scaleY - _scaleY;
    }
}

void ScaleFrame::applyTweenedValue(float percent)
{
    // Skipped only when both axes are unchanged; a change in one axis rewrites both.
    if (!_node || (_betweenScaleX == 0 && _betweenScaleY == 0))
        return;
    _node->setScaleX(_scaleX + _betweenScaleX * percent);
    _node->setScaleY(_scaleY + _betweenScaleY * percent);
}

Frame* ScaleFrame::clone()
{
    ScaleFrame* frame = create();
    frame->setScaleX(_scaleX);
    frame->setScaleY(_scaleY);
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------- AnchorPointFrame

AnchorPointFrame* AnchorPointFrame::create()
{
    return createFrame<AnchorPointFrame>();
}

void AnchorPointFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    if (_tween) {
        // Refers into the next frame, or into this one when the kinds differ, so it is used at
        // once and not kept.
        const Vec2& next = nextOf(nextFrame, this)->_anchorPoint;
        _betweenAnchorPoint = Vec2(next.x - _anchorPoint.x, next.y - _anchorPoint.y);
    }
    _node->setAnchorPoint(_anchorPoint);
}

void AnchorPointFrame::applyTweenedValue(float percent)
{
    if (_node && (_betweenAnchorPoint.x != 0 || _betweenAnchorPoint.y != 0))
        _node->setAnchorPoint(
            Vec2(_betweenAnchorPoint.x * percent + _anchorPoint.x, _betweenAnchorPoint.y * percent + _anchorPoint.y));
}

Frame* AnchorPointFrame::clone()
{
    AnchorPointFrame* frame = create();
    frame->setAnchorPoint(_anchorPoint);
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------- InnerActionFrame

InnerActionFrame* InnerActionFrame::create()
{
    return createFrame<InnerActionFrame>();
}

// Ignored while the frame is set to play by name. Call setEnterWithName first, as the mode at the
// time of the call decides which setters take effect.
void InnerActionFrame::setStartFrameIndex(int index)
{
    if (!_enterWithName)
        _startFrameIndex = index;
}

void InnerActionFrame::setEndFrameIndex(int index)
{
    if (!_enterWithName)
        _endFrameIndex = index;
}

// The mirror of the index setters: a name given before setEnterWithName(true) is dropped.
void InnerActionFrame::setAnimationName(const std::string& name)
{
    if (_enterWithName)
        _animationName = name;
}

void InnerActionFrame::enterKeyFrame(Frame*, int)
{
    if (!_node)
        return;
    // Another kind of action may run under the node's tag: only a timeline plays.
    auto* inner = dynamic_cast<ActionTimeline*>(_node->getActionByTag(_node->getTag()));
    if (!inner)
        return;
    // Keys that seek the action being sought (their own, or round a loop of
    // inner actions) would enter each other without end.
    if (inner->isSeeking()) {
        log("ActionTimeline: a key frame seeks an action that is already seeking (a loop of inner actions); ignored");
        return;
    }
    // A single frame is a jump and a pause, so the range and the clamp below do not apply to it.
    if (_innerActionType == SingleFrame) {
        inner->gotoFrameAndPause(_singleFrameIndex);
        return;
    }
    // These also serve as the range when a name is set but the inner action does not know it.
    int start = _startFrameIndex;
    int end = _endFrameIndex;
    if (_enterWithName) {
        if (_animationName == AnimationAllName) {
            start = 0;
            end = inner->getDuration();
        } else if (inner->IsAnimationInfoExists(_animationName)) {
            const AnimationInfo& info = inner->getAnimationInfo(_animationName);
            start = info.startIndex;
            end = info.endIndex;
        }
    }
    // The inner range never runs past the frames left in the outer action.
    if (_timeline && _timeline->getActionTimeline()) {
        const int duration = _timeline->getActionTimeline()->getDuration();
        // With an outer duration of 100, this key at 80 and an inner range of 10 to 50, the result
        // is 100 - 80 - 50 + 10 = -20. The end moves to 30, so the 20 inner frames fit the 20
        // left. The cast keeps the sum signed, without which it could not go negative.
        const int odd = duration - static_cast<int>(_frameIndex) - end + start;
        if (odd < 0)
            end += odd;
    }
    if (_innerActionType == LoopAction)
        inner->gotoFrameAndPlay(start, end, true);
    else if (_innerActionType == NoLoopAction)
        inner->gotoFrameAndPlay(start, end, false);
}

Frame* InnerActionFrame::clone()
{
    InnerActionFrame* frame = create();
    frame->setInnerActionType(_innerActionType);
    frame->setSingleFrameIndex(_singleFrameIndex);
    if (_enterWithName) {
        // Must come before setAnimationName, which ignores the name while this flag is off.
        frame->setEnterWithName(true);
        frame->setAnimationName(_animationName);
    } else {
        frame->setStartFrameIndex(_startFrameIndex);
        frame->setEndFrameIndex(_endFrameIndex);
    }
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------------- ColorFrame

ColorFrame* ColorFrame::create()
{
    return createFrame<ColorFrame>();
}

void ColorFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    _node->setColor(_color);
    if (_tween) {
        const Color3B& next = nextOf(nextFrame, this)->_color;
        // Kept as signed ints because a channel may fall: from 200 to 50 is -150, which at percent
        // 0.5 gives 125.
        _betweenRed = next.r - _color.r;
        _betweenGreen = next.g - _color.g;
        _betweenBlue = next.b - _color.b;
    }
}

void ColorFrame::applyTweenedValue(float percent)
{
    if (!_node || (_betweenRed == 0 && _betweenGreen == 0 && _betweenBlue == 0))
        return;
    _node->setColor(Color3B(wrapByte(_color.r + _betweenRed * percent), wrapByte(_color.g + _betweenGreen * percent),
                            wrapByte(_color.b + _betweenBlue * percent)));
}

Frame* ColorFrame::clone()
{
    ColorFrame* frame = create();
    frame->setColor(_color);
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------------- AlphaFrame

AlphaFrame* AlphaFrame::create()
{
    return createFrame<AlphaFrame>();
}

void AlphaFrame::enterKeyFrame(Frame* nextFrame, int)
{
    if (!_node)
        return;
    _node->setOpacity(_alpha);
    if (_tween)
        _betweenAlpha = nextOf(nextFrame, this)->_alpha - _alpha;
}

void AlphaFrame::applyTweenedValue(float percent)
{
    // Unlike the other tweening kinds this writes even when the difference is zero, so an opacity
    // set elsewhere during the span is replaced at each apply.
    if (_node)
        _node->setOpacity(wrapByte(_alpha + _betweenAlpha * percent));
}

Frame* AlphaFrame::clone()
{
    AlphaFrame* frame = create();
    frame->setAlpha(_alpha);
    frame->copyFrameProperties(this);
    return frame;
}

// -------------------------------------------------------------- EventFrame

EventFrame* EventFrame::create()
{
    EventFrame* frame = createFrame<EventFrame>();
    if (frame)
        frame->init();
    return frame;
}

void EventFrame::init()
{
    // Marks the frame as one to enter even when a step jumps past it. Clones get the mark too,
    // because clone goes through create().
    _enterWhenPassed = true;
}

void EventFrame::enterKeyFrame(Frame*, int currentFrameIndex)
{
    // The action is looked up through the timeline at each entry, so a frame
    // bound before it joined an action has nothing to go stale.
    ActionTimeline* action = _timeline ? _timeline->getActionTimeline() : nullptr;
    if (!action)
        return;
    const int index = static_cast<int>(_frameIndex);
    // An event outside the range the action is playing stays silent, even if the timeline enters
    // its frame; both ends of the range count as inside.
    if (index < action->getStartFrame() || index > action->getEndFrame())
        return;
    // Fires only once the playhead has reached the key: at current frame 12 an event at 10 fires
    // and one at 15 does not.
    if (index <= currentFrameIndex)
        fireFrameEvent();
}

Frame* EventFrame::clone()
{
    EventFrame* frame = create();
    frame->setEvent(_event);
    frame->copyFrameProperties(this);
    return frame;
}

// ------------------------------------------------------------- ZOrderFrame

ZOrderFrame* ZOrderFrame::create()
{
    return createFrame<ZOrderFrame>();
}

void ZOrderFrame::enterKeyFrame(Frame*, int)
{
    // Draw order changes in one step here, and nothing is blended between keys.
    if (_node)
        _node->setLocalZOrder(_zOrder);
}

Frame* ZOrderFrame::clone()
{
    ZOrderFrame* frame = create();
    frame->setZOrder(_zOrder);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------- BlendFuncFrame

BlendFuncFrame* BlendFuncFrame::create()
{
    return createFrame<BlendFuncFrame>();
}

void BlendFuncFrame::enterKeyFrame(Frame*, int)
{
    // The blend interface is separate from Node, so it is found by a cast. A node that lacks it,
    // or a null handle, gives null and is skipped.
    if (auto* blending = dynamic_cast<BlendProtocol*>(_node.get()))
        blending->setBlendFunc(_blendFunc);
}

Frame* BlendFuncFrame::clone()
{
    BlendFuncFrame* frame = create();
    frame->setBlendFunc(_blendFunc);
    frame->copyFrameProperties(this);
    return frame;
}

// ----------------------------------------------------------- PlayableFrame

PlayableFrame* PlayableFrame::create()
{
    return createFrame<PlayableFrame>();
}

void PlayableFrame::enterKeyFrame(Frame*, int)
{
    if (!_node)
        return;
    auto* playable = dynamic_cast<PlayableProtocol*>(_node.get());
    // The node itself has priority; the component is asked only when the node is not playable. A
    // missing component casts to null and ends the call below.
    if (!playable)
        playable = dynamic_cast<PlayableProtocol*>(_node->getComponent(PlayableExtensionName));
    if (!playable)
        return;
    // The text must match exactly, including case; any other value leaves the playable as it is.
    if (_playableAct == "start")
        playable->start();
    else if (_playableAct == "stop")
        playable->stop();
}

Frame* PlayableFrame::clone()
{
    PlayableFrame* frame = create();
    frame->setPlayableAct(_playableAct);
    frame->copyFrameProperties(this);
    return frame;
}

} // namespace ge::studio::timeline
