/*
 * Builds animations from frames with a delay in units, a time per unit and a number of loops.
 * _totalDelayUnits has to match the sum of the frames' units, as Animate divides by it to place
 * the frames in a loop. addSpriteFrame() keeps it in step for single frames, and the adders for
 * files and textures go through it.
 */
#include "engine/actions/Animation.h"

#include "engine/actions/Action.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrame.h"

#include <new>

namespace ge {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    return initAndAutorelease(new (std::nothrow) AnimationFrame(), [&](AnimationFrame* frame) {
        return frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    });
}

AnimationFrame::~AnimationFrame()
{
    if (_spriteFrame)
        _spriteFrame->release();
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    // A caller may pass in the user information this frame already holds; there is nothing to copy
    // then.
    if (&userInfo != &_userInfo)
        _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame)
{
    assignRetained(_spriteFrame, frame);
}

AnimationFrame* AnimationFrame::clone() const
{
    // A frame without a sprite frame can be cloned as well; Animate then leaves the sprite's
    // picture as it is.
    return create(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
}

// ---------------------------------------------------------------- Animation

Animation* Animation::create()
{
    return initAndAutorelease(new (std::nothrow) Animation(), [](Animation* animation) { return animation->init(); });
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    return initAndAutorelease(new (std::nothrow) Animation(), [&](Animation* animation) {
        return animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    });
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    return initAndAutorelease(new (std::nothrow) Animation(), [&](Animation* animation) {
        return animation->initWithSpriteFrames(frames, delay, loops);
    });
}

bool Animation::init()
{
    _loops = 1;
    _delayPerUnit = 0.0f;
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    _frames = frames;
    // The frames are dereferenced here, so none may be null. Units of 1, 2 and 1 add up to 4.
    for (AnimationFrame* frame : _frames)
        _totalDelayUnits += frame->getDelayUnits();
    return true;
}

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    _delayPerUnit = delay;
    _loops = loops;
    for (SpriteFrame* frame : frames)
        addSpriteFrame(frame);
    return true;
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    // One unit and no user information: frames added this way last equally long, and Animate posts
    // no event for them.
    _frames.pushBack(AnimationFrame::create(frame, 1.0f, ValueMap()));
    _totalDelayUnits += 1.0f;
}

void Animation::addSpriteFrameWithFile(const std::string& filename)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    // Without a texture there is no size to build a frame from, so the animation stays as it was.
    if (!texture)
        return;
    const Size size = texture->getContentSize();
    addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height)));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect)
{
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

Animation* Animation::clone() const
{
    // The copy holds the same frame objects, so a change made to one of them shows in both
    // animations; the total of the units is summed anew.
    Animation* copy = create(_frames, _delayPerUnit, _loops);
    // create() takes no such flag, so it has to be carried over separately.
    if (copy)
        copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    return copy;
}

} // namespace ge
