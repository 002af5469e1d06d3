/*
 * Plays the movements of one armature: it picks a movement from the animation data, hands each
 * bone's part to that bone's tween, and steps itself and the tweens together. Starting a movement,
 * directly or from a list, ends in startMovement; onProgress moves the loop state on at the end of
 * a pass and starts the next list entry. Events are queued during a step and delivered by update
 * once the tweens have moved. Listeners may replace the player or the armature, so the methods
 * hold what they use and test the binding again afterwards.
 */
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/Tween.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ge::studio {

namespace {

// The playing tweens and their bones, held while they step: a key frame may
// start a movement on a nested armature whose listener takes this armature
// (and its bones) apart.
struct HeldTweens {
    // The copy also keeps the loop steady: a key frame that starts a movement clears and refills
    // the player's own list while this one is being walked.
    explicit HeldTweens(const std::vector<Tween*>& list)
    {
        for (Tween* tween : list) {
            tweens.pushBack(tween);
            if (Bone* bone = tween->getBone())
                bones.pushBack(bone);
        }
    }
    Vector<Tween*> tweens;
    Vector<Bone*> bones;
};

} // namespace

// The player comes back autoreleased, so whoever keeps it must retain it, as
// Armature::setAnimation does. Null means it could not be made.
ArmatureAnimation* ArmatureAnimation::create(Armature* armature)
{
    auto* animation = new (std::nothrow) ArmatureAnimation();
    if (animation && animation->init(armature)) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

ArmatureAnimation::~ArmatureAnimation()
{
    clearQueues();
    if (_animationData)
        _animationData->release();
    if (_userObject)
        _userObject->release();
}

// Each queued frame event owns a reference on its bone, taken in queueFrameEvent; dropping events
// undelivered has to give those back.
void ArmatureAnimation::clearQueues()
{
    for (FrameEvent& event : _frameEventQueue)
        if (event.bone)
            event.bone->release();
    _frameEventQueue.clear();
    _movementEventQueue.clear();
}

// Null unbinds the player, which is how an armature lets go of one it replaces. The tweens are
// forgotten, not stopped, because they belong to the bones and may already serve the new player.
bool ArmatureAnimation::init(Armature* armature)
{
    _armature = armature;
    _tweenList.clear();
    return true;
}

void ArmatureAnimation::pause()
{
    for (Tween* tween : _tweenList)
        tween->pause();
    ProcessBase::pause();
}

void ArmatureAnimation::resume()
{
    for (Tween* tween : _tweenList)
        tween->resume();
    ProcessBase::resume();
}

// The list is emptied as well, so a later resume reaches no tween until a movement is started
// again.
void ArmatureAnimation::stop()
{
    for (Tween* tween : _tweenList)
        tween->stop();
    _tweenList.clear();
    ProcessBase::stop();
}

void ArmatureAnimation::setSpeedScale(float speedScale)
{
    if (speedScale == _speedScale)
        return;
    _speedScale = speedScale;
    // The movement's own scale multiplies the requested speed: speed 2 on a movement of scale 0.5
    // plays at 1.
    _playbackScale = _movementData ? speedScale * _movementData->scale : speedScale;
    if (!_armature)
        return;
    for (const auto& entry : _armature->getBoneDic()) {
        Bone* bone = entry.second;
        bone->getTween()->setPlaybackScale(_playbackScale);
        // A nested armature takes the combined scale as its speed, so scales multiply down the
        // nesting: 1.5 here and a nested movement of scale 2 give 3.
        if (Armature* child = bone->getChildArmature())
            if (child->getAnimation())
                child->getAnimation()->setSpeedScale(_playbackScale);
    }
}

// The movement already playing is untouched; the new data serves the next lookup by name or index.
void ArmatureAnimation::setAnimationData(AnimationData* data)
{
    if (data == _animationData)
        return;
    if (data)
        data->retain();
    if (_animationData)
        _animationData->release();
    _animationData = data;
}

void ArmatureAnimation::setUserObject(Ref* object)
{
    if (object == _userObject)
        return;
    // The animation itself, its armature or a node holding that armature
    // would keep the animation alive and be kept by it for good.
    const auto* node = dynamic_cast<const Node*>(object);
    if (object == this || (node && _armature && (node == _armature || node->holds(_armature)))) {
        log("ArmatureAnimation: a user object that holds the animation is refused");
        return;
    }
    if (object)
        object->retain();
    if (_userObject)
        _userObject->release();
    _userObject = object;
}

// The list holds plain pointers, so Armature::removeBone calls this before it lets the bone go.
void ArmatureAnimation::removeTween(Tween* tween)
{
    _tweenList.erase(std::remove(_tweenList.begin(), _tweenList.end(), tween), _tweenList.end());
}

int ArmatureAnimation::getMovementCount() const
{
    return _animationData ? _animationData->getMovementCount() : 0;
}

std::string ArmatureAnimation::getCurrentMovementID() const
{
    return _completed ? std::string() : _movementID;
}

// A direct play leaves any movement list, since false is passed for onList and advanceMovementList
// then does nothing.
void ArmatureAnimation::play(const std::string& movementName, int transitionLength, int loop)
{
    startMovement(movementName, transitionLength, loop, false);
}

// Sets up this player's timing first, then gives every bone its part, then applies the pose. An
// empty or unknown name returns before anything is written, so the current movement goes on.
void ArmatureAnimation::startMovement(const std::string& movementName, int transitionLength, int loop, bool onList)
{
    if (movementName.empty() || !_animationData)
        return;
    // Held locally because a listener reached from the bone loop may start another movement or
    // change the animation data while this record is still being read.
    const Retained<MovementData> movement(_animationData->getMovement(movementName));
    if (!movement)
        return;
    _movementData = movement;
    // A nested armature's listener, reached from a key frame below, may take
    // the armature and its bones away.
    const KeepAlive self(this);
    Armature* armature = _armature;
    const KeepAlive keptArmature(armature);
    _duration = movement->duration;
    _movementID = movementName;
    _playbackScale = _speedScale * movement->scale;

    // Both -1 here and a negative loop below mean the movement's own setting: with a
    // transitionDuration of 5, -1 becomes 5.
    if (transitionLength == -1)
        transitionLength = movement->transitionDuration;
    const int tweenDuration = movement->tweenDuration == 0 ? _duration : movement->tweenDuration;
    const int easing = movement->easing;
    if (loop < 0)
        loop = movement->loop ? 1 : 0;

    _onMovementList = onList;
    ProcessBase::play(transitionLength, tweenDuration, loop, easing);
    // Set after ProcessBase::play so that these states stand. The ENTER states cover the first
    // pass, at whose end onProgress goes over to _tweenDuration; a single frame has no such phase
    // and completes directly.
    if (_duration == 0) {
        _loopState = LOOP_STATE_SINGLE_FRAME;
    } else {
        _loopState = loop ? LOOP_STATE_LOOP_ENTER : LOOP_STATE_ONCE_ENTER;
        _tweenDuration = tweenDuration;
    }

    _tweenList.clear();
    if (armature) {
        // The loop walks a copy that holds the bones, since a listener may empty or rebuild the
        // armature's dictionary meanwhile.
        Vector<Bone*> bones;
        for (const auto& entry : armature->getBoneDic())
            bones.pushBack(entry.second);
        for (Bone* bone : bones) {
            // A listener rebuilt the armature or replaced this player.
            if (_armature != armature)
                return;
            MovementBoneData* movementBone = movement->getMovementBoneData(bone->getName());
            Tween* tween = bone->getTween();
            if (movementBone && !movementBone->frames.empty()) {
                _tweenList.push_back(tween);
                // Written before tween->play, which is given this same record.
                movementBone->duration = static_cast<float>(movement->duration);
                tween->play(movementBone, transitionLength, tweenDuration, loop, easing);
                tween->setPlaybackScale(_playbackScale);
                if (Armature* child = bone->getChildArmature())
                    if (child->getAnimation())
                        child->getAnimation()->setSpeedScale(_playbackScale);
            } else if (!bone->isIgnoreMovementBoneData()) {
                bone->changeDisplayWithIndex(-1, false);
                tween->stop();
            }
        }
        // Poses apply at once; events of that step arrive before play returns.
        armature->update(0);
    }
}

void ArmatureAnimation::playWithIndex(int index, int transitionLength, int loop)
{
    if (!_animationData || index < 0 || static_cast<std::size_t>(index) >= _animationData->movementNames.size())
        return;
    play(_animationData->movementNames[static_cast<std::size_t>(index)], transitionLength, loop);
}

// The loop flag is for the list as a whole, not for its movements. The first movement starts
// within this call.
void ArmatureAnimation::playWithNames(const std::vector<std::string>& names, int transitionLength, bool loop)
{
    if (names.empty())
        return;
    _movementList = names;
    _movementListLoop = loop;
    _movementListDurationTo = transitionLength;
    _onMovementList = true;
    _movementIndex = 0;
    advanceMovementList();
}

// One bad index drops the whole call before the current list is touched.
void ArmatureAnimation::playWithIndexes(const std::vector<int>& indexes, int transitionLength, bool loop)
{
    if (!_animationData)
        return;
    std::vector<std::string> names;
    for (int index : indexes) {
        if (index < 0 || static_cast<std::size_t>(index) >= _animationData->movementNames.size())
            return;
        names.push_back(_animationData->movementNames[static_cast<std::size_t>(index)]);
    }
    playWithNames(names, transitionLength, loop);
}

// _movementIndex names the entry to start next. Looping over three names it runs 0, 1, 2 and (2 +
// 1) % 3 = 0; otherwise it stops at 3 and nothing more starts.
void ArmatureAnimation::advanceMovementList()
{
    if (!_onMovementList || _movementList.empty())
        return;
    // The movement's listeners may take the armature (and this player) away
    // or play something else: the list is brought up to date first, and
    // nothing is written after the movement starts.
    if (_movementListLoop) {
        // A copy, because a listener may call playWithNames and replace the list while the name is
        // still in use.
        const std::string name = _movementList[_movementIndex];
        _movementIndex = (_movementIndex + 1) % static_cast<unsigned>(_movementList.size());
        // Loop 0 overrides the movement's own flag: a looping movement would never complete and
        // the list would stand still.
        startMovement(name, _movementListDurationTo, 0, true);
    } else if (_movementIndex < _movementList.size()) {
        const std::string name = _movementList[_movementIndex];
        ++_movementIndex;
        startMovement(name, _movementListDurationTo, 0, true);
    }
}

// Accepts frames 0 to duration - 1 of the current movement and moves the player and its tweens
// there together.
void ArmatureAnimation::gotoAndPlay(int frameIndex)
{
    if (!_movementData || frameIndex < 0 || frameIndex >= _movementData->duration)
        return;
    const KeepAlive self(this);
    Armature* armature = _armature;
    const KeepAlive keptArmature(armature);
    // Inside a frame event listener the flag is already true, so the old value is put back at the
    // end instead of false.
    const bool suppressed = _suppressFrameEvents;
    _suppressFrameEvents = true;
    _playing = true;
    _paused = _completed = false;
    seekFrame(frameIndex);
    // Frame 5 of 11 gives 5 / 10 = 0.5, and the last frame gives 1. A single frame would divide by
    // zero, so it gets 0.
    _progress = _duration > 1 ? static_cast<float>(_frameIndex) / static_cast<float>(_duration - 1) : 0.0f;
    _currentFrame = static_cast<float>(_passLength) * _progress;
    const HeldTweens held(_tweenList);
    for (Tween* tween : held.tweens)
        tween->gotoAndPlay(frameIndex);
    if (armature && _armature == armature)
        armature->update(0);
    _suppressFrameEvents = suppressed;
}

void ArmatureAnimation::gotoAndPause(int frameIndex)
{
    // The order matters: gotoAndPlay clears _paused, so pausing first would be undone.
    gotoAndPlay(frameIndex);
    pause();
}

void ArmatureAnimation::update(float dt)
{
    // A listener (this player's, or a nested armature's reached from a key
    // frame) may rebuild the armature, dropping this player, or take the
    // armature out of the tree: both stay alive until the frame is over.
    const KeepAlive self(this);
    const KeepAlive armature(_armature);
    ProcessBase::update(dt);
    {
        // Taken after the player's own step, so a movement started during that step moves its own
        // tweens here.
        const HeldTweens held(_tweenList);
        for (Tween* tween : held.tweens)
            tween->update(dt);
    }
    while (!_frameEventQueue.empty()) {
        FrameEvent event = std::move(_frameEventQueue.front());
        // Removed before the listener runs: a listener that calls play comes back into update
        // through the armature, and would otherwise be given the same event again.
        _frameEventQueue.pop_front();
        _suppressFrameEvents = true;
        // A copy: the listener may replace itself.
        const FrameEventListener listener = _frameEventListener;
        if (listener)
            listener(event.bone, event.eventName, event.originFrameIndex, event.currentFrameIndex);
        _suppressFrameEvents = false;
        if (event.bone)
            event.bone->release();
    }
    // Movement events follow the frame events of the same step. Those queued by a listener are
    // delivered in this loop too.
    while (!_movementEventQueue.empty()) {
        MovementEvent event = std::move(_movementEventQueue.front());
        _movementEventQueue.pop_front();
        const MovementEventListener listener = _movementEventListener;
        if (listener)
            listener(event.armature, event.type, event.movementName);
    }
}

// Does nothing until a pass is full. Each state then decides which event to queue and how the
// surplus beyond the pass carries over.
void ArmatureAnimation::onProgress()
{
    if (_progress < 1.0f)
        return;
    switch (_loopState) {
    case LOOP_STATE_SINGLE_FRAME:
    case LOOP_STATE_ONCE:
        _progress = 1.0f;
        _completed = true;
        _playing = false;
        // Queued before the list advances, because startMovement overwrites _movementID and the
        // event must carry the finished movement's name.
        queueMovementEvent(_armature, MOVEMENT_COMPLETE, _movementID);
        advanceMovementList();
        break;
    case LOOP_STATE_ONCE_ENTER:
        _loopState = LOOP_STATE_ONCE;
        // The surplus moves into the movement proper: progress 1.2 of a 10 frame pass is frame 2,
        // which is 0.1 of a 20 frame tween.
        _currentFrame = (_progress - 1) * static_cast<float>(_passLength);
        _progress = _tweenDuration != 0 ? _currentFrame / static_cast<float>(_tweenDuration) : 1.0f;
        // A pass that overshoots the whole movement ends at the next pass end.
        if (_progress >= 1.0f)
            break;
        _passLength = _tweenDuration;
        queueMovementEvent(_armature, MOVEMENT_START, _movementID);
        break;
    case LOOP_STATE_LOOP_ENTER:
        _loopState = LOOP_STATE_LOOPING;
        _progress = std::fmod(_progress, 1.0f);
        _currentFrame = _passLength != 0 ? std::fmod(_currentFrame, static_cast<float>(_passLength)) : 0.0f;
        // At least one frame, so a tween duration of 0 does not leave the loop with an empty pass.
        _passLength = _tweenDuration > 0 ? _tweenDuration : 1;
        queueMovementEvent(_armature, MOVEMENT_START, _movementID);
        break;
    default:
        if (_passLength != 0)
            _currentFrame = std::fmod(_currentFrame, static_cast<float>(_passLength));
        // One event for each call, however many passes a long step covered: frame 45 of a 20 frame
        // pass wraps to 5 and reports once.
        queueMovementEvent(_armature, MOVEMENT_LOOP_COMPLETE, _movementID);
        break;
    }
}

// With no listener set the event is dropped, not kept for one set later.
void ArmatureAnimation::queueMovementEvent(Armature* armature, MovementEventType type, const std::string& movementName)
{
    if (_movementEventListener)
        _movementEventQueue.push_back(MovementEvent{armature, type, movementName});
}

void ArmatureAnimation::queueFrameEvent(Bone* bone, const std::string& eventName, int originFrameIndex,
                                        int currentFrameIndex)
{
    if (!_frameEventListener)
        return;
    // Keeps the bone alive until delivery, even if the armature removes it first; update or
    // clearQueues releases it.
    if (bone)
        bone->retain();
    _frameEventQueue.push_back(FrameEvent{bone, eventName, originFrameIndex, currentFrameIndex});
}

} // namespace ge::studio
