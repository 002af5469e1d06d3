/*
 * Plays named animations on a skeleton node through an animation state. Once the skeleton data is
 * loaded, initialize builds the state and stores the node in its renderer slot; update then
 * advances the state, poses the skeleton and recomputes its world transforms. Events travel back
 * from the state through forwardAnimationStateEvent to the node's dispatchStateEvent, which picks
 * one of four callbacks. Without skeleton data there is no state, and the playing calls return
 * null or do nothing.
 */
#include "engine/editor-support/skeleton/SkeletonAnimation.h"

#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/foundation/Log.h"

#include <new>

namespace skel {

namespace {

// Callbacks run inside the state's calls and may release the node: it stays
// alive until the call that reached them returns.
class KeepAlive {
public:
    explicit KeepAlive(ge::Ref* object) : _object(object) { _object->retain(); }
    ~KeepAlive() { _object->release(); }
    // A copy would release the node a second time without a retain to match.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    ge::Ref* _object;
};

// Calls a copy: the callback may replace itself while it runs.
template <class Callback, class... Args>
void call(const Callback& callback, Args... args)
{
    if (callback) {
        const Callback copy = callback;
        copy(args...);
    }
}

// Only the complete callback receives the loop count, and only the event callback receives the
// fired event; for the other kinds those arguments are ignored.
void dispatch(const StartListener& start, const EndListener& end, const CompleteListener& complete,
              const EventListener& event, int trackIndex, int kind, const skEvent* fired, int loopCount)
{
    switch (kind) {
    case 0: call(start, trackIndex); break;
    case 1: call(end, trackIndex); break;
    case 2: call(complete, trackIndex, loopCount); break;
    case 3: call(event, trackIndex, fired); break;
    default: break;
    }
}

} // namespace

void forwardAnimationStateEvent(AnimationState* state, int trackIndex, EventType kind, const skEvent* event,
                                int loopCount)
{
    // The cast relies on initialize having stored a SkeletonAnimation pointer in the slot; a state
    // with an empty slot reports to nobody.
    if (auto* node = static_cast<SkeletonAnimation*>(state->rendererObject))
        node->dispatchStateEvent(trackIndex, static_cast<int>(kind), event, loopCount);
}

void releaseTrackEntry(TrackEntry* entry)
{
    // The callbacks go first because the entry that points to them is given up below. An entry
    // without callbacks has a null slot, and deleting null does nothing.
    delete static_cast<TrackEntryListeners*>(entry->rendererObject);
    entry->rendererObject = nullptr;
    AnimationState::defaultRelease(entry);
}

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                     float scale)
{
    // The constructor already runs initialize, so no further setup call is needed. A node is
    // returned even if no skeleton data was loaded; it then has no animation state.
    auto* node = new SkeletonAnimation(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::create()
{
    auto* node = new (std::nothrow) SkeletonAnimation();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    // A node whose init failed was not yet autoreleased, so it is deleted directly.
    delete node;
    return nullptr;
}

SkeletonAnimation::SkeletonAnimation() = default;

SkeletonAnimation::SkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
    : SkeletonRenderer(skeletonDataFile, atlasFile, scale)
{
    // The base constructor has run by now, so any skeleton data it loaded is available to build
    // the state on.
    initialize();
}

SkeletonAnimation::~SkeletonAnimation()
{
    // The state's entries go before its data and before the skeleton data.
    _state.reset();
    _stateData.reset();
}

void SkeletonAnimation::initialize()
{
    // A repeated call keeps the existing state with its tracks. Without skeleton data both
    // pointers stay null, which the other methods test for.
    if (!_skeletonData || _state)
        return;
    _stateData = std::make_unique<AnimationStateData>(*_skeletonData);
    _state = std::make_unique<AnimationState>(_stateData.get());
    // The state knows the node only by this raw pointer, so the node must outlive it; the
    // destructor resets the state for that reason.
    _state->rendererObject = this;
    _state->listener = &forwardAnimationStateEvent;
    _state->releaseEntry = &releaseTrackEntry;
}

void SkeletonAnimation::update(float delta)
{
    KeepAlive keep(this);
    SkeletonRenderer::update(delta);
    if (!_state)
        return;
    // The order matters: time moves first, the tracks then pose the skeleton, and world transforms
    // are computed from that pose. The time scale affects only the state, so a delta of 0.02 at
    // scale 0.5 advances the tracks by 0.01 while the base class still gets 0.02.
    _state->update(delta * _timeScale);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

Animation* SkeletonAnimation::findAnimation(const std::string& name) const
{
    return _skeletonData ? _skeletonData->findAnimation(name) : nullptr;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    Animation* animation = findAnimation(name);
    // A missing state gives the same log line and null result as an unknown name.
    if (!animation || !_state) {
        ge::log("Skeleton: Animation not found: %s", name.c_str());
        return nullptr;
    }
    KeepAlive keep(this);
    return _state->setAnimation(trackIndex, animation, loop);
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    Animation* animation = findAnimation(name);
    if (!animation || !_state) {
        ge::log("Skeleton: Animation not found: %s", name.c_str());
        return nullptr;
    }
    KeepAlive keep(this);
    return _state->addAnimation(trackIndex, animation, loop, delay);
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration)
{
    if (_stateData)
        _stateData->setMixByName(fromAnimation, toAnimation, duration);
}

void SkeletonAnimation::clearTracks()
{
    if (!_state)
        return;
    KeepAlive keep(this);
    _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    if (!_state)
        return;
    KeepAlive keep(this);
    _state->clearTrack(trackIndex);
}

void SkeletonAnimation::dispatchStateEvent(int trackIndex, int kind, const skEvent* event, int loopCount)
{
    dispatch(_startListener, _endListener, _completeListener, _eventListener, trackIndex, kind, event, loopCount);
}

void SkeletonAnimation::dispatchTrackEntryEvent(int trackIndex, int kind, const skEvent* event, int loopCount)
{
    // Only the entry now current on the track is asked. One callback is chosen and copied before
    // it runs, so it may cause its own entry to be released.
    TrackEntry* entry = _state ? _state->getCurrent(trackIndex) : nullptr;
    if (auto* listeners = entry ? static_cast<TrackEntryListeners*>(entry->rendererObject) : nullptr)
        dispatch(listeners->startListener, listeners->endListener, listeners->completeListener,
                 listeners->eventListener, trackIndex, kind, event, loopCount);
}

} // namespace skel
