#pragma once
// A skeleton node with an animation state: numbered tracks of animations
// played by name, and four callbacks for what the state reports.
#include "engine/editor-support/skeleton/SkeletonRenderer.h"
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"

#include <functional>

namespace skel {

class Animation;
class AnimationState;
class AnimationStateData;
struct TrackEntry;
enum class EventType;

using StartListener = std::function<void(int trackIndex)>;
using EndListener = std::function<void(int trackIndex)>;
using CompleteListener = std::function<void(int trackIndex, int loopCount)>;
using EventListener = std::function<void(int trackIndex, const skEvent* event)>;

class SkeletonAnimation : public SkeletonRenderer {
public:
    static SkeletonAnimation* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                             float scale = 1);
    // initWithFile and then initialize must follow before the node is used.
    static SkeletonAnimation* create();

    SkeletonAnimation();
    SkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonAnimation() override;

    // Makes the animation state over the loaded skeleton (none without one).
    void initialize();
    void update(float delta) override;

    // Null and a log line when the skeleton has no such animation.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    Animation* findAnimation(const std::string& name) const;
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);
    void clearTracks();
    void clearTrack(int trackIndex = 0);

    void setStartListener(const StartListener& listener) { _startListener = listener; }
    void setEndListener(const EndListener& listener) { _endListener = listener; }
    void setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }

    AnimationState* getAnimationState() const { return _state.get(); }

    // kind: 0 start, 1 end, 2 complete, 3 event; any other kind does nothing.
    virtual void dispatchStateEvent(int trackIndex, int kind, const skEvent* event, int loopCount);
    // The same for the callbacks a track entry may carry in its renderer slot.
    virtual void dispatchTrackEntryEvent(int trackIndex, int kind, const skEvent* event, int loopCount);

protected:
    std::unique_ptr<AnimationStateData> _stateData;
    std::unique_ptr<AnimationState> _state;
    StartListener _startListener;
    EndListener _endListener;
    CompleteListener _completeListener;
    EventListener _eventListener;
};

// Callbacks a track entry may carry in its renderer slot.
struct TrackEntryListeners {
    StartListener startListener;
    EndListener endListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

// The state's listener: reports to the node kept in the state's renderer slot.
void forwardAnimationStateEvent(AnimationState* state, int trackIndex, EventType kind, const skEvent* event,
                                int loopCount);
// The state's entry release: frees the entry's callbacks, then the entry.
void releaseTrackEntry(TrackEntry* entry);

} // namespace skel
